#pragma once

#include "sysvsegments.h"

#include <QHash>
#include <QString>
#include <QVector>

/*!
    \brief The log of every worker a test run started, and the segments those left behind.

    The test suite names a file in KELPIE_PID_LOG; every worker appends its process id there
    as it starts (cmake/Suite.cmake starts the file afresh for each run). Other processes of
    the machine, other test runs among them, make and leave segments too, so what a run left
    is judged by these ids alone.
*/
namespace WorkerPidLog {

/// The file KELPIE_PID_LOG names, empty when it is unset.
QString path();

/// The process ids in \a logFile, each with the second it started; empty when there is none.
QHash<qint64, qint64> read(const QString &logFile);

/*!
    The segments created by a process of \a creators (ids and start seconds, as read()
    gives them) that no longer runs, made since it started.
*/
QVector<SysVSegments::Segment> leftBehind(const QHash<qint64, qint64> &creators);

} // namespace WorkerPidLog
