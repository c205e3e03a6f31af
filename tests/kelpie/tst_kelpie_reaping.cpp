// A worker on the real kit that is killed or crashes cannot take its segments, key files,
// socket and the office's folders with it; its client removes them once it has seen it end,
// whether tiles were held by the client, kept by the worker or in paint.

#include "kelpieclient.h"
#include "sysvsegments.h"
#include "timefactor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

const QString Worker = QStringLiteral(KELPIE_PROGRAM);
const QString Fixtures = QStringLiteral(FIXTURES_DIR);

// Loading with the real kit takes seconds; the first start builds a profile.
constexpr int LoadTimeout = 90000;

// What of process \a pid the temporary folder holds: every key file (the folder is this
// test's own, so they are all the worker's), the office's folders and the socket file.
QStringList filesOf(qint64 pid, const QString &socketName)
{
    const QDir tmp(QDir::tempPath());
    return tmp.entryList({QStringLiteral("qipc_*"), QStringLiteral("lu%1*").arg(pid), socketName},
                         QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

class TestKelpieReaping : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nothingLeftOfAWorkerThatDies_data();
    void nothingLeftOfAWorkerThatDies();

private:
    QTemporaryDir m_documents;
};

void TestKelpieReaping::nothingLeftOfAWorkerThatDies_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("tiles");
    for (const int signalNumber : {SIGKILL, SIGSEGV}) {
        const char *name = signalNumber == SIGKILL ? "SIGKILL" : "SIGSEGV";
        for (const char *tiles : {"held", "kept", "in paint"})
            QTest::addRow("%s, tiles %s", name, tiles)
                    << signalNumber << QString::fromLatin1(tiles);
    }
}

void TestKelpieReaping::nothingLeftOfAWorkerThatDies()
{
    QFETCH(int, signalNumber);
    QFETCH(QString, tiles);
    // A document the office already holds opens read-only: a copy of its own.
    const QString document = m_documents.filePath(QStringLiteral("text.odt"));
    QFile::remove(document);
    QVERIFY(QFile::copy(Fixtures + QStringLiteral("/text.odt"), document));
    // Segments of an earlier process with the same pid are not this worker's.
    const QDateTime started = QDateTime::currentDateTime();
    KelpieClient client;
    // As an application's link does: what the worker left goes as soon as it has ended.
    client.setReapWhenFinished(true);
    QVERIFY2(client.start(Worker, document), qPrintable(client.errorString()));
    QVERIFY(client.waitForMessages(LoEvent::LoadStatus, 1, LoadTimeout));
    const qint64 pid = client.workerProcessId();

    // Six tiles held by the client, or given back and so kept by the worker, unattached.
    QVector<LoEvent::PayloadNewTile> answered;
    for (int column = 0; column < 6; ++column) {
        // A machine full of others' segments can refuse one now and then (no answer comes);
        // that is not what is tried here, so it is asked again.
        LoEvent::PayloadNewTile tile;
        for (int attempt = 0; attempt < 4 && tile.sharedMemKey.isEmpty(); ++attempt) {
            tile = client.renderTile(
                    KelpieClient::renderRequest(0, QRect(column * 1920, 0, 1920, 1920),
                                                QSize(256, 256)),
                    TimeFactor::scaled(5000));
        }
        QVERIFY(!tile.sharedMemKey.isEmpty());
        answered.append(tile);
    }
    if (tiles != QLatin1String("held")) {
        for (const LoEvent::PayloadNewTile &tile : qAsConst(answered))
            QVERIFY(!client.attachTile(tile, true).isNull());
        QVERIFY(client.waitUntilRead());
    }
    if (tiles == QLatin1String("in paint")) {
        // A large canvas, which the kit paints for a good while into a segment of its own.
        const QSize canvas(3060, 3960);
        client.makeTile(0, QRect(0, 0, 12240, 15840), canvas, 1.0);
        QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    for (const SysVSegments::Segment &segment :
                         SysVSegments::createdBy(pid, started)) {
                        if (segment.size == qint64(canvas.width()) * canvas.height() * 4)
                            return true;
                    }
                    return false;
                }(),
                TimeFactor::scaled(10000));
    }
    // In paint, the large canvas takes the key given back first, in a segment that replaces
    // the one kept under it.
    QCOMPARE(SysVSegments::createdBy(pid, started).size(), 6);
    QVERIFY(!filesOf(pid, client.socketName()).isEmpty());

    QCOMPARE(::kill(pid_t(pid), signalNumber), 0);
    QVERIFY(client.waitForFinished(TimeFactor::scaled(30000)));
    QCOMPARE(client.processState(), QProcess::NotRunning);
    QVERIFY2(SysVSegments::createdBy(pid, started).isEmpty(),
             qPrintable(SysVSegments::createdBy(pid, started).value(0).line));
    const QStringList left = filesOf(pid, client.socketName());
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1String(", "))));
}

QTEST_GUILESS_MAIN(TestKelpieReaping)
#include "tst_kelpie_reaping.moc"
