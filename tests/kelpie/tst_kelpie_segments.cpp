// Shared-memory tiles of the worker on the stand-in kit: key sequence and reuse, segment size
// and content, the paint calls per document type, segments under a key that is not free, and
// the segments kept under keys given back. Every test starts a worker of its own, so its keys
// count from 1.

#include "rendersession.h"
#include "sysvsegments.h"
#include "tilesegment.h"

#include <LibreOfficeKit/LibreOfficeKitEnums.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSharedMemory>
#include <QTest>

#include <cerrno>
#include <cstring>

#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>

namespace {

const QRect TileRect(0, 0, 3840, 3840);
const QSize TileCanvas(256, 256);

// The stand-in fills every pixel with 0xff000000 plus the number of the paint.
constexpr quint32 paintPixel(int paint)
{
    return 0xff000000u | quint32(paint);
}

// The segment the worker of process pid made under key, as ipcs lists it; id -1 when none is.
SysVSegments::Segment segmentOf(qint64 pid, const QString &key)
{
    const key_t systemKey = SysVSegments::systemKeyOf(TileSegment::keyFileOf(key));
    for (const SysVSegments::Segment &segment : SysVSegments::createdBy(pid)) {
        if (systemKey != -1 && segment.key == systemKey)
            return segment;
    }
    return SysVSegments::Segment();
}

QList<int> segmentIds(const QVector<SysVSegments::Segment> &segments)
{
    QList<int> ids;
    for (const SysVSegments::Segment &segment : segments)
        ids << segment.id;
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

class TestKelpieSegments : public QObject
{
    Q_OBJECT

private:
    // Requests a tile and waits for its answer; an empty key when none came.
    LoEvent::PayloadNewTile tile(RenderSession &session, int y);

private Q_SLOTS:
    void keysAndSegments();
    void keysNotHandedOut_data();
    void keysNotHandedOut();
    void paintCalls_data();
    void paintCalls();
    void leftoverSegmentUnderOurKeyStays();
    void segmentHeldElsewhere();
    void foreignSegmentsUnderTheNextKeys();
    void lockSemaphoreHeldElsewhere();
    void clientGoesWhilePainting();
    void keptUnderItsKey_data();
    void keptUnderItsKey();
    void keptWithinBounds_data();
    void keptWithinBounds();
    void keptOfAWithdrawnRequestGoes_data();
    void keptOfAWithdrawnRequestGoes();
    void nothingLeftAtExit_data();
    void nothingLeftAtExit();
};

LoEvent::PayloadNewTile TestKelpieSegments::tile(RenderSession &session, int y)
{
    return session.client().renderTile(
            RenderSession::request(0, TileRect.translated(0, y), TileCanvas), 10000);
}

void TestKelpieSegments::keysAndSegments()
{
    RenderSession session;
    QVERIFY(session.start());
    session.release(1, 10);

    const LoEvent::PayloadNewTile first = tile(session, 0);
    QCOMPARE(first.sharedMemKey, session.key(1));
    QCOMPARE(first.rect, TileRect);
    QCOMPARE(first.canvasSize, TileCanvas);
    QCOMPARE(first.renderRequest, LoEvent::Visible);
    {
        QSharedMemory segment(first.sharedMemKey);
        QVERIFY2(segment.attach(QSharedMemory::ReadOnly), qPrintable(segment.errorString()));
        QCOMPARE(segment.size(), 262144);
    }
    // What the kit painted is what the client reads.
    const QImage image = session.client().attachTile(first, false);
    QCOMPARE(image.pixel(0, 0), paintPixel(1));
    QCOMPARE(image.pixel(255, 255), paintPixel(1));

    QCOMPARE(tile(session, 3840).sharedMemKey, session.key(2));

    session.client().removeSharedMem(session.key(1));
    QVERIFY(session.sync());
    // The worker let go of the segment (it keeps it for the key's next request), and nobody
    // else holds it.
    const SysVSegments::Segment released = segmentOf(session.client().process()->processId(),
                                                     session.key(1));
    QVERIFY(released.id != -1);
    QCOMPARE(released.attaches, 0);

    QCOMPARE(tile(session, 7680).sharedMemKey, session.key(1));
    QCOMPARE(tile(session, 11520).sharedMemKey, session.key(3));

    // A key the worker drew but holds nothing under (a request painted without Visible) still
    // goes back into rotation.
    session.client().makeTile(0, TileRect.translated(0, 15360), TileCanvas, 1.0, LoEvent::Cached);
    QVERIFY(session.sync());
    session.client().removeSharedMem(session.key(4));
    QCOMPARE(tile(session, 19200).sharedMemKey, session.key(4));
    QCOMPARE(tile(session, 23040).sharedMemKey, session.key(5));
}

void TestKelpieSegments::keysNotHandedOut_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("empty") << QString();
    QTest::newRow("the plain form") << QStringLiteral("LOK_77");
    QTest::newRow("another worker's") << QStringLiteral("LOK_10000000001");
    QTest::newRow("ours, not drawn yet") << QStringLiteral("<9>");
    QTest::newRow("ours, given back already") << QStringLiteral("<1>");
}

// Such a key is ignored with a Debug line: queued for reuse, it would be handed out under
// someone else's segment, twice, or (empty) never make a segment at all.
void TestKelpieSegments::keysNotHandedOut()
{
    QFETCH(QString, key);

    RenderSession session;
    QVERIFY(session.start());
    session.release(1, 3);
    const LoEvent::PayloadNewTile first = tile(session, 0);
    QCOMPARE(first.sharedMemKey, session.key(1));
    session.client().removeSharedMem(first.sharedMemKey);
    QVERIFY(session.sync());
    const QRegularExpression ours(QStringLiteral("^<(\\d+)>$"));
    const QRegularExpressionMatch match = ours.match(key);
    if (match.hasMatch())
        key = session.key(match.captured(1).toInt());

    session.client().clearLog();
    session.client().removeSharedMem(key);
    QVERIFY(session.sync());
    QVERIFY(session.client().waitForMessages(LoEvent::Debug, 1, 10000));
    QStringList debug;
    for (const LoEvent::Message &message : session.client().messages(LoEvent::Debug))
        debug << LoEvent::decode<QString>(message);
    QCOMPARE(debug,
             QStringList {QStringLiteral("RemoveSharedMem ignored, not a key handed out: \"%1\"")
                                  .arg(key)});
    // The returned key first, then the next number; the ignored one never.
    QCOMPARE(tile(session, 3840).sharedMemKey, session.key(1));
    QCOMPARE(tile(session, 7680).sharedMemKey, session.key(2));
}

void TestKelpieSegments::paintCalls_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("calls");

    const QString first = QStringLiteral(
            "#1 part=2 canvas=256x128 tile=100,200,3840,1920 buffer=<set>");
    const QString second = QStringLiteral("#2 part=1 canvas=512x512 tile=0,0,512,512 buffer=<set>");
    const QString firstText = QStringLiteral(
            "#1 canvas=256x128 tile=100,200,3840,1920 buffer=<set>");
    const QString secondText = QStringLiteral("#2 canvas=512x512 tile=0,0,512,512 buffer=<set>");

    // A sheet is painted a pixel wider and higher at the same scale (the fewest pixels of
    // whole twips), the extra cut off again.
    QTest::newRow("spreadsheet: client zoom before every paint, one pixel more")
            << int(LOK_DOCTYPE_SPREADSHEET)
            << QStringList {"setClientZoom 256 128 3840 1920",
                            "paintPartTile begin #1 part=2 canvas=257x129 tile=100,200,3855,1935 "
                            "buffer=<set>",
                            "setClientZoom 512 512 512 512",
                            "paintPartTile begin #2 part=1 canvas=513x513 tile=0,0,513,513 "
                            "buffer=<set>"};
    QTest::newRow("presentation: the part, no client zoom")
            << int(LOK_DOCTYPE_PRESENTATION)
            << QStringList {"paintPartTile begin " + first, "paintPartTile begin " + second};
    QTest::newRow("text: the page plays no part")
            << int(LOK_DOCTYPE_TEXT)
            << QStringList {"paintTile begin " + firstText, "paintTile begin " + secondText};
    QTest::newRow("drawing: as text")
            << int(LOK_DOCTYPE_DRAWING)
            << QStringList {"paintTile begin " + firstText, "paintTile begin " + secondText};
}

void TestKelpieSegments::paintCalls()
{
    QFETCH(int, type);
    QFETCH(QStringList, calls);

    RenderSession session;
    QVERIFY(session.start(LokDoubleScript().setDocumentType(type)));
    session.release(1, 2);
    // The first is high priority, the second low: painted in the order sent.
    session.make(RenderSession::request(2, QRect(100, 200, 3840, 1920), QSize(256, 128)));
    QVERIFY(session.waitForPaint(1));
    session.make(RenderSession::request(1, QRect(0, 0, 512, 512), QSize(512, 512)));
    QVERIFY(session.client().waitFor([&] { return session.tiles().size() == 2; }, 10000));

    QCOMPARE(
            session.callsAfter(0,
                               QRegularExpression(QStringLiteral(
                                       "^(setClientZoom |paintTile begin |paintPartTile begin )"))),
            calls);
}

void TestKelpieSegments::leftoverSegmentUnderOurKeyStays()
{
    RenderSession session;
    QVERIFY(session.start());
    // A segment under the worker's first key with nobody attached, as a process of the same
    // id might have left behind: it was not made by this worker, so it is not its to remove.
    // Made as the worker makes its own (past leftovers of the machine under its key file's
    // System V key) and set aside, it stands under its key file attached by nobody.
    const SpareSegment spare = TileSegment::setAside(TileSegment::create(session.key(1), 100));
    QVERIFY(!spare.isNull());
    const int leftover = spare.id();
    QFile file(TileSegment::keyFileOf(session.key(1)));

    session.client().clearLog();
    session.make(RenderSession::request(0, TileRect, TileCanvas));
    QVERIFY(session.client().waitFor([&] { return session.statuses().size() == 2; }, 10000));
    QVERIFY(session.sync());
    QCOMPARE(session.tiles().size(), 0);
    QCOMPARE(session.paintedAfter(0), QStringList());
    struct shmid_ds state;
    QCOMPARE(shmctl(leftover, IPC_STAT, &state), 0);
    QVERIFY(file.exists());

    session.release(1, 1);
    const LoEvent::PayloadNewTile answer = tile(session, 3840);
    QCOMPARE(answer.sharedMemKey, session.key(2));
    QCOMPARE(session.client().attachTile(answer, false).pixel(0, 0), paintPixel(1));
    QCOMPARE(shmctl(leftover, IPC_STAT, &state), 0);
}

void TestKelpieSegments::segmentHeldElsewhere()
{
    RenderSession session;
    QVERIFY(session.start());
    // Someone still attached under the worker's first key: the worker cannot make its segment.
    const std::unique_ptr<TileSegment> held = TileSegment::create(session.key(1), 16);
    QVERIFY(held);
    session.client().clearLog();
    session.make(RenderSession::request(0, TileRect, TileCanvas));
    QVERIFY(session.client().waitFor([&] { return session.statuses().size() == 2; }, 10000));
    // No paint was released: had the worker painted, the sync would hang in the gate.
    QVERIFY(session.sync());
    QCOMPARE(session.statuses(), QList<bool>({true, false}));
    QCOMPARE(session.tiles().size(), 0);
    QCOMPARE(session.paintedAfter(0), QStringList());
    QStringList debug;
    for (const LoEvent::Message &message : session.client().messages(LoEvent::Debug))
        debug << LoEvent::decode<QString>(message);
    // The system's own text of the call that failed comes after the key and the size.
    QVERIFY2(debug.contains(QStringLiteral("Not make shared memory \"%1\" QSize(256, 256) "
                                           "key file: File exists (errno 17)")
                                    .arg(session.key(1))),
             qPrintable(debug.join(QLatin1Char('\n'))));
    QVERIFY(held->isAttached());

    session.release(1, 1);
    QCOMPARE(tile(session, 3840).sharedMemKey, session.key(2));
}

void TestKelpieSegments::foreignSegmentsUnderTheNextKeys()
{
    // ftok() keeps 16 bits of the key file's inode, so segments of others (say, left behind
    // by processes that died) stand under the System V keys of the inodes the temporary folder
    // hands out again, in runs. Stand a few hundred under the keys of its next files, once
    // nothing else makes files there (the paints are released first), for no longer than the
    // tiles take: any process of the machine that makes a key file meets them.
    RenderSession session;
    QVERIFY(session.start());
    constexpr int Tiles = 8;
    session.release(1, Tiles);
    constexpr int Foreign = 300;
    SysVSegments::ForeignSegments foreign(QDir::tempPath(), Foreign);
    if (!foreign.inodesReused())
        QSKIP("The temporary folder's file system does not hand a freed inode out again");

    session.client().clearLog();
    for (int i = 0; i < Tiles; ++i)
        session.make(RenderSession::request(0, TileRect.translated(0, i * 3840), TileCanvas));
    const bool answered = session.waitForTiles(Tiles, 30000);
    const int standing = foreign.standing();
    foreign.remove();
    QVERIFY(answered);
    QCOMPARE(standing, foreign.made());
    QVERIFY(session.sync());
    const qint64 pid = session.client().process()->processId();
    QStringList keys;
    for (const LoEvent::PayloadNewTile &answer : session.tiles()) {
        keys << answer.sharedMemKey;
        // Each tile is the worker's own segment, not a foreign one, and holds a paint.
        QCOMPARE(segmentOf(pid, answer.sharedMemKey).attaches, 1);
        const QRgb pixel = session.client().attachTile(answer, false).pixel(0, 0);
        QVERIFY(pixel > paintPixel(0) && pixel <= paintPixel(Tiles));
    }
    std::sort(keys.begin(), keys.end());
    QStringList expected;
    for (int i = 1; i <= Tiles; ++i)
        expected << session.key(i);
    QCOMPARE(keys, expected);
    QStringList debug;
    for (const LoEvent::Message &message : session.client().messages(LoEvent::Debug))
        debug << LoEvent::decode<QString>(message);
    QCOMPARE(debug.filter(QStringLiteral("Not make")), QStringList());
    // The first key file met a taken key: the worker says so, with the system's answer.
    const QRegularExpression pastTaken(
            QStringLiteral("^Shared memory \"%1\" made past \\d+ System V keys in use, each "
                           "shmget: .* \\(errno 17\\)$")
                    .arg(session.key(1)));
    QVERIFY2(debug.indexOf(pastTaken) != -1, qPrintable(debug.join(QLatin1Char('\n'))));

    // Given back, they are kept under their key files, and nothing of the tries is left beside
    // them; the worker takes them along when it ends.
    QVERIFY(session.giveBackAll());
    const QString keyFile = TileSegment::keyFileOf(session.key(1));
    const QFileInfo info(keyFile);
    QCOMPARE(info.dir().entryList({info.fileName() + QStringLiteral("*")}, QDir::Files),
             QStringList {info.fileName()});
    session.client().close();
    QVERIFY(session.client().waitForFinished(10000));
    QVERIFY(!QFile::exists(keyFile));
    QCOMPARE(SysVSegments::createdBy(pid).size(), 0);
}

void TestKelpieSegments::lockSemaphoreHeldElsewhere()
{
    // Qt locks a segment it knows by key with a System V semaphore named by ftok() of a second
    // key file. Key files are freed and their inodes handed out again while the semaphores
    // linger, so one at 0 can stand there: made by Qt and never set, or someone else's, held.
    // The worker's segments must not wait on it. The test reads tiles without Qt's lock.
    RenderSession session;
    QVERIFY(session.start());
    QString semaphoreFile = QSharedMemory(session.key(1)).nativeKey();
    semaphoreFile.replace(QStringLiteral("qipc_sharedmemory_"), QStringLiteral("qipc_systemsem_"));
    QFile file(semaphoreFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const int semaphore = semget(SysVSegments::systemKeyOf(semaphoreFile), 1,
                                 IPC_CREAT | IPC_EXCL | 0600);
    QVERIFY2(semaphore >= 0, strerror(errno));
    struct Remover
    {
        int id;
        QFile &file;
        ~Remover()
        {
            semctl(id, 0, IPC_RMID);
            file.remove();
        }
    } remover {semaphore, file};
    QCOMPARE(semctl(semaphore, 0, GETVAL), 0);

    session.release(1, 2);
    const LoEvent::PayloadNewTile first = tile(session, 0);
    QCOMPARE(first.sharedMemKey, session.key(1));
    // Whatever the worker did, the lock is taken again before it lets go of the segment.
    union {
        int value;
        struct semid_ds *buffer;
    } argument;
    argument.value = 0;
    QCOMPARE(semctl(semaphore, 0, SETVAL, argument), 0);
    session.client().removeSharedMem(first.sharedMemKey);
    QVERIFY(session.sync());

    const LoEvent::PayloadNewTile second = tile(session, 3840);
    QCOMPARE(second.sharedMemKey, session.key(1));
    QCOMPARE(session.client().attachTile(second, false).pixel(0, 0), paintPixel(2));
    // Nobody ever operated on it.
    struct semid_ds state;
    argument.buffer = &state;
    QCOMPARE(semctl(semaphore, 0, IPC_STAT, argument), 0);
    QCOMPARE(state.sem_otime, time_t(0));
}

void TestKelpieSegments::clientGoesWhilePainting()
{
    // The paint holds its segment longer than the worker waits for it on the way out.
    RenderSession session;
    QVERIFY(session.start());
    session.make(RenderSession::request(0, TileRect, TileCanvas));
    QVERIFY(session.waitForPaint(1));
    const qint64 pid = session.client().process()->processId();
    const QString keyFile = QSharedMemory(session.key(1)).nativeKey();
    const QString semaphoreFile = QString(keyFile).replace(QStringLiteral("qipc_sharedmemory_"),
                                                           QStringLiteral("qipc_systemsem_"));
    QCOMPARE(SysVSegments::createdBy(pid).size(), 1);

    session.client().close();
    QVERIFY(session.client().waitForFinished(10000));
    QCOMPARE(session.client().exitCode(), 0);
    QCOMPARE(SysVSegments::removeCreatedBy(pid).size(), 0);
    QVERIFY(!QFile::exists(keyFile));
    QVERIFY(!QFile::exists(semaphoreFile));
}

void TestKelpieSegments::keptUnderItsKey_data()
{
    QTest::addColumn<QSize>("nextCanvas");
    QTest::addColumn<bool>("reused");
    QTest::newRow("same size: painted into the kept one") << TileCanvas << true;
    QTest::newRow("other size: replaced") << QSize(256, 128) << false;
    QTest::newRow("same bytes, other shape: painted into the kept one") << QSize(512, 128) << true;
}

void TestKelpieSegments::keptUnderItsKey()
{
    QFETCH(QSize, nextCanvas);
    QFETCH(bool, reused);

    RenderSession session;
    QVERIFY(session.start());
    session.release(1, 2);
    const qint64 pid = session.client().process()->processId();
    const LoEvent::PayloadNewTile first = tile(session, 0);
    const SysVSegments::Segment painted = segmentOf(pid, first.sharedMemKey);
    QVERIFY(painted.id != -1);
    QCOMPARE(painted.attaches, 1);

    session.client().removeSharedMem(first.sharedMemKey);
    QVERIFY(session.sync());
    // Kept: the same segment, attached by nobody, and a client can still attach by its key.
    const SysVSegments::Segment kept = segmentOf(pid, first.sharedMemKey);
    QCOMPARE(kept.id, painted.id);
    QCOMPARE(kept.attaches, 0);
    {
        const TileSegmentView view(first.sharedMemKey);
        QVERIFY2(view.data(), qPrintable(view.errorString()));
        QCOMPARE(view.size(), qint64(262144));
    }

    const LoEvent::PayloadNewTile next = session.client().renderTile(
            RenderSession::request(0, TileRect.translated(0, 3840), nextCanvas), 10000);
    QCOMPARE(next.sharedMemKey, first.sharedMemKey);
    const QVector<SysVSegments::Segment> live = SysVSegments::createdBy(pid);
    QCOMPARE(live.size(), 1);
    QCOMPARE(live.first().id == painted.id, reused);
    QCOMPARE(live.first().size, qint64(nextCanvas.width()) * nextCanvas.height() * 4);
    QCOMPARE(live.first().attaches, 1);
    // Whichever segment it is, it holds the second paint from end to end.
    const QImage image = session.client().attachTile(next, false);
    QCOMPARE(image.size(), nextCanvas);
    QCOMPARE(image.pixel(0, 0), paintPixel(2));
    QCOMPARE(image.pixel(nextCanvas.width() - 1, nextCanvas.height() - 1), paintPixel(2));
}

void TestKelpieSegments::keptWithinBounds_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<int>("tiles");
    QTest::addColumn<int>("kept");

    const QString unset;
    // A screen of 2048 × 2048 pixels and its margin asks for up to about 100 tiles at once.
    QTest::newRow("128 segments at the most") << unset << QSize(16, 16) << 129 << 128;
    QTest::newRow("64 MiB at the most") << unset << QSize(2048, 2048) << 5 << 4;
    QTest::newRow("one of the whole 64 MiB") << unset << QSize(4096, 4096) << 2 << 1;
    QTest::newRow("one larger than 64 MiB: none") << unset << QSize(4096, 4097) << 1 << 0;
    QTest::newRow("KELPIE_KEPT_SEGMENTS=3") << QStringLiteral("3") << QSize(16, 16) << 5 << 3;
    QTest::newRow("KELPIE_KEPT_SEGMENTS=0: none") << QStringLiteral("0") << QSize(16, 16) << 2 << 0;
    QTest::newRow("KELPIE_KEPT_SEGMENTS unreadable: 128")
            << QStringLiteral("many") << QSize(16, 16) << 129 << 128;
}

// Keys go out again in the order they came back, so the segments kept within the bound are
// those of the first keys given back, and the next requests paint into them. Given back
// newest first, those are the highest numbers.
void TestKelpieSegments::keptWithinBounds()
{
    QFETCH(QString, setting);
    QFETCH(QSize, canvas);
    QFETCH(int, tiles);
    QFETCH(int, kept);

    RenderSession session;
    if (!setting.isNull())
        session.setWorkerVariable(QStringLiteral("KELPIE_KEPT_SEGMENTS"), setting);
    QVERIFY(session.start());
    const qint64 pid = session.client().process()->processId();
    session.release(1, tiles + kept);
    for (int i = 0; i < tiles; ++i)
        session.make(RenderSession::request(0, TileRect.translated(0, i * 3840), canvas));
    QVERIFY(session.client().waitFor([&] { return session.tiles().size() == tiles; }, 30000));

    QMap<QString, int> idOfKey;
    for (const LoEvent::PayloadNewTile &answer : session.tiles())
        idOfKey.insert(answer.sharedMemKey, segmentOf(pid, answer.sharedMemKey).id);
    QCOMPARE(idOfKey.size(), tiles);
    for (int i = tiles; i >= 1; --i)
        session.client().removeSharedMem(session.key(i));
    QVERIFY(session.sync());

    QList<int> expected;
    for (int i = tiles; i > tiles - kept; --i)
        expected << idOfKey.value(session.key(i));
    std::sort(expected.begin(), expected.end());
    const QVector<SysVSegments::Segment> left = SysVSegments::createdBy(pid);
    QCOMPARE(segmentIds(left), expected);
    for (const SysVSegments::Segment &segment : left)
        QCOMPARE(segment.attaches, 0);

    // The next requests draw those keys and paint into the segments kept under them.
    for (int i = 0; i < kept; ++i) {
        const LoEvent::PayloadNewTile next = session.client().renderTile(
                RenderSession::request(0, TileRect.translated(3840, i * 3840), canvas), 10000);
        QCOMPARE(next.sharedMemKey, session.key(tiles - i));
        QCOMPARE(segmentOf(pid, next.sharedMemKey).id, idOfKey.value(next.sharedMemKey));
    }
}

void TestKelpieSegments::keptOfAWithdrawnRequestGoes_data()
{
    QTest::addColumn<bool>("all");
    QTest::newRow("StopRender") << false;
    QTest::newRow("ClearTasks") << true;
}

// A request withdrawn before its paint takes its key along for good: what is kept under the
// key would hold a place of the bound while no request could ever take it.
void TestKelpieSegments::keptOfAWithdrawnRequestGoes()
{
    QFETCH(bool, all);

    RenderSession session;
    QVERIFY(session.start());
    const qint64 pid = session.client().process()->processId();
    session.release(1, 2);
    QCOMPARE(tile(session, 0).sharedMemKey, session.key(1));
    QCOMPARE(tile(session, 3840).sharedMemKey, session.key(2));
    session.client().removeSharedMem(session.key(1));
    QVERIFY(session.sync());
    const int blocker = session.holdRenderThread(); // painted under key 1
    QVERIFY(blocker != -1);
    // The render thread is held: what the worker has read it has handled.
    session.client().removeSharedMem(session.key(2));
    QVERIFY(session.client().waitUntilRead());
    QVERIFY(segmentOf(pid, session.key(2)).id != -1);

    const LoEvent::PayloadMakePage waiting =
            RenderSession::request(0, TileRect.translated(0, 7680), TileCanvas);
    session.make(waiting); // draws key 2 and waits behind the blocker
    if (all)
        session.client().clearTasks();
    else
        session.stop(waiting);
    QVERIFY(session.client().waitUntilRead());
    QCOMPARE(segmentOf(pid, session.key(2)).id, -1);
    session.release(blocker, blocker);
    QVERIFY(session.waitForTiles(3));
}

void TestKelpieSegments::nothingLeftAtExit_data()
{
    QTest::addColumn<bool>("inPaint");
    QTest::newRow("kept and held segments") << false;
    QTest::newRow("kept, held and one in paint") << true;
}

void TestKelpieSegments::nothingLeftAtExit()
{
    QFETCH(bool, inPaint);

    RenderSession session;
    QVERIFY(session.start());
    const qint64 pid = session.client().process()->processId();
    session.release(1, 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(tile(session, i * 3840).sharedMemKey, session.key(i + 1));
    session.client().removeSharedMem(session.key(1));
    session.client().removeSharedMem(session.key(3));
    QVERIFY(session.sync());
    if (inPaint) {
        // Paint 4 takes the kept segment of the key given back first and is never released.
        session.make(RenderSession::request(0, TileRect.translated(0, 3 * 3840), TileCanvas));
        QVERIFY(session.waitForPaint(4));
    }
    const QVector<SysVSegments::Segment> before = SysVSegments::createdBy(pid);
    QCOMPARE(before.size(), 3);
    int unattached = 0;
    for (const SysVSegments::Segment &segment : before)
        unattached += segment.attaches == 0;
    QCOMPARE(unattached, inPaint ? 1 : 2);
    QStringList keyFiles;
    for (int i = 1; i <= 3; ++i)
        keyFiles << TileSegment::keyFileOf(session.key(i));

    session.client().close();
    QVERIFY(session.client().waitForFinished(10000));
    QCOMPARE(session.client().exitCode(), 0);
    bool listed = false;
    const QVector<SysVSegments::Segment> left = SysVSegments::removeCreatedBy(pid, &listed);
    QVERIFY(listed);
    QVERIFY2(left.isEmpty(), qPrintable(left.value(0).line));
    for (const QString &file : qAsConst(keyFiles))
        QVERIFY2(!QFile::exists(file), qPrintable(file));
}

QTEST_GUILESS_MAIN(TestKelpieSegments)
#include "tst_kelpie_segments.moc"
