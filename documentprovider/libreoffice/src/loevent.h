#pragma once

#include <LibreOfficeKit/LibreOfficeKitEnums.h>

#include <QByteArray>
#include <QDataStream>
#include <QDebug>
#include <QIODevice>
#include <QList>
#include <QMetaType>
#include <QRect>
#include <QSize>
#include <QString>
#include <QtGlobal>

/*!
    The messages exchanged between the office worker and its viewer client over one local
    socket.

    Every message is an 11-byte Header followed by exactly Header::sizePayload payload bytes.
    The payload is one value (a plain Qt type or one of the Payload records below) written
    with QDataStream in its default settings: big-endian, the library's default version and
    double floating-point precision. Both ends are built from these definitions, so every
    record has a writer and a reader even where only one side sends it.

    The stream and debug operators live in this namespace. Code outside it that prints a
    LibreOfficeKitCallbackType (a global type) needs `using LoEvent::operator<<;`.

    A client's round trip at this level (KelpieLink does all of it for an application):
    \code
    // Ask for the top of page 0, 3840 twips square, painted onto 256 x 256 pixels.
    LoEvent::PayloadMakeTile request;
    request.rect = QRect(0, 0, 3840, 3840);
    request.canvasSize = QSize(256, 256);
    request.zoom = 1.0;
    socket->write(LoEvent::encode(LoEvent::Message(LoEvent::MakeTile, request)));

    // On readyRead: the answer names the shared-memory segment holding the pixels.
    LoEvent::FrameReader::takeFrames(socket, [socket](const LoEvent::Message &message) {
        if (message.header.commandType == LoEvent::NewTile) {
            const auto tile = LoEvent::decode<LoEvent::PayloadNewTile>(message);
            readPixels(tile.sharedMemKey, tile.canvasSize); // premultiplied BGRA
            // The worker holds the segment until its key comes back.
            socket->write(LoEvent::encode(
                    LoEvent::Message(LoEvent::RemoveSharedMem, tile.sharedMemKey)));
        }
        return true;
    });
    \endcode
*/
namespace LoEvent {

/// The six signature bytes every message starts with; there is no terminating zero.
constexpr char EVENT_ID[6] = {'O', 'f', 'f', 'i', 'c', 'e'};

/// Bytes of the Header on the wire: signature (6), command type (1), payload size (4).
constexpr qint64 HeaderSize = 11;

/*!
    What a message asks for or reports, one byte on the wire.

    Values 1 to 17 travel from the worker to the client, 18 to 31 from the client to the
    worker. The enumerators 14 and 15 are spelled without the c of Callback; the client
    uses the same names. The password pair, 32 and 33, asks the client for a password while
    the document loads and brings the answer back; Paste, 34, goes from the client to the
    worker.
*/
enum CommandType : char {
    UnknownCommand = 0, ///< Default of a header; never sent, ignored when received.
    OfficeReady = 1, ///< bool, always true: the office kit is up.
    LoadStatus = 2, ///< bool, true: the document is loaded and its geometry was sent.
    ProcessingStatus = 3, ///< bool: whether rendering work is pending.
    LoadProgress = 4, ///< int: load progress in percent.
    DocumentType = 5, ///< int: the kit's document type, LOK_DOCTYPE_TEXT to LOK_DOCTYPE_OTHER.
    PageRectangles = 6, ///< list of QRect: page rectangles of text documents, in twips.
    PageCount = 7, ///< int: number of parts (sheets, slides, pages).
    PageSize = 8, ///< PayloadPageSize.
    PageName = 9, ///< PayloadPageName.
    Error = 10, ///< int: a BaseDocumentProvider::ErrorType code.
    NewPage = 11, ///< PayloadNewPage: a rendered page is in shared memory.
    NewTile = 12, ///< PayloadNewTile: a rendered tile is in shared memory.
    Debug = 13, ///< QString: a log text of the worker.
    CallbakEvent = 14, ///< PayloadCallbackEvent: a forwarded document callback.
    CallbakUnoCommand = 15, ///< PayloadUnoEvent: the values of a UNO command.
    CallbackTextSelection = 16, ///< QString: the selected text.
    SaveAsStatus = 17, ///< PayloadSaveAsStatus.
    MakePage = 18, ///< PayloadMakePage: render a whole page.
    MakeTile = 19, ///< PayloadMakeTile: render an area of a page.
    ClearTasks = 20, ///< No payload: drop every pending render request.
    StopRender = 21, ///< PayloadStopRender: withdraw one pending render request.
    RemoveSharedMem = 22, ///< QString: the client is done with this shared-memory key.
    PostUnoCommand = 23, ///< PayloadUnoEvent.
    PostKeyEvent = 24, ///< PayloadKeyEvent.
    PostMouseEvent = 25, ///< PayloadMouseEvent.
    PostSelectEvent = 26, ///< PayloadSelectEvent.
    GetTextSelection = 27, ///< QString: the MIME type of the wanted selection.
    SetPart = 28, ///< int: the part to switch to.
    SaveAs = 29, ///< PayloadSaveAs.
    GetUnoCommandValues = 30, ///< PayloadUnoEvent: ask for the values of a UNO command.
    /// QString: the document (a path or file URL) for a spare worker, started with the socket
    /// name alone, to load; refused with a Debug line by a worker that has one.
    LoadDocument = 31,
    /// int, a PasswordKind: the kit waits in its load for the password; answer PasswordReply.
    PasswordRequest = 32,
    /// QString: the password asked for; a null string for none (the user cancelled).
    PasswordReply = 33,
    /// PayloadPaste: data of a MIME type for the kit to insert at the cursor, as a paste does.
    Paste = 34,
};

/*!
    Which password a PasswordRequest asks for; an int on the wire.
*/
enum PasswordKind : int {
    PasswordToOpen = 0, ///< Without it the document does not load.
    PasswordToModify = 1, ///< Without it the document opens read-only.
};

/// The newest command type; the type tables run up to it.
constexpr CommandType LastCommandType = Paste;

/*!
    How a render request is to be treated; a 4-byte int on the wire.
*/
enum RenderRequestFlags : int {
    NoFlags = 0,
    Visible = 1, ///< The area is on screen: render it before invisible ones.
    Cached = 2, ///< The client keeps the result for later.
};

/// Combines two flag values.
constexpr RenderRequestFlags operator|(RenderRequestFlags a, RenderRequestFlags b)
{
    return RenderRequestFlags(int(a) | int(b));
}

/// Intersects two flag values.
constexpr RenderRequestFlags operator&(RenderRequestFlags a, RenderRequestFlags b)
{
    return RenderRequestFlags(int(a) & int(b));
}

#pragma pack(push, 1)
/*!
    The fixed start of every message, 11 bytes with the same layout in memory and on the wire.
*/
struct Header
{
    /// Copies EVENT_ID into the signature; type UnknownCommand, no payload.
    Header();

    /// EVENT_ID for messages of this protocol; readers do not check it.
    char signature[6];
    CommandType commandType = UnknownCommand;
    /// Number of payload bytes after the header; signed, big-endian on the wire.
    qint32 sizePayload = 0;
};
#pragma pack(pop)
static_assert(sizeof(Header) == HeaderSize, "the header is sent as it is laid out");

/*!
    One protocol message: a header and the already encoded payload value.
*/
struct Message
{
    Message() = default;

    /*!
        Builds a message of \a type whose payload is \a value written with its stream
        operator; the header's size is set to the encoded size.
    */
    template<typename T>
    Message(CommandType type, const T &value)
    {
        header.commandType = type;
        QDataStream stream(&payload, QIODevice::WriteOnly);
        stream << value;
        header.sizePayload = payload.size();
    }

    Header header;
    /// The encoded payload record, without a length prefix of its own.
    QByteArray payload;
};

/// Page or part size, in twips (PageSize).
struct PayloadPageSize
{
    int pageIndex = 0;
    QSize size;
};

/// Name of a part, such as a sheet or slide name (PageName).
struct PayloadPageName
{
    int pageIndex = 0;
    QString name;
};

/*!
    A whole page rendered into the shared-memory segment sharedMemKey (NewPage).
    On the wire renderRequest precedes sharedMemKey.
*/
struct PayloadNewPage
{
    int pageIndex = 0;
    QSize size;
    qreal zoom = 0;
    QString sharedMemKey;
    RenderRequestFlags renderRequest = Visible;
};

/*!
    An area of a page rendered into the shared-memory segment sharedMemKey (NewTile).
    On the wire renderRequest precedes sharedMemKey.
*/
struct PayloadNewTile
{
    int pageIndex = 0;
    /// The painted area of the document, in twips.
    QRect rect;
    /// Pixel size of the segment's image.
    QSize canvasSize;
    qreal zoom = 0;
    QString sharedMemKey;
    RenderRequestFlags renderRequest = Visible;
};

/*!
    A render request (MakePage, MakeTile) or the withdrawal of one (StopRender): the area
    \a rect of part \a pageIndex, in twips, painted onto a canvas of \a canvasSize pixels.
*/
struct PayloadMakePage
{
    int pageIndex = 0;
    QRect rect;
    QSize canvasSize;
    qreal zoom = 0;
    RenderRequestFlags renderRequest = Visible;
};
using PayloadMakeTile = PayloadMakePage;
using PayloadStopRender = PayloadMakePage;

/// A key press or release for the kit (PostKeyEvent).
struct PayloadKeyEvent
{
    /// The kit's key event type.
    int type = 0;
    int charCode = 0;
    int keyCode = 0;
};

/*!
    A mouse event for the kit (PostMouseEvent), in twips of part pageIndex.
    The type travels as one byte and is read back zero-extended (0 to 255).
*/
struct PayloadMouseEvent
{
    /// A LibreOfficeKitMouseEventType value.
    int type = 0;
    int x = 0;
    int y = 0;
    int count = 0;
    int buttons = 0;
    int modifier = 0;
    int pageIndex = 0;
};

/*!
    A text selection handle move for the kit (PostSelectEvent), in twips.
    The type travels as one byte and is read back zero-extended (0 to 255).
*/
struct PayloadSelectEvent
{
    /// A LibreOfficeKitSetTextSelectionType value.
    int type = 0;
    int x = 0;
    int y = 0;
};

/*!
    A document callback of the kit as forwarded to the client (CallbakEvent).
    The type travels as one byte and is read back sign-extended (-128 to 127).
*/
struct PayloadCallbackEvent
{
    /// A LibreOfficeKitCallbackType value.
    int type = 0;
    /// The kit's callback payload text, unchanged.
    QByteArray payload;
};

/// A UNO command with its JSON arguments (PostUnoCommand, GetUnoCommandValues, CallbakUnoCommand).
struct PayloadUnoEvent
{
    QByteArray command;
    QByteArray arguments;
    bool notifyWhenFinished = true;
};

/// Store the document under another name; the kit picks the filter from \a format (SaveAs).
struct PayloadSaveAs
{
    QString path;
    QString format;
    QString filterOptions;
};

/// The outcome of a SaveAs request (SaveAsStatus).
struct PayloadSaveAsStatus
{
    QString path;
    QString format;
    bool status = false;
};

/*!
    Data to insert at the document's cursor or over its selection, as a paste from the
    clipboard would (Paste). The worker takes only plain text, "text/plain;charset=utf-8".
*/
struct PayloadPaste
{
    QString mimeType;
    QByteArray data;
};

/// Registers Message under the name "LoEvent::Message" for queued calls; returns its type id.
int registerMessageMetaType();

QDataStream &operator<<(QDataStream &stream, const Header &header);
/// Reads the header as it is; the signature is not checked.
QDataStream &operator>>(QDataStream &stream, Header &header);
/// Writes the header with the payload's real size, whatever header.sizePayload holds.
QDataStream &operator<<(QDataStream &stream, const Message &message);
/*!
    Reads a header and then exactly sizePayload payload bytes (none for a negative size);
    the payload holds what could be read.
*/
QDataStream &operator>>(QDataStream &stream, Message &message);

/*!
    Reads a list of rectangles (the PageRectangles payload) in the encoding of Qt's list
    writer: a 4-byte count, then each rectangle. Room is reserved only for as many rectangles
    as the rest of the stream can hold, so a count the bytes do not back costs no memory; the
    reading stops at the count or at the end of the stream, and \a rectangles holds the
    rectangles read in full.
*/
QDataStream &readRectangles(QDataStream &stream, QList<QRect> &rectangles);

QDataStream &operator<<(QDataStream &stream, RenderRequestFlags flags);
QDataStream &operator>>(QDataStream &stream, RenderRequestFlags &flags);

QDataStream &operator<<(QDataStream &stream, const PayloadPageSize &payload);
QDataStream &operator>>(QDataStream &stream, PayloadPageSize &payload);
QDataStream &operator<<(QDataStream &stream, const PayloadPageName &payload);
QDataStream &operator>>(QDataStream &stream, PayloadPageName &payload);
QDataStream &operator<<(QDataStream &stream, const PayloadNewPage &payload);
QDataStream &operator>>(QDataStream &stream, PayloadNewPage &payload);
QDataStream &operator<<(QDataStream &stream, const PayloadNewTile &payload);
QDataStream &operator>>(QDataStream &stream, PayloadNewTile &payload);
QDataStream &operator<<(QDataStream &stream, const PayloadMakePage &payload);
QDataStream &operator>>(QDataStream &stream, PayloadMakePage &payload);
QDataStream &operator<<(QDataStream &stream, const PayloadKeyEvent &payload);
QDataStream &operator>>(QDataStream &stream, PayloadKeyEvent &payload);
QDataStream &operator<<(QDataStream &stream, const PayloadMouseEvent &payload);
QDataStream &operator>>(QDataStream &stream, PayloadMouseEvent &payload);
QDataStream &operator<<(QDataStream &stream, const PayloadSelectEvent &payload);
QDataStream &operator>>(QDataStream &stream, PayloadSelectEvent &payload);
QDataStream &operator<<(QDataStream &stream, const PayloadCallbackEvent &payload);
QDataStream &operator>>(QDataStream &stream, PayloadCallbackEvent &payload);
QDataStream &operator<<(QDataStream &stream, const PayloadUnoEvent &payload);
QDataStream &operator>>(QDataStream &stream, PayloadUnoEvent &payload);
QDataStream &operator<<(QDataStream &stream, const PayloadSaveAs &payload);
QDataStream &operator>>(QDataStream &stream, PayloadSaveAs &payload);
QDataStream &operator<<(QDataStream &stream, const PayloadSaveAsStatus &payload);
QDataStream &operator>>(QDataStream &stream, PayloadSaveAsStatus &payload);
QDataStream &operator<<(QDataStream &stream, const PayloadPaste &payload);
QDataStream &operator>>(QDataStream &stream, PayloadPaste &payload);

/// Writes the command type's log name (e.g. "NewTail" for NewTile), or "Type(n)".
QDebug operator<<(QDebug debug, CommandType type);
/// Writes the signature, the command type and the header's payload size.
QDebug operator<<(QDebug debug, const Message &message);
/// Writes the kit's name of a callback type, or "LOK_CALLBACK(n)" for values it has no name for.
QDebug operator<<(QDebug debug, LibreOfficeKitCallbackType type);
/*!
    The text the formatter above writes for callback type \a type. It takes the plain int that
    PayloadCallbackEvent::type holds: a value from the wire may lie outside the range of the
    kit's enumeration, and converting such a value to it is undefined.
*/
QString callbackTypeName(int type);

/*!
    The enumerator name of \a type ("NewTile", "PostUnoCommand"), or "Type(n)" for a byte
    outside the enumeration. The debug operator above writes the log names instead.
*/
QString typeName(CommandType type);

/*!
    One readable line for \a message: its type name and its decoded payload, e.g.
    "LoadProgress 37" or "NewTile page 0 QRect(0,0 256x256) QSize(64, 64) zoom 1 flags 1 "LOK_1"".
    A type without a payload record is shown with the message formatter. A PasswordReply
    shows only whether it holds a password, never the password, and a Paste only its MIME
    type and size, never the pasted data.
*/
QString describe(const Message &message);

/*!
    Overwrites the characters of \a secret where they are held and leaves it null; for a
    password once it has been handed on. Copies sharing the data are overwritten too.
*/
void wipe(QString &secret);
/// As wipe(QString &) for bytes.
void wipe(QByteArray &secret);

/// The bytes \a value's stream writer produces: a whole Message, a Header or a payload record.
template<typename T>
QByteArray encode(const T &value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << value;
    return bytes;
}

/*!
    Reads one value as its stream reader does. The payload readers take their value as it is,
    so \a value shows which fields a short payload leaves alone (most readers clear them).
*/
template<typename T>
void readValue(QDataStream &stream, T &value)
{
    stream >> value;
}

/// Page rectangles take readRectangles(), which does not trust the announced count.
inline void readValue(QDataStream &stream, QList<QRect> &value)
{
    readRectangles(stream, value);
}

/// Reads a T from \a bytes into \a value (by default a value-initialised T) and returns it.
template<typename T>
T decode(const QByteArray &bytes, T value = T())
{
    QDataStream stream(bytes);
    readValue(stream, value);
    return value;
}

/// Reads the payload of \a message as a T, the way the sender wrote it.
template<typename T>
T decode(const Message &message)
{
    return decode<T>(message.payload);
}

} // namespace LoEvent

Q_DECLARE_METATYPE(LoEvent::Message)
