#pragma once

// Pieces the fuzz targets share.

#include "loevent.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>

#include <cstdio>
#include <cstdlib>

namespace FuzzSupport {

/// Ends the run with \a what on standard error; the engine keeps the input as a crash.
[[noreturn]] inline void fail(const char *target, const char *what)
{
    std::fprintf(stderr, "%s: %s\n", target, what);
    std::abort();
}

/// Whether \a device still holds a whole frame, which a framing loop must not leave behind.
inline bool holdsCompleteFrame(QIODevice &device)
{
    constexpr qint64 headerSize = qint64(sizeof(LoEvent::Header));
    if (device.bytesAvailable() < headerSize)
        return false;
    LoEvent::Header header;
    QDataStream stream(device.peek(headerSize));
    stream >> header;
    const qint32 sizePayload = header.sizePayload;
    return device.bytesAvailable() >= headerSize + qMax<qint64>(0, sizePayload);
}

/*!
    Hands \a input to \a drain as a device, as a framing loop gets its socket, and fails when
    the loop stops while a whole frame is still there.
*/
template<typename Drain>
void frameInput(const char *target, const QByteArray &input, Drain drain)
{
    QBuffer device;
    device.setData(input);
    if (!device.open(QIODevice::ReadOnly))
        fail(target, "cannot open the input buffer");
    drain(&device);
    if (holdsCompleteFrame(device))
        fail(target, "a complete frame was left unread");
}

/// The application object the Qt code under test needs, made once for the whole run.
inline void makeApplication(char *program)
{
    static int argc = 1;
    static char *argv[] = {program, nullptr};
    new QCoreApplication(argc, argv);
}

} // namespace FuzzSupport
