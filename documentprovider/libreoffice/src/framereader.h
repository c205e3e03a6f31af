#pragma once

#include "loevent.h"

#include <QByteArray>
#include <QIODevice>
#include <QPointer>
#include <QVector>

namespace LoEvent {

/*!
    The number of bytes the frame that \a header starts takes on the wire: HeaderSize plus
    the announced payload size, or the header alone when the size is negative.
*/
qint64 frameSize(const Header &header);

/*!
    \brief Cuts complete messages out of a byte stream, for both ends of the link.

    A frame is complete once its header and as many payload bytes as the header announces are
    there. Until then nothing is consumed: a partial header or payload simply waits for more
    bytes. The reader never rejects input, the way the worker has always read its socket:
    - the signature is read but not compared with EVENT_ID;
    - a negative payload size makes the header alone a frame, with an empty payload;
    - a size larger than what has arrived waits, also one as large as 0x7FFFFFFF: the
      frame never completes and nothing after it is read.

    Two sources: a QIODevice (a socket, or a QBuffer in tests), read with the static
    functions, or a byte buffer of the reader's own that append() fills.

    The reader has no thread of its own; it runs on the thread of whoever calls it.

    \code
    // In a slot connected to the socket's readyRead:
    LoEvent::FrameReader::takeFrames(socket, [this](const LoEvent::Message &message) {
        handle(message);
        return true; // false stops the loop, e.g. when handle() closed the link
    });
    \endcode
*/
class FrameReader
{
public:
    /// A reader of its own byte buffer, empty.
    FrameReader() = default;

    /// Adds \a bytes to the end of the buffer.
    void append(const QByteArray &bytes);
    /// Bytes in the buffer not taken as frames yet.
    qint64 bufferedBytes() const;
    /// Whether the buffer starts with a complete frame.
    bool hasFrame() const;
    /*!
        Takes the first complete frame of the buffer into \a message; false (and \a message
        untouched) when there is none.
    */
    bool takeFrame(Message &message);
    /// Every complete frame of \a bytes, in order; the bytes of an incomplete last one are left.
    static QVector<Message> split(const QByteArray &bytes);

    /// Whether \a device holds a complete frame at its read position.
    static bool hasFrame(QIODevice *device);
    /*!
        Reads the next complete frame off \a device into \a message, consuming exactly its
        bytes; false (nothing consumed) when the frame is not complete yet.
    */
    static bool takeFrame(QIODevice *device, Message &message);

    /*!
        Takes every complete frame off \a device and hands each to \a handler, a callable
        `bool(const Message &)`, until no complete frame is left or the handler returns false.
        The handler may delete the device (the loop then ends) or its own object, as long as
        it then returns false. Returns the number of frames handed over.
    */
    template<typename Handler>
    static int takeFrames(QIODevice *device, Handler &&handler)
    {
        const QPointer<QIODevice> guard(device);
        int taken = 0;
        Message message;
        while (guard && takeFrame(device, message)) {
            ++taken;
            if (!handler(message))
                break;
        }
        return taken;
    }

private:
    QByteArray m_buffer;
    // Where the untaken bytes of m_buffer start; the front is dropped in large steps.
    int m_offset = 0;
};

} // namespace LoEvent
