#include "framereader.h"

#include <QDataStream>

namespace LoEvent {

namespace {

Header headerAt(const char *bytes)
{
    Header header;
    QDataStream stream(QByteArray::fromRawData(bytes, int(HeaderSize)));
    stream >> header;
    return header;
}

// The buffer's front is dropped once it is this large and at least half of the buffer, so a
// long stream of small frames does not move its tail on every frame.
constexpr int compactAfter = 64 * 1024;

} // namespace

qint64 frameSize(const Header &header)
{
    // Copied out first: qMax would bind a reference to the packed, misaligned field.
    const qint32 sizePayload = header.sizePayload;
    return HeaderSize + qMax<qint64>(0, sizePayload);
}

void FrameReader::append(const QByteArray &bytes)
{
    m_buffer.append(bytes);
}

qint64 FrameReader::bufferedBytes() const
{
    return m_buffer.size() - m_offset;
}

bool FrameReader::hasFrame() const
{
    const qint64 available = bufferedBytes();
    return available >= HeaderSize
            && available >= frameSize(headerAt(m_buffer.constData() + m_offset));
}

bool FrameReader::takeFrame(Message &message)
{
    if (!hasFrame())
        return false;
    const char *start = m_buffer.constData() + m_offset;
    const int size = int(frameSize(headerAt(start)));
    {
        QDataStream stream(QByteArray::fromRawData(start, size));
        stream >> message;
    }
    m_offset += size;
    if (m_offset == m_buffer.size()) {
        m_buffer.clear();
        m_offset = 0;
    } else if (m_offset >= compactAfter && m_offset * 2 >= m_buffer.size()) {
        m_buffer.remove(0, m_offset);
        m_offset = 0;
    }
    return true;
}

QVector<Message> FrameReader::split(const QByteArray &bytes)
{
    FrameReader reader;
    reader.append(bytes);
    QVector<Message> messages;
    Message message;
    while (reader.takeFrame(message))
        messages.append(message);
    return messages;
}

bool FrameReader::hasFrame(QIODevice *device)
{
    if (!device || device->bytesAvailable() < HeaderSize)
        return false;
    char head[HeaderSize];
    if (device->peek(head, HeaderSize) != HeaderSize)
        return false;
    return device->bytesAvailable() >= frameSize(headerAt(head));
}

bool FrameReader::takeFrame(QIODevice *device, Message &message)
{
    if (!hasFrame(device))
        return false;
    // The whole frame is there, so the message reader consumes exactly its bytes.
    QDataStream stream(device);
    stream >> message;
    return true;
}

} // namespace LoEvent
