#pragma once

#include <QtGlobal>

/*!
    \brief The memory figures of a process from /proc/<pid>/status, in KiB.

    Each figure is -1 when the kernel does not tell it (the process is gone, or the field is
    not in its status). Reads the file anew on every call; safe from any thread.
*/
struct ProcessStatus
{
    /// Resident memory in all (VmRSS).
    qint64 residentKiB = -1;
    /// Resident anonymous memory (RssAnon): the process's own, without mapped files and
    /// shared memory.
    qint64 anonymousKiB = -1;
    /// Resident shared memory (RssShmem), System V segments among it.
    qint64 sharedKiB = -1;
    /// The highest resident memory so far (VmHWM).
    qint64 peakResidentKiB = -1;

    static ProcessStatus of(qint64 pid);
};
