// Every reader of the protocol module fed arbitrary bytes. The first input byte picks the
// record, the rest is its payload. Whatever a reader makes of the bytes must survive its own
// writer: writing the value, reading that back and writing it again gives the same bytes.

#include "fuzzsupport.h"
#include "loevent.h"

#include <QBuffer>
#include <QDebug>
#include <QList>
#include <QRect>
#include <QString>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

[[noreturn]] void fail(const char *what)
{
    FuzzSupport::fail("fuzz_loevent", what);
}

// Qt's list writer; the reader is the module's own.
struct Rectangles
{
    QList<QRect> list;
};

QDataStream &operator<<(QDataStream &stream, const Rectangles &rectangles)
{
    return stream << rectangles.list;
}

QDataStream &operator>>(QDataStream &stream, Rectangles &rectangles)
{
    return LoEvent::readRectangles(stream, rectangles.list);
}

using LoEvent::decode;
using LoEvent::encode;

template<typename T>
void readRecord(const QByteArray &payload)
{
    const QByteArray once = encode(decode<T>(payload));
    if (encode(decode<T>(once)) != once)
        fail("a record does not read back as it was written");
}

void readHeader(const QByteArray &bytes)
{
    const LoEvent::Header header = decode<LoEvent::Header>(bytes);
    // The header is read as it stands: its 11 bytes come out unchanged.
    if (bytes.size() >= int(LoEvent::HeaderSize)
        && encode(header) != bytes.left(int(LoEvent::HeaderSize)))
        fail("a header does not write back to its bytes");
}

void readMessage(const QByteArray &bytes)
{
    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    QDataStream stream(&device);
    LoEvent::Message message;
    stream >> message;

    const qint32 sizePayload = message.header.sizePayload;
    const qint64 announced = qMax<qint64>(0, sizePayload);
    if (message.payload.size() > announced)
        fail("a payload longer than its header says");
    const qint64 available = qMax<qint64>(0, bytes.size() - LoEvent::HeaderSize);
    if (bytes.size() >= int(LoEvent::HeaderSize)
        && message.payload.size() != qMin(announced, available))
        fail("a payload shorter than the bytes that back it");
    if (device.pos() != qMin<qint64>(bytes.size(), LoEvent::HeaderSize + announced))
        fail("the message reader consumed the wrong number of bytes");

    // The writer puts in the payload's real size; read back, it is the same message.
    const QByteArray once = encode(message);
    QDataStream again(once);
    LoEvent::Message reread;
    again >> reread;
    if (reread.payload != message.payload || encode(reread) != once || !again.atEnd())
        fail("a message does not read back as it was written");

    QString text;
    QDebug(&text) << message;
    text += LoEvent::describe(message);
}

void formatTypes(const QByteArray &bytes)
{
    // The callback type is a global enumeration, out of reach of argument-dependent lookup.
    using LoEvent::operator<<;
    QString text;
    for (char byte : bytes) {
        QDebug(&text) << LoEvent::CommandType(byte);
        text += LoEvent::typeName(LoEvent::CommandType(byte));
    }
    QDataStream stream(bytes);
    while (!stream.atEnd()) {
        qint32 value = 0;
        stream >> value;
        text += LoEvent::callbackTypeName(value);
        // Only values the kit's enumeration can hold (it ends at 56) may be made into one.
        if (value >= 0 && value <= 63)
            QDebug(&text) << LibreOfficeKitCallbackType(value);
    }
}

using Reader = std::function<void(const QByteArray &)>;

const Reader readers[] = {
        readHeader,
        readMessage,
        readRecord<LoEvent::RenderRequestFlags>,
        readRecord<LoEvent::PayloadPageSize>,
        readRecord<LoEvent::PayloadPageName>,
        readRecord<LoEvent::PayloadNewPage>,
        readRecord<LoEvent::PayloadNewTile>,
        readRecord<LoEvent::PayloadMakePage>,
        readRecord<LoEvent::PayloadKeyEvent>,
        readRecord<LoEvent::PayloadMouseEvent>,
        readRecord<LoEvent::PayloadSelectEvent>,
        readRecord<LoEvent::PayloadCallbackEvent>,
        readRecord<LoEvent::PayloadUnoEvent>,
        readRecord<LoEvent::PayloadSaveAs>,
        readRecord<LoEvent::PayloadSaveAsStatus>,
        readRecord<Rectangles>,
        readRecord<bool>,
        readRecord<qint32>,
        readRecord<QString>,
        formatTypes,
        readRecord<LoEvent::PayloadPaste>,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    constexpr size_t count = sizeof(readers) / sizeof(readers[0]);
    const QByteArray payload = QByteArray::fromRawData(reinterpret_cast<const char *>(data) + 1,
                                                       int(qMin<size_t>(size - 1, INT_MAX)));
    readers[data[0] % count](payload);
    return 0;
}
