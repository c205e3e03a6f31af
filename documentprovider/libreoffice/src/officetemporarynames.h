#pragma once

#include <QString>
#include <QStringList>

#include <QtGlobal>

/*!
    \file officetemporarynames.h
    The office's temporary folders and files, and which of them a given process made.

    The office kit names them "lu", its process id, a count, ".tmp": the count is six base-36
    digits at the most (digits and lower-case letters), started at CLOCK_MONOTONIC in
    milliseconds modulo 36 to the sixth and counted on by one per name. The digits after the
    process id alone do not tell the names of process 123 from those of process 1234, so a name
    is taken as one of process \a pid only when

    \list
    \li its count falls between the time that process started and now, where that time is
        known (one clock for every process of the machine), and
    \li it does not also read as a name of a longer process id whose process runs.
    \endlist

    The worker removes its own on its way out, and the client that started a worker removes
    those of a worker that could not. Pure apart from the file system and the process table;
    safe from any thread.
*/
namespace OfficeTemporaryNames {

/// The start time to give when it is not known: then any count will do.
constexpr qint64 UnknownStart = -1;

/// CLOCK_MONOTONIC in milliseconds, the office's clock for its temporary names.
qint64 clockMilliseconds();

/*!
    Whether \a name is one the office gives a temporary folder or file of process \a pid that
    started at \a startedAt (UnknownStart when not known), looking at \a now, both milliseconds
    of clockMilliseconds(). The process \a pid itself may run or not.
*/
bool isOfProcess(const QString &name, qint64 pid, qint64 startedAt, qint64 now);

/*!
    The office's temporary folders and files of process \a pid in \a tempPath by
    isOfProcess(), looking at them now: file names, without the folder.
*/
QStringList ofProcess(qint64 pid, const QString &tempPath, qint64 startedAt);

/*!
    The name the office gives the first temporary folder that process \a pid names at
    \a milliseconds of its clock; for a test or a tool that stands one in.
*/
QString nameAt(qint64 pid, qint64 milliseconds);

} // namespace OfficeTemporaryNames
