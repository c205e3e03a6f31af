#pragma once

#include <QString>

/*!
    Root reads every file whatever its mode, so a case about files that cannot be read must
    run as an ordinary user.

    Returns true when the current row may run in this process (we are not root). As root it
    runs the current test function's current row again, in a copy of this program started as
    the user nobody with a home and a temporary folder that nobody owns, and returns false;
    \a passed then tells whether the copy passed, and \a output holds what it printed.
    \a reason is set instead when the copy cannot be started at all.

    The checkout may lie where nobody cannot go (a home folder of mode 0700), so the copy runs
    from a folder under /tmp that root fills first: this program and every path given to
    unprivilegedPath(), removed again when the copy ends.
*/
bool runsUnprivileged(bool *passed, QString *output, QString *reason);

/*!
    \a path (a file or a folder) as this process is to use it. In the copy runsUnprivileged()
    starts, the environment variable \a variable names where root put a copy of it; in any
    other process it is \a path itself, and is then copied for every unprivileged copy.
*/
QString unprivilegedPath(const char *variable, const QString &path);

/// The mode bits of \a path are set to \a mode; false when chmod fails.
bool setMode(const QString &path, unsigned mode);

/*!
    Runs the rest of the current row unprivileged: as root the macro lets the copy run it and
    returns from the test function with the copy's verdict.
*/
#define RUN_UNPRIVILEGED() \
    do { \
        bool passed_ = false; \
        QString output_; \
        QString reason_; \
        if (!runsUnprivileged(&passed_, &output_, &reason_)) { \
            if (!reason_.isEmpty()) \
                QSKIP(qPrintable(reason_)); \
            QVERIFY2(passed_, qPrintable(output_)); \
            return; \
        } \
    } while (false)
