/*
 * Turns the protocol's records into QDataStream bytes and back, and into text for logs. A record's
 * writer and reader form a pair that must handle the same fields in the same order and width,
 * since the stream carries no field names or tags. A message is a header followed by raw payload
 * bytes, which the record readers decode later. The log functions share one name table indexed by
 * command type, and describe() decodes a payload by that type before printing it. The wipe
 * functions clear secrets in place once they are no longer needed.
 */
#include "loevent.h"

#include <QDebugStateSaver>

#include <climits>
#include <cstring>
#include <functional>

namespace LoEvent {

namespace {

// lokCallbackTypeToString asserts on any value it has no case for, so only the kit's named
// range is handed to it. This is the last callback type of the kit headers built against.
constexpr int lastNamedCallbackType = LOK_CALLBACK_PRINT_RANGES;

// The one-byte type fields hold int-sized enumerations; the low byte is what travels.
void writeTypeByte(QDataStream &stream, int type)
{
    // Values above 127 wrap here, and the reader decides what they become: 200 travels as 0xC8 and
    // returns as 200 from readUnsignedTypeByte() but as -56 from readSignedTypeByte().
    stream << qint8(type);
}

int readUnsignedTypeByte(QDataStream &stream)
{
    quint8 type = 0;
    stream >> type;
    return type;
}

// Keeps the sign, so a type of -1, sent as 0xFF, comes back as -1 and not as 255.
int readSignedTypeByte(QDataStream &stream)
{
    qint8 type = 0;
    stream >> type;
    return type;
}

// qreal may be single precision; the wire always carries a double.
void writeZoom(QDataStream &stream, qreal zoom)
{
    stream << double(zoom);
}

qreal readZoom(QDataStream &stream)
{
    double zoom = 0;
    // Reads the eight bytes writeZoom() sent, then narrows them to whatever qreal is in this
    // build.
    stream >> zoom;
    return qreal(zoom);
}

// Every command type by its value: the enumerator's name, and the name the debug operator
// writes, which keeps the worker's historic log spelling and leaves some types unnamed (null).
struct TypeNames
{
    const char *enumerator;
    // Null sends the debug operator to the "Type(n)" form although the enumerator has a name.
    const char *log;
};

// A row's position is its command type's value, so a new type needs its row at exactly that index:
// NewTile is 12 and has the thirteenth row.
constexpr TypeNames typeNames[] = {
        {"UnknownCommand", "UnknownCommand"},
        {"OfficeReady", "OfficeReady"},
        {"LoadStatus", "LoadStatus"},
        {"ProcessingStatus", nullptr},
        {"LoadProgress", "LoadProgress"},
        {"DocumentType", "DocumentType"},
        {"PageRectangles", "PageRectangles"},
        {"PageCount", "PageCount"},
        {"PageSize", "PageSize"},
        {"PageName", "PageName"},
        {"Error", "Error"},
        {"NewPage", "NewPage"},
        {"NewTile", "NewTail"},
        {"Debug", "Debug"},
        {"CallbakEvent", nullptr},
        {"CallbakUnoCommand", nullptr},
        {"CallbackTextSelection", nullptr},
        {"SaveAsStatus", nullptr},
        {"MakePage", "MakePage"},
        {"MakeTile", "MakeTail"},
        {"ClearTasks", "ClearTasks"},
        {"StopRender", "StopRender"},
        {"RemoveSharedMem", "RemoveSharedMem"},
        {"PostUnoCommand", "UnoCommand"},
        {"PostKeyEvent", nullptr},
        {"PostMouseEvent", nullptr},
        {"PostSelectEvent", nullptr},
        {"GetTextSelection", nullptr},
        {"SetPart", "SetPart"},
        {"SaveAs", nullptr},
        {"GetUnoCommandValues", nullptr},
        {"LoadDocument", nullptr},
        {"PasswordRequest", nullptr},
        {"PasswordReply", nullptr},
        {"Paste", nullptr},
};
// Catches a missing or surplus row only. Two rows in swapped order still compile and would label
// each other's messages.
static_assert(sizeof(typeNames) / sizeof(typeNames[0]) == LastCommandType + 1,
              "one row per command type");

// A value without an enumerator has a row all null.
const TypeNames *namesOf(CommandType type)
{
    const int value = int(type);
    // Both bounds matter because the type may be any byte off the wire and the signedness of char
    // depends on the platform: 0xC8 becomes -56 on one and 200 on another, and each must miss the
    // table.
    if (value < 0 || value > LastCommandType || !typeNames[value].enumerator)
        return nullptr;
    return &typeNames[value];
}

// Writes zeros over the bytes, through the shared data itself: a detach would leave the
// original to be overwritten, or not, by whatever gets its memory next.
void wipeBytes(void *data, size_t size)
{
    // Volatile writes may not be optimised away, which could otherwise happen to stores into
    // memory that is released right afterwards.
    volatile auto *bytes = static_cast<volatile char *>(data);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = 0;
}

QString unnamedType(CommandType type)
{
    return QStringLiteral("Type(%1)").arg(int(type));
}

// A QDebug that writes into a string, without the space it leaves after the last item.
QString debugText(const std::function<void(QDebug &)> &write)
{
    QString text;
    {
        // The inner scope destroys the QDebug before the string it writes into is read.
        QDebug stream(&text);
        write(stream);
    }
    return text.trimmed();
}

} // namespace

Header::Header()
{
    // Copies exactly six bytes. The signature has no terminator, so it must not be used as a C
    // string.
    std::memcpy(signature, EVENT_ID, sizeof(signature));
}

int registerMessageMetaType()
{
    // Qt needs the type registered before a queued connection can copy a Message between threads.
    // Registering it again returns the same id.
    return qRegisterMetaType<Message>("LoEvent::Message");
}

QDataStream &operator<<(QDataStream &stream, const Header &header)
{
    // Raw writing adds no length prefix, which keeps the header at 6 + 1 + 4 = 11 bytes.
    stream.writeRawData(header.signature, sizeof(header.signature));
    stream << qint8(header.commandType);
    stream << qint32(header.sizePayload);
    return stream;
}

QDataStream &operator>>(QDataStream &stream, Header &header)
{
    stream.readRawData(header.signature, sizeof(header.signature));
    qint8 type = 0;
    stream >> type;
    // The byte is taken over without a range check, so a type this build does not know survives
    // and later shows as "Type(n)". If the stream has ended, type and size both read as 0.
    header.commandType = CommandType(type);
    qint32 size = 0;
    stream >> size;
    header.sizePayload = size;
    return stream;
}

QDataStream &operator<<(QDataStream &stream, const Message &message)
{
    // Works on a copy because the message is const. A header that says 5 over a payload of 300
    // bytes goes out saying 300.
    Header header = message.header;
    header.sizePayload = message.payload.size();
    stream << header;
    stream.writeRawData(message.payload.constData(), message.payload.size());
    return stream;
}

QDataStream &operator>>(QDataStream &stream, Message &message)
{
    stream >> message.header;
    // Only the local size is clamped; the header keeps the announced number. A caller can
    // therefore tell a truncated message by a payload shorter than header.sizePayload.
    const int size = qMax(0, int(message.header.sizePayload));
    // A Message object may be reused, so the bytes of its previous payload are dropped first.
    message.payload.resize(0);
    // The payload grows by steps as its bytes arrive, as Qt's own array reader does: a size
    // field that no bytes back must not cost its memory up front.
    constexpr int step = 1024 * 1024;
    int read = 0;
    while (read < size) {
        // For a size of 2,621,440 the blocks are 1,048,576, then 1,048,576, then 524,288 bytes.
        const int block = qMin(step, size - read);
        message.payload.resize(read + block);
        const int got = stream.readRawData(message.payload.data() + read, block);
        // readRawData() returns -1 on an error, which must not move the position backwards.
        read += qMax(0, got);
        if (got < block)
            break;
    }
    // A short stream must not leave stale or uninitialised bytes in the payload.
    message.payload.resize(read);
    return stream;
}

QDataStream &readRectangles(QDataStream &stream, QList<QRect> &rectangles)
{
    // Rectangles already in the caller's list are replaced, not added to.
    rectangles.clear();
    quint32 count = 0;
    stream >> count;
    // Qt's list reader reserves the announced count first, which brings a reader down on a
    // count near 2^31; here the room follows what the stream could still deliver.
    constexpr qint64 rectangleBytes = 16;
    if (QIODevice *device = stream.device()) {
        // With 40 bytes left, 40 / 16 gives room for two rectangles even if the count says a
        // million. This bounds the reservation only; append() still grows the list if the device
        // delivers more.
        const qint64 fit = qMax<qint64>(0, device->bytesAvailable()) / rectangleBytes;
        rectangles.reserve(int(qMin<qint64>(count, qMin<qint64>(fit, INT_MAX))));
    }
    for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        QRect rect;
        stream >> rect;
        // A rectangle cut off midway sets the stream's status and is left out: a count of 3 over
        // 40 bytes yields two rectangles.
        if (stream.status() != QDataStream::Ok)
            break;
        rectangles.append(rect);
    }
    return stream;
}

QDataStream &operator<<(QDataStream &stream, RenderRequestFlags flags)
{
    // The cast picks Qt's integer writer; without it the expression would call this same operator
    // again without end.
    return stream << qint32(flags);
}

QDataStream &operator>>(QDataStream &stream, RenderRequestFlags &flags)
{
    qint32 value = 0;
    stream >> value;
    // Bits without an enumerator are kept as they came, so flags should be tested with operator&
    // and not compared for equality.
    flags = RenderRequestFlags(value);
    return stream;
}

QDataStream &operator<<(QDataStream &stream, const PayloadPageSize &payload)
{
    // Index and size take 4 + 8 = 12 bytes.
    return stream << qint32(payload.pageIndex) << payload.size;
}

QDataStream &operator>>(QDataStream &stream, PayloadPageSize &payload)
{
    return stream >> payload.pageIndex >> payload.size;
}

QDataStream &operator<<(QDataStream &stream, const PayloadPageName &payload)
{
    // Qt writes the string with its own byte length, so the reader knows where it ends without
    // help from the header.
    return stream << qint32(payload.pageIndex) << payload.name;
}

QDataStream &operator>>(QDataStream &stream, PayloadPageName &payload)
{
    return stream >> payload.pageIndex >> payload.name;
}

QDataStream &operator<<(QDataStream &stream, const PayloadNewPage &payload)
{
    // The order here differs from the struct's declaration order, so the reader below must follow
    // this function and not the struct.
    stream << qint32(payload.pageIndex) << payload.size;
    writeZoom(stream, payload.zoom);
    return stream << payload.renderRequest << payload.sharedMemKey;
}

QDataStream &operator>>(QDataStream &stream, PayloadNewPage &payload)
{
    stream >> payload.pageIndex >> payload.size;
    payload.zoom = readZoom(stream);
    return stream >> payload.renderRequest >> payload.sharedMemKey;
}

QDataStream &operator<<(QDataStream &stream, const PayloadNewTile &payload)
{
    // The fixed fields take 4 + 16 + 8 + 8 + 4 = 40 bytes, and the key with its length prefix
    // follows.
    stream << qint32(payload.pageIndex) << payload.rect << payload.canvasSize;
    writeZoom(stream, payload.zoom);
    return stream << payload.renderRequest << payload.sharedMemKey;
}

QDataStream &operator>>(QDataStream &stream, PayloadNewTile &payload)
{
    stream >> payload.pageIndex >> payload.rect >> payload.canvasSize;
    payload.zoom = readZoom(stream);
    return stream >> payload.renderRequest >> payload.sharedMemKey;
}

QDataStream &operator<<(QDataStream &stream, const PayloadMakePage &payload)
{
    // Same leading layout as PayloadNewTile, but ending after the flags, so a request is always 40
    // payload bytes.
    stream << qint32(payload.pageIndex) << payload.rect << payload.canvasSize;
    writeZoom(stream, payload.zoom);
    return stream << payload.renderRequest;
}

QDataStream &operator>>(QDataStream &stream, PayloadMakePage &payload)
{
    stream >> payload.pageIndex >> payload.rect >> payload.canvasSize;
    payload.zoom = readZoom(stream);
    return stream >> payload.renderRequest;
}

QDataStream &operator<<(QDataStream &stream, const PayloadKeyEvent &payload)
{
    return stream << qint32(payload.type) << qint32(payload.charCode) << qint32(payload.keyCode);
}

QDataStream &operator>>(QDataStream &stream, PayloadKeyEvent &payload)
{
    return stream >> payload.type >> payload.charCode >> payload.keyCode;
}

QDataStream &operator<<(QDataStream &stream, const PayloadMouseEvent &payload)
{
    // The type is one byte and the six fields after it four each, 25 bytes in all. Widening the
    // type would shift every later field for the reader.
    writeTypeByte(stream, payload.type);
    return stream << qint32(payload.x) << qint32(payload.y) << qint32(payload.count)
                  << qint32(payload.buttons) << qint32(payload.modifier)
                  << qint32(payload.pageIndex);
}

QDataStream &operator>>(QDataStream &stream, PayloadMouseEvent &payload)
{
    payload.type = readUnsignedTypeByte(stream);
    return stream >> payload.x >> payload.y >> payload.count >> payload.buttons >> payload.modifier
            >> payload.pageIndex;
}

QDataStream &operator<<(QDataStream &stream, const PayloadSelectEvent &payload)
{
    writeTypeByte(stream, payload.type);
    return stream << qint32(payload.x) << qint32(payload.y);
}

QDataStream &operator>>(QDataStream &stream, PayloadSelectEvent &payload)
{
    // Must match the single byte the writer sends before the two coordinates.
    payload.type = readUnsignedTypeByte(stream);
    return stream >> payload.x >> payload.y;
}

QDataStream &operator<<(QDataStream &stream, const PayloadCallbackEvent &payload)
{
    writeTypeByte(stream, payload.type);
    return stream << payload.payload;
}

QDataStream &operator>>(QDataStream &stream, PayloadCallbackEvent &payload)
{
    // Callback types are read signed, unlike the mouse and selection types, so a type sent as 200
    // arrives as -56 and is named "LOK_CALLBACK(-56)".
    payload.type = readSignedTypeByte(stream);
    return stream >> payload.payload;
}

QDataStream &operator<<(QDataStream &stream, const PayloadUnoEvent &payload)
{
    // Both byte arrays carry their own length, so the arguments may hold any bytes, and the flag
    // takes one byte at the end.
    return stream << payload.command << payload.arguments << payload.notifyWhenFinished;
}

QDataStream &operator>>(QDataStream &stream, PayloadUnoEvent &payload)
{
    return stream >> payload.command >> payload.arguments >> payload.notifyWhenFinished;
}

QDataStream &operator<<(QDataStream &stream, const PayloadSaveAs &payload)
{
    return stream << payload.path << payload.format << payload.filterOptions;
}

QDataStream &operator>>(QDataStream &stream, PayloadSaveAs &payload)
{
    return stream >> payload.path >> payload.format >> payload.filterOptions;
}

QDataStream &operator<<(QDataStream &stream, const PayloadSaveAsStatus &payload)
{
    // The last field is the bool outcome, where PayloadSaveAs has a string; the two records are
    // not interchangeable.
    return stream << payload.path << payload.format << payload.status;
}

QDataStream &operator>>(QDataStream &stream, PayloadSaveAsStatus &payload)
{
    return stream >> payload.path >> payload.format >> payload.status;
}

QDataStream &operator<<(QDataStream &stream, const PayloadPaste &payload)
{
    // The data is length-prefixed, so zero bytes inside it survive the trip.
    return stream << payload.mimeType << payload.data;
}

QDataStream &operator>>(QDataStream &stream, PayloadPaste &payload)
{
    return stream >> payload.mimeType >> payload.data;
}

QDebug operator<<(QDebug debug, CommandType type)
{
    // Restores the caller's spacing and quoting settings on return, so the changes below do not
    // leak into the rest of its log line.
    QDebugStateSaver saver(debug);
    debug.setAutoInsertSpaces(true);
    const TypeNames *names = namesOf(type);
    // A type can be known and still have no log name: ProcessingStatus is written as "Type(3)"
    // here, while typeName() gives "ProcessingStatus".
    if (names && names->log)
        debug << names->log;
    else
        debug.noquote() << unnamedType(type);
    return debug;
}

QDebug operator<<(QDebug debug, const Message &message)
{
    QDebugStateSaver saver(debug);
    debug.setAutoInsertSpaces(true);
    // The length is passed explicitly because the signature has no terminating zero. The size
    // printed is the header's claim, not payload.size().
    debug << "Signature: " << QByteArray(message.header.signature, sizeof(message.header.signature))
          << "Command type: " << message.header.commandType
          << "Size payload:" << message.header.sizePayload;
    return debug;
}

QDebug operator<<(QDebug debug, LibreOfficeKitCallbackType type)
{
    QDebugStateSaver saver(debug);
    debug.setAutoInsertSpaces(true);
    debug.noquote() << callbackTypeName(int(type));
    return debug;
}

QString callbackTypeName(int type)
{
    // Both limits keep values away from the kit's function that it has no case for; negative ones
    // do occur, since callback types are read back signed.
    if (type >= 0 && type <= lastNamedCallbackType)
        return QString::fromLatin1(lokCallbackTypeToString(type));
    return QStringLiteral("LOK_CALLBACK(%1)").arg(type);
}

QString typeName(CommandType type)
{
    const TypeNames *names = namesOf(type);
    return names ? QString::fromLatin1(names->enumerator) : unnamedType(type);
}

void wipe(QString &secret)
{
    // Literals live in read-only memory and hold no secret of a user.
    if (!secret.isEmpty() && !secret.data_ptr()->ref.isStatic())
        wipeBytes(const_cast<QChar *>(secret.constData()), size_t(secret.size()) * sizeof(QChar));
    // Lets go of the shared data after the zeros are written. Other copies keep their length but
    // now hold zeros.
    secret = QString();
}

void wipe(QByteArray &secret)
{
    // constData() reaches the shared bytes without detaching; data() would make a private copy,
    // and the zeros would land there.
    if (!secret.isEmpty() && !secret.data_ptr()->ref.isStatic())
        wipeBytes(const_cast<char *>(secret.constData()), size_t(secret.size()));
    secret = QByteArray();
}

QString describe(const Message &message)
{
    const QString name = typeName(message.header.commandType);
    // The lambda may hold the message by reference because debugText() runs it before returning.
    const QString rest = debugText([&message](QDebug &d) {
        switch (message.header.commandType) {
        case OfficeReady:
        case LoadStatus:
        case ProcessingStatus:
            d << decode<bool>(message);
            break;
        case LoadProgress:
        case DocumentType:
        case PageCount:
        case Error:
        case SetPart:
            d << decode<int>(message);
            break;
        case Debug:
        case CallbackTextSelection:
        case RemoveSharedMem:
        case GetTextSelection:
        case LoadDocument:
            d << decode<QString>(message);
            break;
        case PageRectangles:
            // Without nospace() the list's items would be spread out with extra blanks.
            d.nospace() << decode<QList<QRect>>(message);
            break;
        case PageSize: {
            const auto p = decode<PayloadPageSize>(message);
            d << p.pageIndex << p.size;
            break;
        }
        case PageName: {
            const auto p = decode<PayloadPageName>(message);
            d << p.pageIndex << p.name;
            break;
        }
        case NewPage: {
            const auto p = decode<PayloadNewPage>(message);
            // Flags are printed as a number, so 3 stands for Visible and Cached together.
            d << "page" << p.pageIndex << p.size << "zoom" << double(p.zoom) << "flags"
              << int(p.renderRequest) << p.sharedMemKey;
            break;
        }
        case NewTile: {
            const auto p = decode<PayloadNewTile>(message);
            d << "page" << p.pageIndex << p.rect << p.canvasSize << "zoom" << double(p.zoom)
              << "flags" << int(p.renderRequest) << p.sharedMemKey;
            break;
        }
        case MakePage:
        case MakeTile:
        // A withdrawal carries the same record as the request it withdraws, so one decoder serves
        // all three types.
        case StopRender: {
            const auto p = decode<PayloadMakePage>(message);
            d << "page" << p.pageIndex << p.rect << p.canvasSize << "zoom" << double(p.zoom)
              << "flags" << int(p.renderRequest);
            break;
        }
        case CallbakEvent: {
            const auto p = decode<PayloadCallbackEvent>(message);
            // The type byte may name no callback of the kit, so it stays an int.
            d << qPrintable(callbackTypeName(p.type)) << p.payload;
            break;
        }
        case CallbakUnoCommand:
        case PostUnoCommand:
        case GetUnoCommandValues: {
            const auto p = decode<PayloadUnoEvent>(message);
            d << p.command << p.arguments << p.notifyWhenFinished;
            break;
        }
        case SaveAsStatus: {
            const auto p = decode<PayloadSaveAsStatus>(message);
            d << p.path << p.format << p.status;
            break;
        }
        case SaveAs: {
            const auto p = decode<PayloadSaveAs>(message);
            d << p.path << p.format << p.filterOptions;
            break;
        }
        case PostKeyEvent: {
            const auto p = decode<PayloadKeyEvent>(message);
            d << p.type << p.charCode << p.keyCode;
            break;
        }
        case PostMouseEvent: {
            const auto p = decode<PayloadMouseEvent>(message);
            d << int(p.type) << p.x << p.y << p.count << p.buttons << p.modifier << p.pageIndex;
            break;
        }
        case PostSelectEvent: {
            const auto p = decode<PayloadSelectEvent>(message);
            d << int(p.type) << p.x << p.y;
            break;
        }
        case PasswordRequest:
            // Any value other than PasswordToModify, unknown ones included, is shown as "to open".
            d.noquote() << (decode<int>(message) == PasswordToModify ? "to modify" : "to open");
            break;
        case PasswordReply: {
            // Logs end up in files and on screens; the password goes to neither.
            QString password = decode<QString>(message);
            // Only a null string, the mark of a cancelled prompt, counts as "none"; an empty
            // password that is not null is "withheld".
            d.noquote() << (password.isNull() ? "none" : "withheld");
            // Clears the decoded copy only. The encoded form in message.payload is const here and
            // remains with the message's owner.
            wipe(password);
            break;
        }
        case Paste: {
            // What a user copies may be private; the log gets its kind and size.
            const auto p = decode<PayloadPaste>(message);
            d << p.mimeType;
            // nospace() joins the number and the unit, giving for example "12 bytes".
            d.nospace() << p.data.size() << " bytes";
            break;
        }
        default:
            // Reached by UnknownCommand, ClearTasks and bytes outside the enumeration, none of
            // which has a payload record to decode.
            d << message;
            break;
        }
    });
    // The blank is added only when there is something after the name.
    return rest.isEmpty() ? name : name + QLatin1Char(' ') + rest;
}

} // namespace LoEvent
