// The application's client library: against an in-process server standing in for the worker
// (typed signals, tile hand-over), against the worker on the stand-in kit and the real office
// (start, load, tiles, exit), and against programs that are no worker at all.

#include "framereader.h"
#include "kelpielink.h"
#include "lokdoublecontrol.h"
#include "tilesegment.h"
#include "timefactor.h"

#include <QDir>

#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <memory>

#include <sys/types.h>

namespace {

// Milliseconds. The waits end as soon as their signal comes, so the length costs time only when
// something fails; failedStart() also passes it as the link's connect timeout.
constexpr int Timeout = 30000;

// Whether a process of this id still exists, also as a zombie nobody reaped.
bool processExists(qint64 pid)
{
    // Signal 0 sends nothing and only asks whether the process is there. The test for a positive
    // id matters: kill(0, 0) addresses the caller's own process group and succeeds, so a link
    // without a process would seem to have a living one.
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

// Only the key and the canvas vary. The page, rectangle and zoom are fixed values that the
// hand-over test does not compare.
LoEvent::PayloadNewTile tileNamed(const QString &key, const QSize &canvas)
{
    LoEvent::PayloadNewTile tile;
    tile.pageIndex = 1;
    tile.rect = QRect(0, 0, 3840, 2560);
    tile.canvasSize = canvas;
    tile.zoom = 1.0;
    tile.sharedMemKey = key;
    return tile;
}

} // namespace

// Qt Test runs init() and cleanup() around every data row, so each row has a link of its own. A
// test then picks the other end: joinFakeWorker() for a socket it writes to itself, startWorker()
// or a direct start() for a real process. Signals are delivered by the event loop, which runs
// inside the spies' wait() and the QTRY macros; a plain count right after a call therefore shows
// what was emitted synchronously.
class TestKelpieLink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    // against an in-process stand-in for the worker
    void typedSignals_data();
    void typedSignals();
    void recordSignals();
    void tileHandOver_data();
    void tileHandOver();

    // against worker processes
    void startLoadAndRender_data();
    void startLoadAndRender();
    void failedStart_data();
    void failedStart();
    void workerExitReported_data();
    void workerExitReported();
    void deletedLinkLeavesNoProcess_data();
    void deletedLinkLeavesNoProcess();
    void workerGetsTimeToEnd_data();
    void workerGetsTimeToEnd();

private:
    // Makes m_link join m_server; m_worker is the server's end.
    void joinFakeWorker();
    // What the stand-in for the worker has received so far, whole frames only.
    QVector<LoEvent::Message> receivedByWorker();
    // A started worker on the stand-in kit with a scripted text document, or on the office.
    void startWorker(bool realOffice);

    std::unique_ptr<QLocalServer> m_server;
    // Owned by m_server, whose child it is: never delete it here, and do not use it once the
    // server has gone.
    QLocalSocket *m_worker = nullptr;
    // Gathers the bytes across reads, because a frame may arrive in pieces.
    QByteArray m_workerInput;
    std::unique_ptr<LokDoubleSandbox> m_sandbox;
    std::unique_ptr<KelpieLink> m_link;
};

void TestKelpieLink::init()
{
    // A new link for each row, so that the copy setting, environment and connect timeout of one
    // row do not reach the next.
    m_link = std::make_unique<KelpieLink>();
    // Bytes left from the row before would otherwise be read as the beginning of this one's
    // answers.
    m_workerInput.clear();
}

void TestKelpieLink::cleanup()
{
    // Also runs after a test that stopped at a failed check. The link goes first, while its server
    // and sandbox are still there; in tests that deleted the link themselves this does nothing.
    m_link.reset();
    m_server.reset();
    // The socket was deleted together with its server, so the pointer would dangle.
    m_worker = nullptr;
    m_sandbox.reset();
}

void TestKelpieLink::joinFakeWorker()
{
    m_server = std::make_unique<QLocalServer>();
    const QString name = QStringLiteral("tst-kelpielink-%1")
                                 .arg(QCoreApplication::applicationPid());
    // A socket file left by a crashed run with the same process id would make listen() fail.
    QLocalServer::removeServer(name);
    QVERIFY2(m_server->listen(name), qPrintable(m_server->errorString()));
    // Made before the call, as a spy records nothing from before its construction. wait() needs an
    // emission after it has begun, so this also relies on connected() coming from the event loop
    // and not from inside connectToWorker().
    QSignalSpy connected(m_link.get(), &KelpieLink::connected);
    m_link->connectToWorker(name);
    QVERIFY(connected.wait(Timeout));
    QVERIFY(m_link->isConnected());
    QCOMPARE(m_link->socketName(), name);
    // The client's side can be connected before the server has accepted it, and
    // nextPendingConnection() would then return null.
    QVERIFY(m_server->waitForNewConnection(Timeout));
    m_worker = m_server->nextPendingConnection();
    QVERIFY(m_worker);
}

QVector<LoEvent::Message> TestKelpieLink::receivedByWorker()
{
    // Appends and keeps what was there: callers poll this method until a frame is complete.
    m_workerInput += m_worker->readAll();
    return LoEvent::FrameReader::split(m_workerInput);
}

void TestKelpieLink::typedSignals_data()
{
    QTest::addColumn<LoEvent::Message>("message");
    // The signature as SIGNAL() spells it. QSignalSpy takes it as a string, which lets one test
    // body cover signals with different parameters.
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QVariantList>("arguments");

    using namespace LoEvent;
    const auto row = [](const char *name, const Message &message, const char *signal,
                        const QVariantList &arguments) {
        QTest::newRow(name) << message << QByteArray(signal) << arguments;
    };
    // The message carries a value but the signal has no parameters, so the expected list is empty.
    row("OfficeReady", Message(OfficeReady, true), SIGNAL(officeReady()), {});
    row("LoadStatus", Message(LoadStatus, true), SIGNAL(loadStatus(bool)), {true});
    // False here, where the row above has true: a signal that ignored the payload and sent a
    // constant would fail one of the two.
    row("ProcessingStatus", Message(ProcessingStatus, false), SIGNAL(processingStatus(bool)),
        {false});
    row("LoadProgress", Message(LoadProgress, 37), SIGNAL(loadProgress(int)), {37});
    row("DocumentType", Message(DocumentType, 2), SIGNAL(documentType(int)), {2});
    // Two pages, to show that the list arrives whole and in order. It is wrapped with fromValue()
    // so that it counts as one argument, not as two.
    const QList<QRect> pages {QRect(284, 284, 11906, 16838), QRect(284, 17406, 11906, 16838)};
    row("PageRectangles", Message(PageRectangles, pages), SIGNAL(pageRectangles(QList<QRect>)),
        {QVariant::fromValue(pages)});
    row("PageCount", Message(PageCount, 3), SIGNAL(pageCount(int)), {3});
    row("Error", Message(Error, 2), SIGNAL(error(int)), {2});
    row("Debug", Message(Debug, QStringLiteral("Socket created")), SIGNAL(debugMessage(QString)),
        {QStringLiteral("Socket created")});
    row("CallbakEvent",
        Message(CallbakEvent, PayloadCallbackEvent {LOK_CALLBACK_INVALIDATE_TILES, "EMPTY"}),
        SIGNAL(callbackEvent(int, QByteArray)),
        {int(LOK_CALLBACK_INVALIDATE_TILES), QByteArray("EMPTY")});
    row("CallbackTextSelection", Message(CallbackTextSelection, QStringLiteral("Selected")),
        SIGNAL(textSelection(QString)), {QStringLiteral("Selected")});
}

void TestKelpieLink::typedSignals()
{
    QFETCH(LoEvent::Message, message);
    QFETCH(QByteArray, signal);
    QFETCH(QVariantList, arguments);
    joinFakeWorker();

    // messageReceived() must come first, then the typed signal, once each.
    QStringList order;
    connect(m_link.get(), &KelpieLink::messageReceived, this, [&order](const LoEvent::Message &m) {
        order << LoEvent::typeName(m.header.commandType);
    });
    QSignalSpy typed(m_link.get(), signal.constData());
    // A signature the link does not have gives an invalid spy, which would otherwise show up only
    // as a timeout below.
    QVERIFY(typed.isValid());
    // A failed QCOMPARE in here leaves just the lambda, but it still marks the test as failed.
    connect(m_link.get(), &KelpieLink::messageReceived, this, [&typed] {
        // Counted before the typed signal of the same message could have come.
        QCOMPARE(typed.count(), 0);
    });

    QSignalSpy received(m_link.get(), &KelpieLink::messageReceived);
    // Both ends live in this thread. The event loop run by the macro below sends the bytes and
    // also lets the link read them.
    m_worker->write(LoEvent::encode(message));
    QTRY_COMPARE(typed.count(), 1);
    QCOMPARE(received.count(), 1);
    // Checked before the loop, which would otherwise index past the end of a shorter argument
    // list.
    QCOMPARE(typed.at(0).size(), arguments.size());
    for (int i = 0; i < arguments.size(); ++i) {
        // QVariant cannot compare a list of rectangles itself.
        if (arguments.at(i).userType() == qMetaTypeId<QList<QRect>>())
            QCOMPARE(typed.at(0).at(i).value<QList<QRect>>(),
                     arguments.at(i).value<QList<QRect>>());
        else
            QCOMPARE(typed.at(0).at(i), arguments.at(i));
    }
    // Exactly one entry: the message was announced once and under its own type.
    QCOMPARE(order, QStringList {LoEvent::typeName(message.header.commandType)});
}

void TestKelpieLink::recordSignals()
{
    joinFakeWorker();
    using namespace LoEvent;
    PayloadPageSize size;
    PayloadPageName name;
    PayloadUnoEvent values;
    PayloadSaveAsStatus saved;
    connect(m_link.get(), &KelpieLink::pageSize, this, [&](const PayloadPageSize &p) { size = p; });
    connect(m_link.get(), &KelpieLink::pageName, this, [&](const PayloadPageName &p) { name = p; });
    connect(m_link.get(), &KelpieLink::unoCommandValues, this,
            [&](const PayloadUnoEvent &p) { values = p; });
    connect(m_link.get(), &KelpieLink::saveAsStatus, this,
            [&](const PayloadSaveAsStatus &p) { saved = p; });

    // Four frames in one write, so the link may find several in a single read and has to take them
    // apart.
    m_worker->write(encode(Message(PageSize, PayloadPageSize {2, QSize(3840, 2560)}))
                    + encode(Message(PageName, PayloadPageName {1, QStringLiteral("Sheet2")}))
                    + encode(Message(CallbakUnoCommand,
                                     PayloadUnoEvent {".uno:CharFontName", "{\"a\":1}", false}))
                    + encode(Message(SaveAsStatus,
                                     PayloadSaveAsStatus {QStringLiteral("/tmp/a.pdf"),
                                                          QStringLiteral("pdf"), true})));
    // Waits for the last of the four. The checks below do not wait, so they rely on the frames
    // being handled in the order they were written.
    QTRY_VERIFY(saved.status);
    QCOMPARE(size.pageIndex, 2);
    QCOMPARE(size.size, QSize(3840, 2560));
    QCOMPARE(name.pageIndex, 1);
    QCOMPARE(name.name, QStringLiteral("Sheet2"));
    QCOMPARE(values.command, QByteArray(".uno:CharFontName"));
    QCOMPARE(values.arguments, QByteArray("{\"a\":1}"));
    QCOMPARE(values.notifyWhenFinished, false);
    QCOMPARE(saved.path, QStringLiteral("/tmp/a.pdf"));
    QCOMPARE(saved.format, QStringLiteral("pdf"));
}

void TestKelpieLink::tileHandOver_data()
{
    QTest::addColumn<bool>("segmentThere");
    QTest::addColumn<bool>("copyTiles");
    QTest::addColumn<bool>("asPage");

    QTest::newRow("tile in its segment") << true << true << false;
    QTest::newRow("page in its segment") << true << true << true;
    // The tile must still be announced, with a null image, and its key must still go back.
    QTest::newRow("segment missing") << false << true << false;
    QTest::newRow("copying left to the caller") << true << false << false;
}

void TestKelpieLink::tileHandOver()
{
    QFETCH(bool, segmentThere);
    QFETCH(bool, copyTiles);
    QFETCH(bool, asPage);
    // Set before the connection exists, so that no tile can arrive under the default.
    m_link->setCopyTiles(copyTiles);
    joinFakeWorker();

    // 2 x 1 pixels as the kit paints them: premultiplied B, G, R, A bytes.
    const QByteArray bgra = QByteArray::fromHex("ff0000ff"
                                                "80808080");
    // The process id keeps the keys of test runs going on at the same time apart.
    const QString key = QStringLiteral("tst_kelpielink_%1").arg(QCoreApplication::applicationPid());
    // Made as the worker makes it, past the leftovers of others under our key file's key.
    std::unique_ptr<TileSegment> segment;
    if (segmentThere) {
        TileSegment::Report report;
        // The size is in bytes: 2 pixels of 4 bytes each make 8.
        segment = TileSegment::create(key, bgra.size(), &report);
        QVERIFY2(segment, qPrintable(report.cause));
        std::memcpy(segment->pixels(), bgra.constData(), size_t(bgra.size()));
    }

    QImage image;
    QString announcedKey;
    // Tiles and pages end up in the same two variables, so the checks below serve both.
    const auto take = [&](const QString &k, const QImage &i) {
        announcedKey = k;
        image = i;
    };
    connect(m_link.get(), &KelpieLink::newTile, this,
            [&](const LoEvent::PayloadNewTile &t, const QImage &i) { take(t.sharedMemKey, i); });
    connect(m_link.get(), &KelpieLink::newPage, this,
            [&](const LoEvent::PayloadNewPage &p, const QImage &i) { take(p.sharedMemKey, i); });
    if (asPage) {
        LoEvent::PayloadNewPage page;
        page.size = QSize(2, 1);
        page.sharedMemKey = key;
        m_worker->write(LoEvent::encode(LoEvent::Message(LoEvent::NewPage, page)));
    } else {
        m_worker->write(
                LoEvent::encode(LoEvent::Message(LoEvent::NewTile, tileNamed(key, QSize(2, 1)))));
    }
    // Waits for the key and not for the image, which stays null in two of the rows.
    QTRY_COMPARE(announcedKey, key);

    if (segmentThere && copyTiles) {
        QCOMPARE(image.size(), QSize(2, 1));
        QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
        // The first pixel's bytes ff 00 00 ff are B, G, R, A: full blue, no green or red, opaque.
        QCOMPARE(image.pixel(0, 0), qRgba(0, 0, 255, 255));
        // The second pixel's last byte is 0x80, hence an alpha of 128.
        QCOMPARE(qAlpha(image.pixel(1, 0)), 128);
        // A copy: it outlives the segment the worker releases.
        segment.reset();
        QCOMPARE(image.pixel(0, 0), qRgba(0, 0, 255, 255));
    } else {
        // Null for two reasons: there was no segment to read, or the link was told not to copy.
        QVERIFY(image.isNull());
    }

    // The key goes back as soon as the tile was announced, also when it could not be read;
    // with copying left to the caller, nothing goes back by itself.
    QVector<LoEvent::Message> got;
    if (copyTiles) {
        // The macro evaluates its condition again after it has held, so receivedByWorker() has to
        // return earlier frames once more and not just new ones.
        QTRY_VERIFY((got = receivedByWorker()).size() >= 1);
        // Not two: the key is given back once per tile.
        QCOMPARE(got.size(), 1);
        QCOMPARE(got.at(0).header.commandType, LoEvent::RemoveSharedMem);
        QCOMPARE(LoEvent::decode<QString>(got.at(0)), key);
    } else {
        // That nothing comes cannot be waited for, so a wrongly returned key gets 50 ms to show
        // up.
        QTest::qWait(50);
        QVERIFY(receivedByWorker().isEmpty());
        QString problem;
        // The caller's way to the pixels while the segment still stands; it is held by the
        // variable above until the test ends.
        QCOMPARE(KelpieLink::copyTile(key, QSize(2, 1), &problem).pixel(0, 0),
                 qRgba(0, 0, 255, 255));
        QVERIFY(problem.isEmpty());
    }
}

// Returns with the link connected. A failed check leaves only this method, so callers must look at
// currentTestFailed() before they go on.
void TestKelpieLink::startWorker(bool realOffice)
{
    QString program = QStringLiteral(KELPIE_PROGRAM);
    QString document = QStringLiteral(FIXTURES_DIR "/text.odt");
    if (!realOffice) {
        program = QStringLiteral(KELPIE_DOUBLE_PROGRAM);
        m_sandbox = std::make_unique<LokDoubleSandbox>();
        QVERIFY(m_sandbox->isValid());
        QVERIFY(m_sandbox->writeScript(
                LokDoubleScript().setPageRectangles("0, 0, 12240, 15840").addProgress(10, "37")));
        document = QFileInfo(m_sandbox->scriptPath()).dir().filePath(QStringLiteral("doc.odt"));
        QFile file(document);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Must be set before start(), which launches the process.
        m_link->setProcessEnvironment(m_sandbox->environment());
    }
    QSignalSpy connected(m_link.get(), &KelpieLink::connected);
    QSignalSpy failed(m_link.get(), &KelpieLink::failed);
    m_link->start(program, document);
    // Nothing is reported from inside start().
    QCOMPARE(connected.count(), 0);
    QVERIFY(m_link->workerProcessId() > 0);
    QVERIFY(m_link->socketName().startsWith(QStringLiteral("kelpie-")));
    QVERIFY2(connected.wait(Timeout), qPrintable(m_link->errorString()));
    QCOMPARE(failed.count(), 0);
    QVERIFY(m_link->isConnected());
}

void TestKelpieLink::startLoadAndRender_data()
{
    QTest::addColumn<bool>("realOffice");
    QTest::newRow("stand-in kit") << false;
    QTest::newRow("office") << true;
}

void TestKelpieLink::startLoadAndRender()
{
    QFETCH(bool, realOffice);
    // The spies are made before startWorker(), because messages may already arrive while it waits
    // for the connection.
    QSignalSpy ready(m_link.get(), &KelpieLink::officeReady);
    QSignalSpy loaded(m_link.get(), &KelpieLink::loadStatus);
    QSignalSpy pages(m_link.get(), &KelpieLink::pageRectangles);
    QSignalSpy type(m_link.get(), &KelpieLink::documentType);
    QSignalSpy errors(m_link.get(), &KelpieLink::error);
    startWorker(realOffice);
    // Without this the test would go on with a worker that is not there.
    if (QTest::currentTestFailed())
        return;

    // The counts below are taken without waiting, so they also require that the other messages
    // come before the load status.
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, Timeout);
    QCOMPARE(loaded.at(0).at(0).toBool(), true);
    QCOMPARE(ready.count(), 1);
    QCOMPARE(errors.count(), 0);
    QCOMPARE(type.count(), 1);
    QCOMPARE(type.at(0).at(0).toInt(), int(LOK_DOCTYPE_TEXT));
    QCOMPARE(pages.count(), 1);
    const QList<QRect> rectangles = pages.at(0).at(0).value<QList<QRect>>();
    QVERIFY(!rectangles.isEmpty());
    // Scripted as x, y, width, height, so the rectangle is known exactly; for the office the test
    // asks only that there is a page.
    if (!realOffice)
        QCOMPARE(rectangles, QList<QRect> {QRect(0, 0, 12240, 15840)});

    QList<QString> keys;
    QList<QImage> images;
    connect(m_link.get(), &KelpieLink::newTile, this,
            [&](const LoEvent::PayloadNewTile &tile, const QImage &image) {
                keys << tile.sharedMemKey;
                images << image;
            });
    // A square at the page's top left corner. The second tile lies directly below it, from 3840 to
    // 7679 on the scripted page of height 15840, so both are inside.
    const QRect area(rectangles.first().topLeft(), QSize(3840, 3840));
    m_link->makeTile(0, area, QSize(64, 64));
    // The first tile must have arrived before the second is asked for; with both under way the
    // worker could not use one key for the two.
    QTRY_COMPARE_WITH_TIMEOUT(keys.size(), 1, Timeout);
    // The key went back with the tile's arrival, so the worker hands the same one out again.
    m_link->makeTile(0, area.translated(0, 3840), QSize(32, 16));
    QTRY_COMPARE_WITH_TIMEOUT(keys.size(), 2, Timeout);
    QCOMPARE(keys.at(1), keys.at(0));

    QCOMPARE(images.at(0).size(), QSize(64, 64));
    // A smaller tile under the same key: 32 × 16 × 4 = 2048 bytes after 64 × 64 × 4 = 16384.
    QCOMPARE(images.at(1).size(), QSize(32, 16));
    QCOMPARE(images.at(0).format(), QImage::Format_ARGB32_Premultiplied);
    if (realOffice) {
        // The top corner of a text page is paper: opaque and all but white.
        const QRgb paper = images.at(0).pixel(0, 0);
        QCOMPARE(qAlpha(paper), 255);
        QVERIFY2(qRed(paper) > 240 && qGreen(paper) > 240 && qBlue(paper) > 240,
                 qPrintable(QString::number(paper, 16)));
    } else {
        // The stand-in fills every pixel of paint n with 0xff000000 + n.
        QCOMPARE(images.at(0).pixel(0, 0), 0xff000001u);
        // The last pixel of 32 × 16, so the copy reaches the end. The first image still shows
        // paint 1 although its key was used again, so it is a copy too.
        QCOMPARE(images.at(1).pixel(31, 15), 0xff000002u);
    }
}

void TestKelpieLink::failedStart_data()
{
    QTest::addColumn<QString>("script"); // a program of shell text; empty: a missing program
    QTest::addColumn<int>("connectTimeout");
    QTest::addColumn<QString>("reason");

    QTest::newRow("program missing") << QString() << Timeout << "Cannot start ";
    QTest::newRow("exits before listening") << "exit 3" << Timeout << "Worker exited (code 3)";
    // With exec the shell becomes the sleep itself. Killing the process the link knows then ends
    // it, and no orphan sleeps on for a minute.
    QTest::newRow("never listens") << "exec sleep 60" << 300 << "No worker listening on ";
}

void TestKelpieLink::failedStart()
{
    QFETCH(QString, script);
    QFETCH(int, connectTimeout);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString program = dir.filePath(QStringLiteral("not-a-worker"));
    if (!script.isEmpty()) {
        QFile file(program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + script.toUtf8() + "\n");
        // Closed before the start, as Linux refuses to execute a file that is still open for
        // writing.
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    m_link->setConnectTimeout(connectTimeout);
    QSignalSpy failed(m_link.get(), &KelpieLink::failed);
    QSignalSpy connected(m_link.get(), &KelpieLink::connected);
    m_link->start(program, QStringLiteral("doc.odt"));
    // Even a missing program is reported later from the event loop, so callers can connect to
    // failed() after start().
    QCOMPARE(failed.count(), 0);
    // Taken now, because the link may have let go of its process by the time it reports the
    // failure.
    const qint64 pid = m_link->workerProcessId();

    QVERIFY(failed.wait(Timeout));
    QVERIFY2(failed.at(0).at(0).toString().startsWith(reason),
             qPrintable(failed.at(0).at(0).toString()));
    QCOMPARE(m_link->errorString(), failed.at(0).at(0).toString());
    QVERIFY(!m_link->isConnected());
    // A worker that never listened does not stay behind.
    if (pid > 0)
        QTRY_VERIFY(!m_link->process() || m_link->process()->state() == QProcess::NotRunning);
    // Time for a second report: the worker's end after a connect timeout must not count as another
    // failure.
    QTest::qWait(20);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(connected.count(), 0);
}

void TestKelpieLink::workerExitReported_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("status"); // QProcess::ExitStatus
    QTest::addColumn<bool>("disconnectedSignal");

    // Without its client the worker ends by itself, with status 0.
    QTest::newRow("link closed") << "close" << int(QProcess::NormalExit) << false;
    // The link did not close the connection itself, so it has to announce the loss.
    QTest::newRow("worker killed") << "kill" << int(QProcess::CrashExit) << true;
    // Never reached, it would not end by itself: the link kills it.
    QTest::newRow("link closed while starting")
            << "close early" << int(QProcess::CrashExit) << false;
}

void TestKelpieLink::workerExitReported()
{
    QFETCH(QString, end);
    QFETCH(int, status);
    QFETCH(bool, disconnectedSignal);
    QSignalSpy finished(m_link.get(), &KelpieLink::workerFinished);
    QSignalSpy disconnected(m_link.get(), &KelpieLink::disconnected);
    QSignalSpy connected(m_link.get(), &KelpieLink::connected);
    if (end == QLatin1String("close early")) {
        // A worker that would listen, had it a document: it takes its time to start the kit.
        m_link->start(QStringLiteral(KELPIE_DOUBLE_PROGRAM), QStringLiteral("missing.odt"));
        // Called before the event loop has run again, so the link has not connected yet.
        m_link->close();
    } else {
        startWorker(false);
        if (QTest::currentTestFailed())
            return;
        if (end == QLatin1String("close"))
            m_link->close();
        else
            m_link->process()->kill();
    }

    QVERIFY(finished.wait(Timeout));
    QCOMPARE(int(finished.at(0).at(1).value<QProcess::ExitStatus>()), status);
    // After a crash the exit code means nothing, so it is compared for a normal exit only.
    if (status == QProcess::NormalExit)
        QCOMPARE(finished.at(0).at(0).toInt(), 0);
    if (disconnectedSignal) {
        // The socket's end and the process's end are noticed separately and in either order, so
        // this one is waited for.
        QTRY_COMPARE(disconnected.count(), 1);
    } else {
        QTest::qWait(50);
        QCOMPARE(disconnected.count(), 0);
    }
    QVERIFY(!m_link->isConnected());
    if (end == QLatin1String("close early"))
        QCOMPARE(connected.count(), 0);
}

void TestKelpieLink::deletedLinkLeavesNoProcess_data()
{
    QTest::addColumn<bool>("waitForConnection");
    QTest::newRow("connected") << true;
    QTest::newRow("still starting") << false;
}

void TestKelpieLink::deletedLinkLeavesNoProcess()
{
    QFETCH(bool, waitForConnection);
    qint64 pid = 0;
    if (waitForConnection) {
        startWorker(false);
        if (QTest::currentTestFailed())
            return;
        pid = m_link->workerProcessId();
    } else {
        m_link->start(QStringLiteral(KELPIE_DOUBLE_PROGRAM), QStringLiteral("missing.odt"));
        pid = m_link->workerProcessId();
    }
    // Shows that the process was there at all; otherwise the check at the end would pass without
    // proving anything.
    QVERIFY(processExists(pid));
    m_link.reset();
    // Reaped after the link has gone, without waiting in its destructor: not even a zombie is
    // left.
    QTRY_VERIFY_WITH_TIMEOUT(!processExists(pid), TimeFactor::scaled(KelpieLink::ExitGrace + 5000));
}

void TestKelpieLink::workerGetsTimeToEnd_data()
{
    QTest::addColumn<bool>("deleteLink");
    QTest::addColumn<int>("lingerMs");
    QTest::addColumn<bool>("killed");
    // A worker on its way out may wait 2 s for its render thread, longer on a loaded machine.
    QTest::newRow("closed, ends after 3 s") << false << 3000 << false;
    QTest::newRow("deleted, ends after 3 s") << true << 3000 << false;
    // Past the grace it is killed all the same, also when its link is long gone.
    QTest::newRow("closed, never ends") << false << 600000 << true;
    QTest::newRow("deleted, never ends") << true << 600000 << true;
}

void TestKelpieLink::workerGetsTimeToEnd()
{
    QFETCH(bool, deleteLink);
    QFETCH(int, lingerMs);
    QFETCH(bool, killed);
    const QString mark = QDir(QDir::tempPath()).filePath(QStringLiteral("ended-by-itself"));
    // A mark left by an earlier row or run would look as if this worker had ended by itself.
    QFile::remove(mark);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LINGER_MS"), QString::number(lingerMs));
    environment.insert(QStringLiteral("LINGER_MARK"), mark);
    m_link->setProcessEnvironment(environment);
    QSignalSpy connected(m_link.get(), &KelpieLink::connected);
    m_link->start(QStringLiteral(LINGERING_WORKER), QStringLiteral("doc.odt"));
    // The worker begins to linger when its client disconnects, so it must have had one first.
    QVERIFY(connected.wait(Timeout));
    // Read while the link exists, as half of the rows delete it next.
    const qint64 pid = m_link->workerProcessId();

    if (deleteLink)
        m_link.reset();
    else
        m_link->close();
    // Nothing waited for the worker: it is still on its way out.
    QVERIFY(processExists(pid));
    // Waits for whichever end comes first, plus 10 s of slack. For 3000 ms that is 13000 ms before
    // scaling, given a grace above 3 s, which the rows that are not killed need anyway; for 600000
    // ms the grace decides.
    QTRY_VERIFY_WITH_TIMEOUT(
            !processExists(pid),
            TimeFactor::scaled(qMin(lingerMs, int(KelpieLink::ExitGrace)) + 10000));
    // The process id disappears in both cases. The mark tells them apart, since the worker writes
    // it after its full wait and a killed one never gets there.
    QCOMPARE(QFileInfo::exists(mark), !killed);
}

// QImage needs no GUI application, so the test runs without a display.
QTEST_GUILESS_MAIN(TestKelpieLink)
#include "tst_kelpielink.moc"
