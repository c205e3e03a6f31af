/*
 * Reads the kernel's table of System V shared memory afresh on each call and picks segments by
 * creator or by id, so a result is a snapshot that later attaches and removals do not change.
 */
#include "sysvipc.h"

#include <QFile>
#include <QList>

namespace {

QVector<SystemSegment> allSegments()
{
    QVector<SystemSegment> segments;
    QFile table(QStringLiteral("/proc/sysvipc/shm"));
    if (!table.open(QIODevice::ReadOnly))
        return segments;
    table.readLine(); // column titles
    // The columns are padded with spaces; simplified() reduces each run to one, so split() yields
    // no empty fields and the positions hold.
    while (!table.atEnd()) {
        // key shmid perms size cpid lpid nattch ...
        const QList<QByteArray> fields = table.readLine().simplified().split(' ');
        // Field 6 is the last one read, hence at least seven.
        if (fields.size() < 7)
            continue;
        SystemSegment segment;
        segment.key = fields.at(0).toInt();
        segment.id = fields.at(1).toInt();
        segment.size = fields.at(3).toLongLong();
        segment.creatorPid = fields.at(4).toLongLong();
        segment.attached = fields.at(6).toInt();
        segments.append(segment);
    }
    return segments;
}

} // namespace

QVector<SystemSegment> segmentsCreatedBy(qint64 pid)
{
    QVector<SystemSegment> found;
    for (const SystemSegment &segment : allSegments()) {
        if (segment.creatorPid == pid)
            found.append(segment);
    }
    return found;
}

SystemSegment segmentWithId(int id)
{
    for (const SystemSegment &segment : allSegments()) {
        if (segment.id == id)
            return segment;
    }
    return SystemSegment();
}
