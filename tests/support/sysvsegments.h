#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>

#include <sys/types.h>

/*!
    \brief The System V shared-memory segments of the machine, as the kernel lists them in
    /proc/sysvipc/shm (the table ipcs -m prints).

    Other users of the machine (other test runs among them) have segments too, so a check of
    what a worker left behind looks at the segments that worker's process created. Reads the
    table anew on every call; safe from any thread.
*/
namespace SysVSegments {

struct Segment
{
    qint64 key = 0;
    int id = -1;
    qint64 size = 0;
    /// The process that made it, and the last one that attached or detached it.
    qint64 creator = 0;
    qint64 lastUser = 0;
    int attaches = 0;
    /// When it was made or last changed, in seconds since the epoch (ctime).
    qint64 changeTime = 0;
    /// The table's line as it stands, for messages.
    QString line;
};

/// Every segment listed; \a ok (when given) tells whether the table could be read at all.
QVector<Segment> all(bool *ok = nullptr);

/// The segments process \a pid created.
QVector<Segment> createdBy(qint64 pid, bool *ok = nullptr);

/*!
    The segments process \a pid created since \a since (to the second): those of the process
    that started then, not of an earlier one that had the same id.
*/
QVector<Segment> createdBy(qint64 pid, const QDateTime &since);

/*!
    The segments process \a pid created that some process is attached to: of a worker, the
    segments it holds for its client or paints into, without those it keeps for reuse under
    keys given back, which nobody is attached to.
*/
QVector<Segment> inUse(qint64 pid, bool *ok = nullptr);

/*!
    The System V key that Qt, and the tile segments after it, give the segment or semaphore
    named by \a keyFile: ftok() of the file with Qt's project id. -1 when the file is not there.
*/
key_t systemKeyOf(const QString &keyFile);

} // namespace SysVSegments
