#pragma once

#include <QByteArray>
#include <QtGlobal>

/*!
    A frame as it stands, for tests of how a reader takes malformed input: the header holds
    exactly \a signature (its first six bytes, padded with zero bytes), the type byte \a type
    and the payload size \a size, whatever \a payload really holds; \a payload follows raw.
    Well-formed messages are LoEvent::encode(LoEvent::Message(...)).
*/
QByteArray rawFrame(quint8 type, qint32 size, const QByteArray &payload = QByteArray(),
                    const QByteArray &signature = QByteArrayLiteral("Office"));
