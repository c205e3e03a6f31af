/*
 * Reduces a worker's messages to lines of text that tests can compare, and prepares what those
 * tests measure against: the expected Debug line, the fixture's page count and a leftover socket
 * file.
 */
#include "kitsequence.h"

#include <QFile>
#include <QFileInfo>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

QStringList kitSequence(const QVector<LoEvent::Message> &messages)
{
    QStringList lines;
    for (const LoEvent::Message &message : messages) {
        switch (message.header.commandType) {
        case LoEvent::CallbakEvent:
        case LoEvent::LoadProgress:
            break;
        // The decoded text is tested, not the described line, so the filter does not depend on how
        // describe() words a message.
        case LoEvent::Debug: {
            const QString text = LoEvent::decode<QString>(message);
            if (text != QLatin1String("Socket created")
                && !text.startsWith(QLatin1String("Loading call back type:")))
                lines << LoEvent::describe(message);
            break;
        }
        // Only the count is kept: three rectangles give "PageRectangles 3" wherever they lie.
        case LoEvent::PageRectangles:
            lines << QStringLiteral("PageRectangles %1")
                             .arg(LoEvent::decode<QList<QRect>>(message).size());
            break;
        case LoEvent::PageSize:
            lines << QStringLiteral("PageSize %1")
                             .arg(LoEvent::decode<LoEvent::PayloadPageSize>(message).pageIndex);
            break;
        default:
            lines << LoEvent::describe(message);
            break;
        }
    }
    return lines;
}

QString describedDebug(const QString &text)
{
    // Goes through the same describe() as the lines kitSequence() keeps, so the result can be
    // compared with them directly.
    return LoEvent::describe(LoEvent::Message(LoEvent::Debug, text));
}

QStringList debugTexts(const QVector<LoEvent::Message> &messages)
{
    QStringList texts;
    for (const LoEvent::Message &message : messages) {
        if (message.header.commandType == LoEvent::Debug)
            texts << LoEvent::decode<QString>(message);
    }
    return texts;
}

int fixtureTextPages()
{
    QFile text(QStringLiteral(FIXTURES_DIR "/text.txt"));
    if (!text.open(QIODevice::ReadOnly))
        return -1;
    // Without trimming, a final newline would count as one more page: "a\nb\n" gives 2, not 3.
    return text.readAll().trimmed().split('\n').size();
}

bool makeStaleSocket(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The terminating zero must fit too, as qstrcpy() checks no length.
    if (size_t(name.size()) >= sizeof(address.sun_path))
        return false;
    qstrcpy(address.sun_path, name.constData());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    // bind() creates the file and close() leaves it there. A path that already exists makes bind()
    // fail, so the result is false.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound && QFileInfo::exists(path);
}
