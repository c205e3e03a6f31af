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
*/
bool runsUnprivileged(bool *passed, QString *output, QString *reason);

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
