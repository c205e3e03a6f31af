// The one frame reader of both ends, fed in-process: from its own buffer and from a device,
// byte by byte, in bursts and all at once, with the malformed headers the worker must take.

#include "framereader.h"
#include "rawframe.h"

#include <QBuffer>
#include <QTest>

#include <algorithm>
#include <limits>

using namespace LoEvent;

Q_DECLARE_METATYPE(QList<qint64>)

class TestFrameReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cutsFrames_data();
    void cutsFrames();
    void handlerStopsTheLoop();
    void handlerDeletesTheDevice();
};

// Multiplies each stream by two sources and three feed sizes, so the nine streams give 54 cases.
// Only the way the bytes arrive differs within a group of six.
void TestFrameReader::cutsFrames_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("chunk"); // bytes per feed; 0: all at once
    QTest::addColumn<bool>("fromDevice");
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<QList<QByteArray>>("payloads");
    // Offset just past each expected frame, counted from the start of the stream. For the three
    // messages the frames take 12, 15 and 21 bytes, so the list is 12, 27, 48.
    QTest::addColumn<QList<qint64>>("ends");
    QTest::addColumn<qint64>("left");

    const Message ready(OfficeReady, true);
    const Message progress(LoadProgress, 37);
    const Message debug(Debug, QStringLiteral("abc"));
    const QByteArray three = encode(ready) + encode(progress) + encode(debug);

    struct Row
    {
        const char *name;
        QByteArray stream;
        QList<int> types;
        QList<QByteArray> payloads;
        qint64 left;
    };
    // The last number in a row is what must stay unread. left(5) stops inside the 11-byte header
    // and left(15) keeps the header with 4 of its 10 payload bytes, so neither is taken. After the
    // 0x7FFFFFFF header come the 48 bytes of three, which leaves 11 + 48 = 59.
    const QList<Row> rows {
            {"three messages",
             three,
             {OfficeReady, LoadProgress, Debug},
             {ready.payload, progress.payload, debug.payload},
             0},
            {"partial header last",
             encode(progress) + encode(debug).left(5),
             {LoadProgress},
             {progress.payload},
             5},
            {"partial payload last",
             encode(progress) + encode(debug).left(15),
             {LoadProgress},
             {progress.payload},
             15},
            // A negative size makes the header the whole frame; the bytes after it start the next.
            {"size -5",
             rawFrame(Debug, -5) + encode(progress),
             {Debug, LoadProgress},
             {QByteArray(), progress.payload},
             0},
            {"size -1000",
             rawFrame(GetTextSelection, -1000) + encode(progress),
             {GetTextSelection, LoadProgress},
             {QByteArray(), progress.payload},
             0},
            {"size INT_MIN",
             rawFrame(UnknownCommand, std::numeric_limits<qint32>::min()) + encode(ready),
             {UnknownCommand, OfficeReady},
             {QByteArray(), ready.payload},
             0},
            // Announced in full, such a frame never completes and holds up what follows it.
            {"0x7FFFFFFF announced",
             encode(ready) + rawFrame(SaveAs, 0x7FFFFFFF) + three,
             {OfficeReady},
             {ready.payload},
             11 + three.size()},
            {"foreign signature",
             rawFrame(LoadProgress, 4, progress.payload, "XXXXXX") + encode(ready),
             {LoadProgress, OfficeReady},
             {progress.payload, ready.payload},
             0},
            {"unknown type byte",
             rawFrame(200, 1) + "z" + encode(ready),
             {qint8(200), OfficeReady},
             {QByteArray("z"), ready.payload},
             0},
    };
    for (const Row &row : rows) {
        // Where each expected frame ends in the stream.
        QList<qint64> ends;
        qint64 offset = 0;
        for (int i = 0; i < row.types.size(); ++i) {
            QDataStream stream(row.stream.mid(int(offset), int(HeaderSize)));
            Header h;
            stream >> h;
            // A negative size has to count as no payload here too: with -5 the first end is 11,
            // and the 15-byte progress frame after it ends at 26.
            offset += frameSize(h);
            ends.append(offset);
        }
        for (bool fromDevice : {false, true}) {
            for (int chunk : {1, 7, 0}) {
                QTest::addRow("%s, %s, %s", row.name, fromDevice ? "device" : "buffer",
                              chunk == 1      ? "byte by byte"
                                      : chunk ? "bursts of 7"
                                              : "at once")
                        << row.stream << chunk << fromDevice << row.types << row.payloads << ends
                        << row.left;
            }
        }
    }
}

void TestFrameReader::cutsFrames()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, chunk);
    QFETCH(bool, fromDevice);
    QFETCH(QList<int>, types);
    QFETCH(QList<QByteArray>, payloads);
    QFETCH(QList<qint64>, ends);
    QFETCH(qint64, left);

    FrameReader reader;
    QByteArray arrived;
    // The buffer reads straight from arrived, so appending there makes new bytes available without
    // a write to the device. arrived is declared first and therefore outlives it.
    QBuffer device(&arrived);
    QVERIFY(device.open(QIODevice::ReadOnly));

    QList<Message> taken;
    const int step = chunk > 0 ? chunk : stream.size();
    for (int fed = 0; fed < stream.size();) {
        const QByteArray piece = stream.mid(fed, step);
        fed += piece.size();
        if (fromDevice) {
            arrived.append(piece);
            // Nothing is kept between these static calls but the device itself, so a frame still
            // incomplete must stay unread in it for the next round.
            FrameReader::takeFrames(&device, [&taken](const Message &message) {
                taken.append(message);
                return true;
            });
        } else {
            reader.append(piece);
            Message message;
            while (reader.takeFrame(message))
                taken.append(message);
        }
        // A frame comes out once, as soon as its last byte is there, and not before.
        const int complete = int(std::count_if(ends.cbegin(), ends.cend(),
                                               [fed](qint64 end) { return end <= fed; }));
        // In bursts of 7 the three messages give 1 frame after 14 bytes and 2 after 28, as the
        // ends are 12, 27 and 48.
        QCOMPARE(taken.size(), complete);
    }

    QCOMPARE(taken.size(), types.size());
    for (int i = 0; i < taken.size(); ++i) {
        // The type is a signed byte, so 200 arrives as -56; the expected value goes through qint8
        // to match.
        QCOMPARE(int(taken.at(i).header.commandType), types.at(i));
        QCOMPARE(taken.at(i).payload, payloads.at(i));
    }
    const qint64 unread = fromDevice ? device.bytesAvailable() : reader.bufferedBytes();
    QCOMPARE(unread, left);
    // What is left over must not count as a frame, even when a whole header announces a payload
    // that has yet to arrive.
    QVERIFY(fromDevice ? !FrameReader::hasFrame(&device) : !reader.hasFrame());
    // split() gets the whole stream in one array and must find the same number of frames, without
    // counting an unfinished tail.
    if (!fromDevice)
        QCOMPARE(FrameReader::split(stream).size(), types.size());
}

void TestFrameReader::handlerStopsTheLoop()
{
    const QByteArray stream = encode(Message(LoadProgress, 1)) + encode(Message(LoadProgress, 2))
            + encode(Message(LoadProgress, 3));
    QBuffer device;
    device.setData(stream);
    QVERIFY(device.open(QIODevice::ReadOnly));

    QList<int> seen;
    const auto stopAfterOne = [&seen](const Message &message) {
        seen.append(decode<int>(message));
        return false;
    };
    // The frame whose handler returned false is counted and consumed as well, so the next call
    // starts at the second message.
    QCOMPARE(FrameReader::takeFrames(&device, stopAfterOne), 1);
    QCOMPARE(seen, QList<int> {1});
    // What the loop left is read by the next call, from where the last one stopped.
    QCOMPARE(FrameReader::takeFrames(&device,
                                     [&seen](const Message &message) {
                                         seen.append(decode<int>(message));
                                         return true;
                                     }),
             2);
    // The extra parentheses keep the commas in the braces from splitting the macro's arguments.
    QCOMPARE(seen, (QList<int> {1, 2, 3}));
}

void TestFrameReader::handlerDeletesTheDevice()
{
    auto *device = new QBuffer;
    device->setData(encode(Message(OfficeReady, true)) + encode(Message(LoadStatus, true)));
    QVERIFY(device->open(QIODevice::ReadOnly));

    int seen = 0;
    // The handler says go on: only the guard on the device may end the loop here.
    const int taken = FrameReader::takeFrames(device, [&](const Message &) {
        ++seen;
        // Deletes the device while takeFrames() is still running on it. The loop must notice this
        // before it touches the device again, and the test must not delete it a second time.
        delete device;
        return true;
    });
    QCOMPARE(taken, 1);
    QCOMPARE(seen, 1);
}

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestFrameReader)
#include "tst_framereader.moc"
