/*
 * Writes an 11-byte header and then the payload through one QDataStream, whose default byte order
 * puts the size big-endian.
 */
#include "rawframe.h"

#include "loevent.h"

#include <QDataStream>

QByteArray rawFrame(quint8 type, qint32 size, const QByteArray &payload,
                    const QByteArray &signature)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    const QByteArray six = signature.leftJustified(6, '\0', true);
    stream.writeRawData(six.constData(), 6);
    stream << type << size;
    // Raw, since << would put a length first.
    stream.writeRawData(payload.constData(), payload.size());
    return bytes;
}
