// The client's framing and tile reading, against an in-process server standing in for the
// worker: no worker process, no office kit.

#include "framereader.h"
#include "kelpieclient.h"
#include "rawframe.h"
#include "tilesegment.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using LoEvent::encode;

// Only the key and the canvas size vary between tests; page, rectangle, zoom and render request
// are fixed, so the 3840 x 2560 rectangle does not follow the canvas.
LoEvent::PayloadNewTile tilePayload(const QString &key, const QSize &canvas)
{
    LoEvent::PayloadNewTile tile;
    tile.pageIndex = 2;
    tile.rect = QRect(0, 0, 3840, 2560);
    tile.canvasSize = canvas;
    tile.zoom = 1.0;
    tile.sharedMemKey = key;
    tile.renderRequest = LoEvent::Visible;
    return tile;
}

// Four messages of different shapes, among them a payload of a record with a string.
QVector<LoEvent::Message> sampleMessages()
{
    // The order matters: the framing test decodes entry 3 as the tile, expects entry 1 to read
    // "LoadProgress 37" and counts exactly one Debug message, and its data function measures the
    // first three entries.
    return {
            LoEvent::Message(LoEvent::OfficeReady, true),
            LoEvent::Message(LoEvent::LoadProgress, 37),
            LoEvent::Message(LoEvent::Debug, QStringLiteral("Load documend /tmp/a.odt")),
            LoEvent::Message(LoEvent::NewTile,
                             tilePayload(QStringLiteral("LOK_12"), QSize(256, 256))),
    };
}

} // namespace

// Each test holds both ends of one local socket: m_client is the end under test, m_worker the
// server's end of the same connection. Tests write encoded messages on m_worker and look at the
// client's log and signals, or call the client and read what reaches m_worker. Qt Test runs init()
// and cleanup() around every data row, so no row inherits a connection.
class TestKelpieClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void framesAreCutAtMessageBoundaries_data();
    void framesAreCutAtMessageBoundaries();
    void negativeSizeMeansEmptyPayload();
    void rectangleCountPastThePayload();
    void handlerEndsTheLinkMidBurst_data();
    void handlerEndsTheLinkMidBurst();

    void attachTileCopiesPixelsAndGivesKeyBack();
    void attachTileGivesKeyBackWhenSegmentIsMissing();

private:
    // Reads whatever complete messages the fake worker has received so far.
    QVector<LoEvent::Message> receivedByWorker();

    std::unique_ptr<QLocalServer> m_server;
    // A QPointer turns null when the client is destroyed, so a handler may delete the client
    // itself and cleanup() can still run.
    QPointer<KelpieClient> m_client;
    // Owned by m_server as its child, so it must not be deleted here or used after the server is
    // gone.
    QLocalSocket *m_worker = nullptr;
    QByteArray m_workerInput;
};

void TestKelpieClient::init()
{
    m_server = std::make_unique<QLocalServer>();
    // The process id keeps test runs that overlap on one machine from sharing a server name.
    const QString name = QStringLiteral("tst-kelpieclient-%1")
                                 .arg(QCoreApplication::applicationPid());
    // On Unix a crashed run can leave its socket file behind, and listen() would then fail with
    // the address in use.
    QLocalServer::removeServer(name);
    QVERIFY2(m_server->listen(name), qPrintable(m_server->errorString()));
    m_client = new KelpieClient;
    QVERIFY2(m_client->connectToWorker(name, 5000), qPrintable(m_client->errorString()));
    QVERIFY(m_server->waitForNewConnection(5000));
    m_worker = m_server->nextPendingConnection();
    QVERIFY(m_worker);
    // One test object serves all functions, so bytes left from the previous test would otherwise
    // show up as messages in this one.
    m_workerInput.clear();
}

void TestKelpieClient::cleanup()
{
    // Deleting a null pointer does nothing, which covers the test whose handler has already
    // deleted the client.
    delete m_client;
    m_server.reset();
    m_worker = nullptr;
}

// Takes only what has already arrived and does not wait, so callers first block in
// waitForReadyRead().
QVector<LoEvent::Message> TestKelpieClient::receivedByWorker()
{
    m_workerInput += m_worker->readAll();
    return LoEvent::FrameReader::split(m_workerInput);
}

void TestKelpieClient::framesAreCutAtMessageBoundaries_data()
{
    QTest::addColumn<int>("chunkSize"); // 0: see firstChunk
    QTest::addColumn<int>("firstChunk"); // bytes of the first write; the rest follows at once

    QByteArray all;
    const QVector<LoEvent::Message> messages = sampleMessages();
    for (int i = 0; i < 2; ++i)
        all += encode(messages.at(i));
    // The first write ends inside the third message: two whole messages plus half the encoded
    // bytes of the next.
    const int twoAndAHalf = all.size() + encode(messages.at(2)).size() / 2;

    QTest::newRow("one byte per write") << 1 << 0;
    QTest::newRow("two and a half messages, then the rest") << 0 << twoAndAHalf;
    QTest::newRow("half a header, then the rest") << 0 << 5;
    QTest::newRow("everything in one write") << 0 << 0;
}

// Writes the same stream in different cuts and, after each write, waits until the client has
// logged exactly the messages whose last byte has been sent.
void TestKelpieClient::framesAreCutAtMessageBoundaries()
{
    QFETCH(int, chunkSize);
    QFETCH(int, firstChunk);

    const QVector<LoEvent::Message> sent = sampleMessages();
    QByteArray stream;
    QVector<int> ends; // byte offset after each message
    for (const LoEvent::Message &m : sent) {
        stream += encode(m);
        ends.append(stream.size());
    }
    // The spy must exist before the first write, or early signals would be missed.
    QSignalSpy spy(m_client.data(), &KelpieClient::messageReceived);

    QVector<int> chunks;
    if (chunkSize > 0) {
        // One entry per byte of the stream, so the chunks add up to the stream length only for a
        // chunk size of 1.
        chunks = QVector<int>(stream.size(), chunkSize);
    } else if (firstChunk > 0) {
        chunks = {firstChunk, int(stream.size()) - firstChunk};
    } else {
        chunks = {int(stream.size())};
    }

    int written = 0;
    for (int chunk : qAsConst(chunks)) {
        m_worker->write(stream.mid(written, chunk));
        QVERIFY(m_worker->waitForBytesWritten(5000));
        written += chunk;
        // If messages ended at offsets 10, 30, 60 and 100, then 45 bytes written would make this
        // 2: the third message is still partial and must not appear.
        const int complete = int(std::count_if(ends.cbegin(), ends.cend(),
                                               [written](int end) { return end <= written; }));
        // QTRY_COMPARE runs the event loop while it waits, which gives the client its chance to
        // read the socket.
        QTRY_COMPARE(m_client->log().size(), complete);
    }

    QCOMPARE(spy.count(), sent.size());
    for (int i = 0; i < sent.size(); ++i) {
        const LoEvent::Message &got = m_client->log().at(i);
        QCOMPARE(got.header.commandType, sent.at(i).header.commandType);
        // The received size is held against the real length of the sent payload, not against the
        // sent header's own field.
        QCOMPARE(got.header.sizePayload, sent.at(i).payload.size());
        QCOMPARE(got.payload, sent.at(i).payload);
        QCOMPARE(spy.at(i).at(0).value<LoEvent::Message>().payload, sent.at(i).payload);
    }
    const LoEvent::PayloadNewTile tile = LoEvent::decode<LoEvent::PayloadNewTile>(
            m_client->log().at(3));
    QCOMPARE(tile.sharedMemKey, QStringLiteral("LOK_12"));
    QCOMPARE(tile.canvasSize, QSize(256, 256));
    QCOMPARE(LoEvent::describe(m_client->log().at(1)), QStringLiteral("LoadProgress 37"));
    QCOMPARE(m_client->count(LoEvent::Debug), 1);
}

void TestKelpieClient::negativeSizeMeansEmptyPayload()
{
    // A header claiming -5 payload bytes, then a regular message: the header alone is a frame.
    QByteArray bytes = rawFrame(LoEvent::Debug, -5);
    const LoEvent::Message after(LoEvent::LoadProgress, 99);
    bytes += encode(after);
    m_worker->write(bytes);

    // Had the negative size been taken as a length, the second message would be cut in the wrong
    // place; finding 99 intact shows that reading resumes right after the bare header.
    QTRY_COMPARE(m_client->log().size(), 2);
    QCOMPARE(m_client->log().at(0).header.commandType, LoEvent::Debug);
    QVERIFY(m_client->log().at(0).payload.isEmpty());
    QCOMPARE(m_client->log().at(1).payload, after.payload);
    QCOMPARE(LoEvent::decode<int>(m_client->log().at(1)), 99);
}

void TestKelpieClient::rectangleCountPastThePayload()
{
    // One rectangle under a count of 0x7FFFFFFF: Qt's list reader would reserve the count.
    LoEvent::Message pages(LoEvent::PageRectangles, QList<QRect> {QRect(0, 0, 12240, 15840)});
    // QDataStream writes a list as a four-byte big-endian count followed by its elements.
    // Overwriting those four bytes turns the count 1 into 0x7FFFFFFF and leaves the payload
    // length, and so the framing, unchanged.
    pages.payload.replace(0, 4, QByteArray::fromHex("7fffffff"));
    m_worker->write(encode(pages));

    QTRY_COMPARE(m_client->count(LoEvent::PageRectangles), 1);
    const LoEvent::Message received = m_client->message(LoEvent::PageRectangles);
    // Decoding must stop at the end of the payload and keep the one rectangle that is really
    // there.
    QCOMPARE(LoEvent::decode<QList<QRect>>(received), QList<QRect> {QRect(0, 0, 12240, 15840)});
    QCOMPARE(LoEvent::describe(received),
             QStringLiteral("PageRectangles (QRect(0,0 12240x15840))"));
}

void TestKelpieClient::handlerEndsTheLinkMidBurst_data()
{
    QTest::addColumn<bool>("deleteClient");
    QTest::newRow("client deleted") << true;
    QTest::newRow("link closed") << false;
}

void TestKelpieClient::handlerEndsTheLinkMidBurst()
{
    QFETCH(bool, deleteClient);

    int seen = 0;
    // Sender and receiver share a thread, so the lambda runs inside the client's emit: the client
    // is deleted or closed while its own code is still on the stack.
    connect(m_client.data(), &KelpieClient::messageReceived, this, [&](const LoEvent::Message &) {
        ++seen;
        if (deleteClient)
            delete m_client.data();
        else
            m_client->close();
    });
    QByteArray burst;
    for (const LoEvent::Message &m : sampleMessages())
        burst += encode(m);
    // All four messages go out in one write, so more complete messages can be waiting when the
    // handler ends the link at the first.
    m_worker->write(burst);

    QTRY_COMPARE(seen, 1);
    // Both ways of ending the link must reach the worker's end as a disconnect.
    QTRY_COMPARE(m_worker->state(), QLocalSocket::UnconnectedState);
    QCOMPARE(m_client.isNull(), deleteClient);
    if (!deleteClient) {
        QVERIFY(!m_client->isConnected());
        // The message being delivered stays in the log; the three after it must not be added.
        QCOMPARE(m_client->log().size(), 1);
    }
    // Nothing left in the loop touches the dead link or object.
    QTest::qWait(50);
    QCOMPARE(seen, 1);
}

void TestKelpieClient::attachTileCopiesPixelsAndGivesKeyBack()
{
    // 3 x 2 pixels as the kit paints them: premultiplied B, G, R, A bytes, no row padding.
    const QByteArray bgra = QByteArray::fromHex("ff0000ff" // blue
                                                "00ff00ff" // green
                                                "0000ffff" // red
                                                "80808080" // white at half coverage
                                                "000000ff" // black
                                                "00000000"); // nothing
    const QString key = QStringLiteral("tst_kelpieclient_%1")
                                .arg(QCoreApplication::applicationPid());
    // Made as the worker makes it, past the leftovers of others under our key file's key.
    TileSegment::Report report;
    // The size is 24 bytes: 3 x 2 pixels of four bytes each.
    std::unique_ptr<TileSegment> segment = TileSegment::create(key, bgra.size(), &report);
    QVERIFY2(segment, qPrintable(report.cause));
    memcpy(segment->pixels(), bgra.constData(), size_t(bgra.size()));

    const QImage image = m_client->attachTile(tilePayload(key, QSize(3, 2)));
    QCOMPARE(image.size(), QSize(3, 2));

    // Through a PNG file, as the tool writes pages: colours must come back unpremultiplied.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("tile.png"));
    QVERIFY(image.save(path, "PNG"));
    const QImage png(path);
    QCOMPARE(png.size(), QSize(3, 2));
    QCOMPARE(png.pixel(0, 0), qRgba(0, 0, 255, 255));
    QCOMPARE(png.pixel(1, 0), qRgba(0, 255, 0, 255));
    QCOMPARE(png.pixel(2, 0), qRgba(255, 0, 0, 255));
    // Alpha 0x80 is 128. Unpremultiplying gives 128 * 255 / 128 = 255 for each colour, and the
    // check below allows one step of rounding.
    QCOMPARE(qAlpha(png.pixel(0, 1)), 128);
    QVERIFY(qRed(png.pixel(0, 1)) >= 254 && qGreen(png.pixel(0, 1)) >= 254
            && qBlue(png.pixel(0, 1)) >= 254);
    QCOMPARE(png.pixel(1, 1), qRgba(0, 0, 0, 255));
    // A fully transparent pixel has no meaningful colour, so only its alpha is compared.
    QCOMPARE(qAlpha(png.pixel(2, 1)), 0);

    // The copy must not depend on the segment the worker will release.
    segment.reset();
    QCOMPARE(image.pixel(2, 0), qRgba(255, 0, 0, 255));

    // Nothing above runs the event loop, so the worker's socket has not yet taken in the reply and
    // this blocking wait is what fetches it.
    QVERIFY(m_worker->waitForReadyRead(5000));
    const QVector<LoEvent::Message> got = receivedByWorker();
    QCOMPARE(got.size(), 1);
    QCOMPARE(got.at(0).header.commandType, LoEvent::RemoveSharedMem);
    QCOMPARE(LoEvent::decode<QString>(got.at(0)), key);
}

void TestKelpieClient::attachTileGivesKeyBackWhenSegmentIsMissing()
{
    const QString key = QStringLiteral("tst_kelpieclient_none_%1")
                                .arg(QCoreApplication::applicationPid());
    // Must be set before the call that warns; Qt Test also fails the function if the expected
    // warning never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Cannot attach tile")));
    // No segment was created under this key, so the image is null, yet the key must still go back
    // to the worker just as after a successful copy.
    QVERIFY(m_client->attachTile(tilePayload(key, QSize(4, 4))).isNull());

    QVERIFY(m_worker->waitForReadyRead(5000));
    const QVector<LoEvent::Message> got = receivedByWorker();
    QCOMPARE(got.size(), 1);
    QCOMPARE(got.at(0).header.commandType, LoEvent::RemoveSharedMem);
    QCOMPARE(LoEvent::decode<QString>(got.at(0)), key);
}

// Supplies a QCoreApplication, which the sockets and the event loop need; QImage works without a
// GUI application, so no display is required.
QTEST_GUILESS_MAIN(TestKelpieClient)
#include "tst_kelpieclient.moc"
