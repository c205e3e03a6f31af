#pragma once

#include <QtGlobal>
#include <QVector>

/// One line of the kernel's table of System V segments (/proc/sysvipc/shm).
struct SystemSegment
{
    int key = 0;
    int id = -1;
    qint64 size = 0;
    qint64 creatorPid = 0;
    int attached = 0;
};

/// The System V segments whose creator is process \a pid; filter by it, never count them all:
/// other checkouts run workers on this machine at the same time.
QVector<SystemSegment> segmentsCreatedBy(qint64 pid);
/// The segment with System V id \a id, or one with id -1 when there is none.
SystemSegment segmentWithId(int id);
