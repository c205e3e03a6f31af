// Two workers of one user at once, in one temporary folder, on the real office kit: each
// hands out keys of its own, every tile holds its own worker's pixels, none is lost, and
// nothing of either is left once their clients have gone.

#include "kelpieclient.h"
#include "sysvsegments.h"
#include "tilesegment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/ipc.h>
#include <sys/shm.h>

namespace {

const QString Worker = QStringLiteral(KELPIE_PROGRAM);
const QString Fixtures = QStringLiteral(FIXTURES_DIR);

constexpr int LoadTimeout = 90000;
// Tiles per worker, and how many each has asked for at most before it read the answers.
constexpr int Tiles = 160;
constexpr int InFlight = 16;
const QSize Canvas(128, 128);
const QRect FirstTile(0, 0, 1920, 1920);

// The process that made the segment standing under \a key, or 0.
qint64 creatorOf(const QString &key)
{
    const int id = shmget(SysVSegments::systemKeyOf(TileSegment::keyFileOf(key)), 0, 0400);
    shmid_ds state {};
    return id != -1 && shmctl(id, IPC_STAT, &state) == 0 ? qint64(state.shm_cpid) : 0;
}

QStringList debugLines(const KelpieClient &client)
{
    QStringList lines;
    for (const LoEvent::Message &message : client.messages(LoEvent::Debug))
        lines << LoEvent::decode<QString>(message);
    return lines;
}

// One worker scrolled down its document, a tile after the other.
struct Scroller
{
    KelpieClient client;
    qint64 pid = 0;
    int asked = 0;
    int read = 0;
    QStringList faults;

    void askMore()
    {
        while (asked < Tiles && asked - read < InFlight) {
            client.makeTile(0, FirstTile.translated(0, FirstTile.height() * asked), Canvas);
            ++asked;
        }
    }

    // Reads what has come, checks whose segment it is and gives the key back.
    void readAnswers()
    {
        const QVector<LoEvent::Message> tiles = client.messages(LoEvent::NewTile);
        for (; read < tiles.size(); ++read) {
            const LoEvent::PayloadNewTile tile = LoEvent::decode<LoEvent::PayloadNewTile>(
                    tiles.at(read));
            if (TileSegment::workerKeyNumber(tile.sharedMemKey, pid) == 0)
                faults << QStringLiteral("key %1 is not worker %2's")
                                  .arg(tile.sharedMemKey)
                                  .arg(pid);
            const qint64 creator = creatorOf(tile.sharedMemKey);
            if (creator != pid)
                faults << QStringLiteral("%1 of worker %2 was made by %3")
                                  .arg(tile.sharedMemKey)
                                  .arg(pid)
                                  .arg(creator);
            if (client.attachTile(tile).size() != Canvas)
                faults << QStringLiteral("%1 could not be read").arg(tile.sharedMemKey);
        }
    }
};

} // namespace

class TestKelpieTwoWorkers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scrollTogether();
};

void TestKelpieTwoWorkers::scrollTogether()
{
    QTemporaryDir documents;
    QVERIFY(documents.isValid());
    const QStringList fixtures {QStringLiteral("text.odt"), QStringLiteral("sheets.ods")};
    const QDir tmp(QDir::tempPath());
    // Office folders of other processes: whoever they are, they stay.
    const QStringList foreignFolders {QStringLiteral("lu1x1.tmp"),
                                      QStringLiteral("lu99999999x2.tmp")};
    for (const QString &folder : foreignFolders)
        QVERIFY(tmp.mkpath(folder));
    const QStringList before = tmp.entryList(QDir::AllEntries | QDir::NoDotAndDotDot
                                             | QDir::Hidden);

    Scroller scrollers[2];
    for (int i = 0; i < 2; ++i) {
        const QString path = documents.filePath(fixtures.at(i));
        QVERIFY(QFile::copy(Fixtures + QLatin1Char('/') + fixtures.at(i), path));
        QVERIFY2(scrollers[i].client.start(Worker, path),
                 qPrintable(scrollers[i].client.errorString()));
        scrollers[i].pid = scrollers[i].client.process()->processId();
    }
    for (Scroller &scroller : scrollers)
        QVERIFY(scroller.client.waitForMessages(LoEvent::LoadStatus, 1, LoadTimeout));

    // Both at once: each asks while the other's answers are on their way. A lost tile stalls
    // its worker's scroll, which the deadline ends.
    QElapsedTimer scrolling;
    scrolling.start();
    while (scrolling.elapsed() < 60000) {
        bool done = true;
        for (Scroller &scroller : scrollers) {
            scroller.askMore();
            scroller.client.waitFor(
                    [&scroller] { return scroller.client.count(LoEvent::NewTile) > scroller.read; },
                    200);
            scroller.readAnswers();
            done = done && scroller.read == Tiles;
        }
        if (done)
            break;
    }
    for (Scroller &scroller : scrollers) {
        QVERIFY2(scroller.faults.isEmpty(), qPrintable(scroller.faults.join(QLatin1Char('\n'))));
        const QStringList failed = debugLines(scroller.client).filter(QStringLiteral("Not make"));
        QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QLatin1Char('\n'))));
        QCOMPARE(scroller.read, Tiles);
    }

    for (Scroller &scroller : scrollers)
        scroller.client.close();
    for (Scroller &scroller : scrollers) {
        QVERIFY(scroller.client.waitForFinished(30000));
        QCOMPARE(scroller.client.exitCode(), 0);
        QCOMPARE(SysVSegments::createdBy(scroller.pid).size(), 0);
    }
    const QStringList after = tmp.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    QStringList left;
    for (const QString &entry : after) {
        if (!before.contains(entry))
            left << entry;
    }
    // No key file, socket or office folder of either.
    QCOMPARE(left, QStringList());
    for (const QString &folder : foreignFolders) {
        QVERIFY(tmp.exists(folder));
        QVERIFY(QDir(tmp.filePath(folder)).removeRecursively());
    }
}

QTEST_GUILESS_MAIN(TestKelpieTwoWorkers)
#include "tst_kelpie_twoworkers.moc"
