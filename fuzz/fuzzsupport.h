#pragma once

// Pieces the fuzz targets share.

#include "framereader.h"

#include <QBuffer>
#include <QCoreApplication>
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
    if (LoEvent::FrameReader::hasFrame(&device))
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
