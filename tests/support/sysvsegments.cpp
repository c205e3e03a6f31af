#include "sysvsegments.h"

#include <QFile>
#include <QList>

#include <sys/ipc.h>

namespace SysVSegments {

QVector<Segment> all(bool *ok)
{
    QVector<Segment> segments;
    QFile table(QStringLiteral("/proc/sysvipc/shm"));
    const bool readable = table.open(QIODevice::ReadOnly);
    if (ok)
        *ok = readable;
    if (!readable)
        return segments;
    const QList<QByteArray> lines = table.readAll().split('\n');
    // key shmid perms size cpid lpid nattch uid gid cuid cgid atime dtime ctime ..., under one
    // line of column titles
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).simplified();
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 7)
            continue;
        Segment segment;
        segment.key = fields.at(0).toLongLong();
        segment.id = fields.at(1).toInt();
        segment.size = fields.at(3).toLongLong();
        segment.creator = fields.at(4).toLongLong();
        segment.lastUser = fields.at(5).toLongLong();
        segment.attaches = fields.at(6).toInt();
        segment.changeTime = fields.value(13).toLongLong();
        segment.line = QString::fromLatin1(line);
        segments.append(segment);
    }
    return segments;
}

QVector<Segment> createdBy(qint64 pid, bool *ok)
{
    QVector<Segment> mine;
    for (const Segment &segment : all(ok)) {
        if (segment.creator == pid)
            mine.append(segment);
    }
    return mine;
}

QVector<Segment> createdBy(qint64 pid, const QDateTime &since)
{
    QVector<Segment> mine;
    // The kernel keeps whole seconds.
    const qint64 from = since.toSecsSinceEpoch() - 1;
    for (const Segment &segment : createdBy(pid)) {
        if (segment.changeTime >= from)
            mine.append(segment);
    }
    return mine;
}

QVector<Segment> inUse(qint64 pid, bool *ok)
{
    QVector<Segment> used;
    for (const Segment &segment : createdBy(pid, ok)) {
        if (segment.attaches > 0)
            used.append(segment);
    }
    return used;
}

key_t systemKeyOf(const QString &keyFile)
{
    return ftok(QFile::encodeName(keyFile).constData(), 'Q');
}

} // namespace SysVSegments
