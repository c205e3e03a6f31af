/*
 * Pins the byte layout of the records the office process and its counterpart exchange, the
 * behaviour of their readers on short or misleading input, the text they print in debug output and
 * the wiping of secrets. Most checks are pairs: a slot ending in _data fills a table, and the slot
 * of the same name fetches one row per run and compares. The helpers at the top build sample
 * records, send them through a whole message and catch debug text. Qt Test runs the private slots
 * only, so receive is public and serves as the target of a queued call, which leaves its message
 * in m_received.
 */
#include "loevent.h"

#include <QBuffer>
#include <QTest>
#include <QVector>

#include <functional>

using namespace LoEvent;

namespace {

// The whole way a record travels: message constructor, message writer, message reader,
// payload reader.
template<typename T>
T roundTrip(CommandType type, const T &value)
{
    // The message constructor already encodes the value into the payload; the outer encode puts
    // the header in front of it.
    const QByteArray wire = encode(Message(type, value));
    QDataStream stream(wire);
    Message received;
    stream >> received;
    // A reader that leaves bytes over or loses the command type ends in the default record below,
    // so the caller's field comparisons fail instead of this helper.
    if (stream.atEnd() && received.header.commandType == type)
        return decode<T>(received.payload);
    return T();
}

// Hands the writer a QDebug that prints into a string, so the stream operators can be compared as
// text.
QString debugText(const std::function<void(QDebug)> &write)
{
    QString text;
    write(QDebug(&text));
    // QDebug puts a space after an item while automatic spacing is on; trimming takes the last one
    // off so that expectations need not end in a blank.
    return text.trimmed();
}

// roundTrips also assigns the result to a PayloadMakeTile, so the two types must stay convertible.
// The fields have different values, which makes swapped fields visible in the encoded bytes.
PayloadMakePage makeTile()
{
    PayloadMakePage tile;
    tile.pageIndex = 2;
    tile.rect = QRect(10, 20, 100, 50);
    tile.canvasSize = QSize(256, 128);
    tile.zoom = 1.0;
    tile.renderRequest = Visible | Cached;
    return tile;
}

// Only the key varies, so the rows for a null, an empty and a one-letter key share every byte up
// to the last field.
PayloadNewPage newPage(const QString &key)
{
    PayloadNewPage page;
    page.pageIndex = 1;
    page.size = QSize(3, 4);
    page.zoom = 1.0;
    page.renderRequest = Cached;
    page.sharedMemKey = key;
    return page;
}

} // namespace

class TestLoEvent : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    // The parameter type is spelled with its namespace because moc records the signature as text,
    // and Q_ARG in the queued call has to name the same type.
    void receive(const LoEvent::Message &message) { m_received.append(message); }

private Q_SLOTS:
    void encodings_data();
    void encodings();
    void roundTrips();
    void headerSizeFollowsPayload_data();
    void headerSizeFollowsPayload();
    void shortPayloadReadsAsZero();
    void typeByteWidening_data();
    void typeByteWidening();
    void messageReaderConsumes_data();
    void messageReaderConsumes();
    void rectangleLists_data();
    void rectangleLists();
    void flagOperators();
    void commandTypeNames_data();
    void commandTypeNames();
    void messageDebugText();
    void debugStateIsRestored();
    void callbackTypeNames_data();
    void callbackTypeNames();
    void messageTravelsThroughQueuedCall();
    void passwordsAreNotShown_data();
    void passwordsAreNotShown();
    void wipeOverwritesSharedCopies();

private:
    QVector<Message> m_received;
};

// The expected bytes are written by hand. fromHex skips the blanks, which merely separate the
// fields, and numbers stand with their high byte first, the default order of QDataStream. A whole
// message starts with 11 bytes: six of signature, one of command type and four of payload size.
void TestLoEvent::encodings_data()
{
    QTest::addColumn<QByteArray>("actual");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("default message")
            << encode(Message()) << QByteArray::fromHex("4F6666696365 00 00000000");
    QTest::newRow("OfficeReady") << encode(Message(OfficeReady, true))
                                 << QByteArray::fromHex("4F6666696365 01 00000001 01");
    QTest::newRow("Error 2") << encode(Message(Error, 2))
                             << QByteArray::fromHex("4F6666696365 0A 00000004 00000002");
    // A QString goes out as its length in bytes followed by UTF-16 units: three letters make 6
    // bytes, and with the 4 bytes of length the payload size is 10, or 0A.
    QTest::newRow("Debug abc") << encode(Message(Debug, QStringLiteral("abc")))
                               << QByteArray::fromHex(
                                          "4F6666696365 0D 0000000A 00000006 0061 0062 0063");
    // QRect is written as its two corners, not as position and size. Left 10 and width 100 give
    // right 10 + 100 - 1 = 109 (6D), and top 20 with height 50 gives bottom 69 (45). One count and
    // four numbers make 20 bytes (14).
    QTest::newRow("PageRectangles")
            << encode(Message(PageRectangles, QVector<QRect> {QRect(10, 20, 100, 50)}))
            << QByteArray::fromHex(
                       "4F6666696365 06 00000014 00000001 0000000A 00000014 0000006D 00000045");

    // Part of a record, so the position of each field shows.
    QTest::newRow("MakeTile: rect, zoom 1.0, flags")
            << encode(makeTile())
            << QByteArray::fromHex("00000002 0000000A 00000014 0000006D 00000045 00000100 00000080"
                                   "3FF0000000000000 00000003");
    // QDataStream marks a null string with the length FFFFFFFF and an empty one with 0, as the
    // next row shows, so the reader can tell the two apart.
    QTest::newRow("NewPage null key")
            << encode(newPage(QString()))
            << QByteArray::fromHex("00000001 00000003 00000004 3FF0000000000000 00000002 FFFFFFFF");
    QTest::newRow("NewPage empty key")
            << encode(newPage(QLatin1String("")))
            << QByteArray::fromHex("00000001 00000003 00000004 3FF0000000000000 00000002 00000000");
    // The flags value 2 stands before the key, whose single letter takes two bytes. The order on
    // the wire is what counts here, not the order in which newPage fills the fields.
    QTest::newRow("NewPage flags before key")
            << encode(newPage(QStringLiteral("K")))
            << QByteArray::fromHex(
                       "00000001 00000003 00000004 3FF0000000000000 00000002 00000002 004B");

    // The key is assigned before the flags, yet the flags come first on the wire. Zoom is an
    // eight-byte double, so 0.5 appears as 3FE0000000000000.
    PayloadNewTile tile;
    tile.pageIndex = 3;
    tile.rect = QRect(10, 20, 100, 50);
    tile.canvasSize = QSize(256, 128);
    tile.zoom = 0.5;
    tile.sharedMemKey = QStringLiteral("L1");
    tile.renderRequest = NoFlags;
    QTest::newRow("NewTile flags before key")
            << encode(tile)
            << QByteArray::fromHex("00000003 0000000A 00000014 0000006D 00000045 00000100 00000080"
                                   "3FE0000000000000 00000000 00000004 004C 0031");

    QTest::newRow("PageSize") << encode(PayloadPageSize {7, QSize(100, 200)})
                              << QByteArray::fromHex("00000007 00000064 000000C8");
    QTest::newRow("PageName") << encode(PayloadPageName {1, QStringLiteral("B")})
                              << QByteArray::fromHex("00000001 00000002 0042");
    // The three numbers are plain 32-bit integers: 65 is 41 and 1281 is 501 in hexadecimal.
    QTest::newRow("KeyEvent") << encode(PayloadKeyEvent {1, 65, 1281})
                              << QByteArray::fromHex("00000001 00000041 00000501");
    // The type shrinks to one byte while the six numbers after it keep four each, so the record is
    // 25 bytes long. The page index of -1 goes out as FFFFFFFF.
    QTest::newRow("MouseEvent: type is one byte")
            << encode(PayloadMouseEvent {LOK_MOUSEEVENT_MOUSEMOVE, 10, 20, 1, 1, 0, -1})
            << QByteArray::fromHex("02 0000000A 00000014 00000001 00000001 00000000 FFFFFFFF");
    QTest::newRow("SelectEvent: type is one byte")
            << encode(PayloadSelectEvent {LOK_SETTEXTSELECTION_END, 300, 400})
            << QByteArray::fromHex("01 0000012C 00000190");
    // The callback payload is a QByteArray: a length in bytes, then the bytes as they are, with no
    // widening to UTF-16.
    QTest::newRow("CallbackEvent: type is one byte")
            << encode(PayloadCallbackEvent {LOK_COMMAND_BLOCKED, QByteArray("ok")})
            << QByteArray::fromHex("35 00000002 6F6B");
    // 0x1FF needs nine bits, and the writer keeps the lower eight, FF. The null byte array after
    // it is marked like a null string, with the length FFFFFFFF.
    QTest::newRow("CallbackEvent: low byte of the type")
            << encode(PayloadCallbackEvent {0x1FF, QByteArray()})
            << QByteArray::fromHex("FF FFFFFFFF");
    // Command and arguments are byte arrays, so the nine characters of the command take nine
    // bytes; the flag closes the record as a single byte.
    QTest::newRow("UnoEvent") << encode(PayloadUnoEvent {".uno:Bold", "{}", false})
                              << QByteArray::fromHex(
                                         "00000009 2E756E6F3A426F6C64 00000002 7B7D 00");
    // Three strings in a row, each with its own length. The null filter options keep their place
    // as FFFFFFFF instead of being left out.
    QTest::newRow("SaveAs") << encode(PayloadSaveAs {"a", "pdf", QString()})
                            << QByteArray::fromHex(
                                       "00000002 0061 00000006 0070 0064 0066 FFFFFFFF");
    QTest::newRow("SaveAsStatus") << encode(PayloadSaveAsStatus {"a", "b", true})
                                  << QByteArray::fromHex("00000002 0061 00000002 0062 01");
    QTest::newRow("PasswordRequest to modify")
            << encode(Message(PasswordRequest, int(PasswordToModify)))
            << QByteArray::fromHex("4F6666696365 20 00000004 00000001");
    // No password is the null string; the empty one is a password.
    QTest::newRow("PasswordReply none") << encode(Message(PasswordReply, QString()))
                                        << QByteArray::fromHex("4F6666696365 21 00000004 FFFFFFFF");
    // The mime type is a QString and the data a byte array, so one letter and two bytes add up to
    // 4 + 2 + 4 + 2 = 12 bytes, or 0C.
    QTest::newRow("Paste") << encode(Message(Paste, PayloadPaste {"t", QByteArray("ab")}))
                           << QByteArray::fromHex(
                                      "4F6666696365 22 0000000C 00000002 0074 00000002 6162");
    // The counterpart of the row without a password: the length is 0 instead of FFFFFFFF, and the
    // payload is four bytes long in both.
    QTest::newRow("PasswordReply empty")
            << encode(Message(PasswordReply, QString(QLatin1String(""))))
            << QByteArray::fromHex("4F6666696365 21 00000004 00000000");
}

void TestLoEvent::encodings()
{
    QFETCH(QByteArray, actual);
    QFETCH(QByteArray, expected);
    // Compared as spaced hex digits, so a failure prints readable bytes that can be set against
    // the table.
    QCOMPARE(actual.toHex(' '), expected.toHex(' '));
}

// Sends one sample of each record type through roundTrip. The numbers within a record mostly
// differ from each other, so a reader that takes fields in another order than the writer fails
// here.
void TestLoEvent::roundTrips()
{
    const PayloadPageSize size = roundTrip(PageSize, PayloadPageSize {4, QSize(11, 12)});
    QCOMPARE(size.pageIndex, 4);
    QCOMPARE(size.size, QSize(11, 12));

    const PayloadPageName name = roundTrip(PageName, PayloadPageName {5, QStringLiteral("Beta")});
    QCOMPARE(name.pageIndex, 5);
    QCOMPARE(name.name, QStringLiteral("Beta"));

    const PayloadNewPage page = roundTrip(NewPage, newPage(QStringLiteral("LOK_1")));
    QCOMPARE(page.pageIndex, 1);
    QCOMPARE(page.size, QSize(3, 4));
    QCOMPARE(page.zoom, qreal(1.0));
    QCOMPARE(page.sharedMemKey, QStringLiteral("LOK_1"));
    QCOMPARE(page.renderRequest, Cached);

    // The rectangle starts left of zero and the zoom has a fraction, which checks signs and the
    // full double along with the field order.
    PayloadNewTile tileSent;
    tileSent.pageIndex = 2;
    tileSent.rect = QRect(-5, 7, 30, 40);
    tileSent.canvasSize = QSize(64, 32);
    tileSent.zoom = 1.25;
    tileSent.sharedMemKey = QStringLiteral("LOK_2");
    tileSent.renderRequest = Visible | Cached;
    const PayloadNewTile tile = roundTrip(NewTile, tileSent);
    QCOMPARE(tile.pageIndex, 2);
    QCOMPARE(tile.rect, QRect(-5, 7, 30, 40));
    QCOMPARE(tile.canvasSize, QSize(64, 32));
    QCOMPARE(tile.zoom, qreal(1.25));
    QCOMPARE(tile.sharedMemKey, QStringLiteral("LOK_2"));
    QCOMPARE(tile.renderRequest, Visible | Cached);

    // Clears the flags that makeTile sets, so that a value of zero is seen to travel as well.
    PayloadMakeTile requestSent = makeTile();
    requestSent.renderRequest = NoFlags;
    const PayloadMakeTile request = roundTrip(MakeTile, requestSent);
    QCOMPARE(request.pageIndex, 2);
    QCOMPARE(request.rect, QRect(10, 20, 100, 50));
    QCOMPARE(request.canvasSize, QSize(256, 128));
    QCOMPARE(request.zoom, qreal(1.0));
    QCOMPARE(request.renderRequest, NoFlags);

    // The character code 0x20AC does not fit into one byte and the key code is negative, so both
    // must travel as full signed integers.
    const PayloadKeyEvent key = roundTrip(PostKeyEvent, PayloadKeyEvent {1, 0x20AC, -3});
    QCOMPARE(key.type, 1);
    QCOMPARE(key.charCode, 0x20AC);
    QCOMPARE(key.keyCode, -3);

    const PayloadMouseEvent mouse = roundTrip(
            PostMouseEvent, PayloadMouseEvent {LOK_MOUSEEVENT_MOUSEBUTTONUP, 1, 2, 3, 4, 5, 6});
    QCOMPARE(mouse.type, int(LOK_MOUSEEVENT_MOUSEBUTTONUP));
    QCOMPARE(mouse.x, 1);
    QCOMPARE(mouse.y, 2);
    QCOMPARE(mouse.count, 3);
    QCOMPARE(mouse.buttons, 4);
    QCOMPARE(mouse.modifier, 5);
    QCOMPARE(mouse.pageIndex, 6);

    const PayloadSelectEvent select = roundTrip(
            PostSelectEvent, PayloadSelectEvent {LOK_SETTEXTSELECTION_RESET, -7, 8});
    QCOMPARE(select.type, int(LOK_SETTEXTSELECTION_RESET));
    QCOMPARE(select.x, -7);
    QCOMPARE(select.y, 8);

    // The length of 6 is given explicitly because the text holds a zero byte before the x; a
    // conversion through a C string would cut it to four characters.
    const PayloadCallbackEvent callback = roundTrip(
            CallbakEvent,
            PayloadCallbackEvent {LOK_CALLBACK_SC_FOLLOW_JUMP, QByteArray("1, 2\0x", 6)});
    QCOMPARE(callback.type, int(LOK_CALLBACK_SC_FOLLOW_JUMP));
    QCOMPARE(callback.payload, QByteArray("1, 2\0x", 6));

    const PayloadUnoEvent uno = roundTrip(CallbakUnoCommand,
                                          PayloadUnoEvent {".uno:Save", "{\"a\":1}", false});
    QCOMPARE(uno.command, QByteArray(".uno:Save"));
    QCOMPARE(uno.arguments, QByteArray("{\"a\":1}"));
    QCOMPARE(uno.notifyWhenFinished, false);

    // The path holds a letter outside ASCII, which must come back unchanged.
    const PayloadSaveAs saveAs = roundTrip(SaveAs,
                                           PayloadSaveAs {QStringLiteral("/tmp/ä.pdf"),
                                                          QStringLiteral("pdf"),
                                                          QStringLiteral("x")});
    QCOMPARE(saveAs.path, QStringLiteral("/tmp/ä.pdf"));
    QCOMPARE(saveAs.format, QStringLiteral("pdf"));
    QCOMPARE(saveAs.filterOptions, QStringLiteral("x"));

    const PayloadSaveAsStatus status = roundTrip(
            SaveAsStatus, PayloadSaveAsStatus {QStringLiteral("/p"), QStringLiteral("odt"), true});
    QCOMPARE(status.path, QStringLiteral("/p"));
    QCOMPARE(status.format, QStringLiteral("odt"));
    QCOMPARE(status.status, true);
}

// The sizes a caller may have left in the header are all wrong for the 10-byte payload, so the
// writer has to measure the payload itself.
void TestLoEvent::headerSizeFollowsPayload_data()
{
    QTest::addColumn<int>("claimed");
    QTest::newRow("too large") << 99;
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -4;
}

void TestLoEvent::headerSizeFollowsPayload()
{
    QFETCH(int, claimed);
    Message message(Debug, QStringLiteral("abc"));
    message.header.sizePayload = claimed;

    const QByteArray wire = encode(message);
    // The 11 bytes of header are followed by 4 bytes of string length and 6 bytes for the three
    // letters, whatever size was claimed.
    QCOMPARE(wire.size(), 11 + 10);
    // The size field starts at offset 7, after six bytes of signature and one of type, and holds
    // the measured 10.
    QCOMPARE(wire.mid(7, 4).toHex(), QByteArray("0000000a"));
    QCOMPARE(wire.mid(11), message.payload);
}

void TestLoEvent::shortPayloadReadsAsZero()
{
    // Each destination starts out non-zero, so a field the reader skips would show.
    PayloadMakePage filled = makeTile();
    filled.pageIndex = 9;
    // Four bytes are just the page index, 2, which replaces the 9 in the destination. The fields
    // after it have no bytes left and must be set to zero rather than keep what makeTile put
    // there.
    const PayloadMakePage page = decode(encode(makeTile()).left(4), filled);
    QCOMPARE(page.pageIndex, 2);
    // Four zero corners make a rectangle of one by one pixel. This is not the same as QRect(),
    // whose right and bottom are -1, so the expectation is spelled out with points.
    QCOMPARE(page.rect, QRect(QPoint(0, 0), QPoint(0, 0)));
    QCOMPARE(page.canvasSize, QSize(0, 0));
    QCOMPARE(page.zoom, qreal(0));
    QCOMPARE(page.renderRequest, NoFlags);

    // 13 bytes hold the length of the command and its nine characters. Arguments and flag are cut
    // off, and neither may keep the y and true of the destination.
    const PayloadUnoEvent uno = decode(
            encode(PayloadUnoEvent {".uno:Bold", "{}", true}).left(13),
            PayloadUnoEvent {"x", "y", true});
    QCOMPARE(uno.command, QByteArray(".uno:Bold"));
    QVERIFY(uno.arguments.isEmpty());
    QCOMPARE(uno.notifyWhenFinished, false);

    // With no bytes whatever, the strings must come out empty and the flag false.
    const PayloadSaveAsStatus status = decode(
            QByteArray(), PayloadSaveAsStatus {QStringLiteral("p"), QStringLiteral("f"), true});
    QVERIFY(status.path.isEmpty());
    QVERIFY(status.format.isEmpty());
    QCOMPARE(status.status, false);

    // 20 bytes cover the page index and the four corners of the rectangle, so canvas size, zoom,
    // flags and key are missing. The lambda is called on the spot to build a destination whose
    // zoom and key are already set.
    const PayloadNewTile tile = decode(encode(PayloadNewTile()).left(20), []() {
        PayloadNewTile t;
        t.zoom = 3;
        t.sharedMemKey = QStringLiteral("k");
        return t;
    }());
    QCOMPARE(tile.zoom, qreal(0));
    QVERIFY(tile.sharedMemKey.isEmpty());
}

// A type byte above 0x7F is widened differently by the records: 0x80 becomes 128 in mouse and
// select events but -128 in callback events, which treat it as signed.
void TestLoEvent::typeByteWidening_data()
{
    QTest::addColumn<int>("record");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("type");

    // 24 zero bytes are enough for the six integers of a mouse event, the longest record here. A
    // callback event reads the first four of them as the length of an empty payload.
    const QByteArray ints = QByteArray(24, '\0');
    QTest::newRow("mouse 0x80") << int(PostMouseEvent) << QByteArray("\x80") + ints << 128;
    QTest::newRow("mouse 0xFF") << int(PostMouseEvent) << QByteArray("\xFF") + ints << 255;
    QTest::newRow("select 0x80") << int(PostSelectEvent) << QByteArray("\x80") + ints << 128;
    QTest::newRow("callback 0x80") << int(CallbakEvent) << QByteArray("\x80") + ints << -128;
    QTest::newRow("callback 0x7F") << int(CallbakEvent) << QByteArray("\x7F") + ints << 127;
}

void TestLoEvent::typeByteWidening()
{
    QFETCH(int, record);
    QFETCH(QByteArray, bytes);
    QFETCH(int, type);

    // The row names the record by its command type, because the type to decode into has to be
    // chosen at compile time.
    switch (record) {
    case PostMouseEvent:
        QCOMPARE(decode<PayloadMouseEvent>(bytes).type, type);
        break;
    case PostSelectEvent:
        QCOMPARE(decode<PayloadSelectEvent>(bytes).type, type);
        break;
    default:
        QCOMPARE(decode<PayloadCallbackEvent>(bytes).type, type);
        break;
    }
}

void TestLoEvent::messageReaderConsumes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<qint64>("consumed");

    // Appended to several rows, so that a reader taking too many bytes would run into a real
    // message instead of the end of the data.
    const QByteArray next = encode(Message(OfficeReady, true));
    // FFFFFFFD is -3. The payload comes out empty and the stream stops right after the 11 bytes of
    // header, leaving the following bytes unread.
    QTest::newRow("negative size") << QByteArray::fromHex("4F6666696365 0D FFFFFFFD 414243") + next
                                   << int(Debug) << QByteArray() << qint64(11);
    // Header and a four-byte integer make 15 bytes, where the next message begins.
    QTest::newRow("followed by another message") << encode(Message(Error, 4)) + next << int(Error)
                                                 << QByteArray::fromHex("00000004") << qint64(15);
    // The signature is not checked by the reader: the type, the size of 1 and the single payload
    // byte are taken as usual, 11 + 1 = 12 bytes.
    QTest::newRow("foreign signature, read as it is")
            << QByteArray::fromHex("58585858585800 00000001 FF") + next << int(UnknownCommand)
            << QByteArray("\xFF") << qint64(12);
    // Four bytes are announced and two arrive. The payload keeps these two, and 11 + 2 = 13 bytes
    // are consumed.
    QTest::newRow("payload cut short") << QByteArray::fromHex("4F6666696365 04 00000004 0000")
                                       << int(LoadProgress) << QByteArray(2, '\0') << qint64(13);
    // The announced size is close to 2 GiB, yet only the three bytes present may end up in the
    // payload.
    QTest::newRow("size far past the end") << QByteArray::fromHex("4F6666696365 0D 7FFFFFFF 414243")
                                           << int(Debug) << QByteArray("ABC") << qint64(14);
    // Longer than the steps the reader grows the payload by.
    const QByteArray large = QByteArray(3 * 1024 * 1024 + 5, 'x') + QByteArray("end");
    // The payload of the message is the encoded array, with its own four bytes of length in front,
    // so both the expected bytes and the position are taken from encode(large).
    QTest::newRow("payload of several megabytes")
            << encode(Message(Debug, large)) + next << int(Debug) << encode(large)
            << qint64(11 + encode(large).size());
}

void TestLoEvent::messageReaderConsumes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, type);
    QFETCH(QByteArray, payload);
    QFETCH(qint64, consumed);

    // The data goes through a buffer because its position tells how many bytes the reader has
    // taken.
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QDataStream stream(&buffer);
    // Starts with content, so a reader that appends to the old payload or leaves it in place is
    // noticed.
    Message message(Debug, QStringLiteral("stale"));
    stream >> message;

    QCOMPARE(int(message.header.commandType), type);
    QCOMPARE(message.payload, payload);
    QCOMPARE(buffer.pos(), consumed);
}

// The count in front of the rectangles may claim more than follows. The reader has to go by the
// data and return each rectangle that is complete.
void TestLoEvent::rectangleLists_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QRect>>("rectangles");

    const QRect first(10, 20, 100, 50);
    const QRect second(-5, 0, 1, 1);
    const QByteArray both = encode(first) + encode(second);
    QTest::newRow("as written") << encode(QList<QRect> {first, second})
                                << QList<QRect> {first, second};
    QTest::newRow("none") << QByteArray::fromHex("00000000") << QList<QRect>();
    QTest::newRow("count 0x7FFFFFFF, nothing after")
            << QByteArray::fromHex("7FFFFFFF") << QList<QRect>();
    QTest::newRow("count 0x7FFFFFFF, one rectangle")
            << QByteArray::fromHex("7FFFFFFF") + encode(first) << QList<QRect> {first};
    QTest::newRow("count 0xFFFFFFFF, two rectangles")
            << QByteArray::fromHex("FFFFFFFF") + both << QList<QRect> {first, second};
    // Of the announced three rectangles two are whole; the third has 8 of its 16 bytes and is
    // dropped.
    QTest::newRow("third rectangle cut short") << QByteArray::fromHex("00000003") + both
                    + QByteArray(8, '\1') << QList<QRect> {first, second};
    QTest::newRow("bytes after the count ignored")
            << QByteArray::fromHex("00000001") + both << QList<QRect> {first};
    // Two bytes cannot hold the four-byte count, so the list must come out empty.
    QTest::newRow("no count") << QByteArray::fromHex("0000") << QList<QRect>();
}

// Qt's own list reader reserves the announced count before reading and goes down on 0x7FFFFFFF.
void TestLoEvent::rectangleLists()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QRect>, rectangles);

    QDataStream stream(bytes);
    // Starts with a rectangle that occurs in no row, so the reader has to clear the list before it
    // fills it.
    QList<QRect> read {QRect(1, 1, 1, 1)};
    readRectangles(stream, read);
    QCOMPARE(read, rectangles);
}

void TestLoEvent::flagOperators()
{
    // Visible and Cached are separate bits: together they make 3, and their intersection below is
    // NoFlags.
    QCOMPARE(int(Visible | Cached), 3);
    QCOMPARE((Visible | Cached) & Cached, Cached);
    QCOMPARE(Visible & Cached, NoFlags);
}

// Each row holds two spellings of one value: text is what the debug operator prints, enumerator
// what typeName returns. They differ on purpose in the table, as in 12 with NewTail and NewTile,
// or 24 with Type(24) and PostKeyEvent, and a change to one must not alter the other.
void TestLoEvent::commandTypeNames_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("enumerator");

    QTest::newRow("0") << 0 << "UnknownCommand" << "UnknownCommand";
    QTest::newRow("1") << 1 << "OfficeReady" << "OfficeReady";
    QTest::newRow("3 has no name") << 3 << "Type(3)" << "ProcessingStatus";
    QTest::newRow("11") << 11 << "NewPage" << "NewPage";
    QTest::newRow("12") << 12 << "NewTail" << "NewTile";
    QTest::newRow("14 has no name") << 14 << "Type(14)" << "CallbakEvent";
    QTest::newRow("18") << 18 << "MakePage" << "MakePage";
    QTest::newRow("19") << 19 << "MakeTail" << "MakeTile";
    QTest::newRow("22") << 22 << "RemoveSharedMem" << "RemoveSharedMem";
    QTest::newRow("23") << 23 << "UnoCommand" << "PostUnoCommand";
    QTest::newRow("24 has no name") << 24 << "Type(24)" << "PostKeyEvent";
    QTest::newRow("28") << 28 << "SetPart" << "SetPart";
    QTest::newRow("30 has no name") << 30 << "Type(30)" << "GetUnoCommandValues";
    QTest::newRow("31 has no name") << 31 << "Type(31)" << "LoadDocument";
    QTest::newRow("32 has no name") << 32 << "Type(32)" << "PasswordRequest";
    QTest::newRow("33 has no name") << 33 << "Type(33)" << "PasswordReply";
    QTest::newRow("34 has no name") << 34 << "Type(34)" << "Paste";
    QTest::newRow("past the last") << 35 << "Type(35)" << "Type(35)";
    QTest::newRow("byte 0x80, a signed char") << -128 << "Type(-128)" << "Type(-128)";
}

void TestLoEvent::commandTypeNames()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(QString, enumerator);
    QCOMPARE(debugText([type](QDebug debug) { debug << CommandType(type); }), text);
    QCOMPARE(typeName(CommandType(type)), enumerator);
}

void TestLoEvent::messageDebugText()
{
    Message message(NewTile, PayloadNewTile());
    // The printed size is the header's field, set by hand here, and not the length of the encoded
    // record. The double blanks in the expected text are part of the format.
    message.header.sizePayload = 7;
    QCOMPARE(debugText([&message](QDebug debug) { debug << message; }),
             QStringLiteral("Signature:  \"Office\" Command type:  NewTail Size payload: 7"));
}

void TestLoEvent::debugStateIsRestored()
{
    // The formatters switch to spaced, unquoted output; the caller's settings must come back.
    QCOMPARE(debugText([](QDebug debug) {
                 // The formatter leaves one blank after its own text. After that the caller's
                 // settings apply again: no blank behind the bar, and quotes around the string.
                 debug.nospace() << CommandType(24) << "|" << QStringLiteral("q");
             }),
             QStringLiteral("Type(24) |\"q\""));
    QCOMPARE(debugText([](QDebug debug) {
                 debug.nospace() << LibreOfficeKitCallbackType(54) << "|" << QStringLiteral("q");
             }),
             QStringLiteral("LOK_CALLBACK_SC_FOLLOW_JUMP |\"q\""));
}

// Values the function has no name for come back as a number in brackets, negative ones included,
// so an unexpected callback can still be told apart in a log.
void TestLoEvent::callbackTypeNames_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");

    QTest::newRow("first") << 0 << "LOK_CALLBACK_INVALIDATE_TILES";
    QTest::newRow("status value") << 10 << "LOK_CALLBACK_STATUS_INDICATOR_SET_VALUE";
    QTest::newRow("53") << 53 << "LOK_COMMAND_BLOCKED";
    QTest::newRow("54") << 54 << "LOK_CALLBACK_SC_FOLLOW_JUMP";
    QTest::newRow("55") << 55 << "LOK_CALLBACK_CONTENT_CONTROL";
    QTest::newRow("56, the last the kit names") << 56 << "LOK_CALLBACK_PRINT_RANGES";
    QTest::newRow("57, the first it does not") << 57 << "LOK_CALLBACK(57)";
    QTest::newRow("63, the last the enumeration holds") << 63 << "LOK_CALLBACK(63)";
    QTest::newRow("200") << 200 << "LOK_CALLBACK(200)";
    QTest::newRow("-1") << -1 << "LOK_CALLBACK(-1)";
    QTest::newRow("-128, a sign-extended type byte") << -128 << "LOK_CALLBACK(-128)";
    QTest::newRow("1000") << 1000 << "LOK_CALLBACK(1000)";
}

void TestLoEvent::callbackTypeNames()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    // The function takes a plain integer, so the rows outside the enumeration can be passed
    // without making an enumerator of them.
    QCOMPARE(callbackTypeName(type), text);
    // Only values the enumeration can hold may be made into one: 0 to 63 for 0 to 56.
    if (type >= 0 && type <= 63)
        QCOMPARE(debugText([type](QDebug debug) { debug << LibreOfficeKitCallbackType(type); }),
                 text);
}

void TestLoEvent::messageTravelsThroughQueuedCall()
{
    // Has to come before the queued call: Qt stores a copy of the argument until delivery and
    // needs the registered type to make it.
    const int id = registerMessageMetaType();
    QCOMPARE(QMetaType::type("LoEvent::Message"), id);

    m_received.clear();
    const Message sent(PageName, PayloadPageName {2, QStringLiteral("Gamma")});
    QVERIFY(QMetaObject::invokeMethod(this, "receive", Qt::QueuedConnection,
                                      Q_ARG(LoEvent::Message, sent)));
    // The queued call runs when control returns to the event loop. QTRY_COMPARE processes events
    // while it waits, which lets receive fill the list.
    QTRY_COMPARE(m_received.size(), 1);
    QCOMPARE(m_received.first().header.commandType, PageName);
    QCOMPARE(m_received.first().payload, sent.payload);
}

// The debug text may tell whether there is a password but not what it is: a set and an empty
// password both read withheld, and only the null string reads none.
void TestLoEvent::passwordsAreNotShown_data()
{
    QTest::addColumn<Message>("message");
    QTest::addColumn<QString>("text");
    QTest::newRow("to open") << Message(PasswordRequest, int(PasswordToOpen))
                             << "PasswordRequest to open";
    QTest::newRow("to modify") << Message(PasswordRequest, int(PasswordToModify))
                               << "PasswordRequest to modify";
    QTest::newRow("a password") << Message(PasswordReply, QStringLiteral("s3cret"))
                                << "PasswordReply withheld";
    QTest::newRow("the empty password")
            << Message(PasswordReply, QString(QLatin1String(""))) << "PasswordReply withheld";
    QTest::newRow("none") << Message(PasswordReply, QString()) << "PasswordReply none";
    // What a user copied is as private: a paste shows its kind and size only.
    QTest::newRow("a paste")
            << Message(Paste, PayloadPaste {QStringLiteral("text/plain;charset=utf-8"), "s3cret"})
            << "Paste \"text/plain;charset=utf-8\" 6 bytes";
}

// Fetches a whole Message from the table and checks describe, which must hide the text without
// changing the payload it hides.
void TestLoEvent::passwordsAreNotShown()
{
    QFETCH(Message, message);
    QFETCH(QString, text);
    QCOMPARE(describe(message), text);
    // Showing it leaves the message's own bytes as they came.
    if (QByteArray(QTest::currentDataTag()) == "a password")
        QCOMPARE(decode<QString>(message), QStringLiteral("s3cret"));
}

void TestLoEvent::wipeOverwritesSharedCopies()
{
    // fromLatin1 allocates its own data, unlike QStringLiteral, so there is memory that can be
    // overwritten.
    QString secret = QString::fromLatin1("s3cret");
    const QString copy = secret;
    wipe(secret);
    QVERIFY(secret.isNull());
    // The copy shares its data with the secret. It reads as six zero characters, which shows that
    // wipe wrote into the shared memory instead of detaching first; a detached write would leave
    // the copy intact.
    QCOMPARE(copy, QString(6, QChar(0)));

    // This constructor copies the characters into allocated memory, so the byte array can be wiped
    // in place like the string.
    QByteArray bytes("s3cret", 6);
    const QByteArray bytesCopy = bytes;
    wipe(bytes);
    QVERIFY(bytes.isNull());
    QCOMPARE(bytesCopy, QByteArray(6, '\0'));

    // Literals are read-only memory and no secret: left alone, without a crash.
    QString literal = QStringLiteral("literal");
    wipe(literal);
    QVERIFY(literal.isNull());
}

// Creates a QCoreApplication without any GUI, which provides the event loop the queued call relies
// on.
QTEST_GUILESS_MAIN(TestLoEvent)
#include "tst_loevent.moc"
