#include "workerpidlog.h"

#include <QFile>

#include <cerrno>

#include <signal.h>

namespace WorkerPidLog {

QString path()
{
    return QFile::decodeName(qgetenv("KELPIE_PID_LOG"));
}

QHash<qint64, qint64> read(const QString &logFile)
{
    QHash<qint64, qint64> ids;
    QFile log(logFile);
    if (logFile.isEmpty() || !log.open(QIODevice::ReadOnly))
        return ids;
    // "<pid> <seconds since the epoch>"
    for (const QByteArray &line : log.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        bool okId = false;
        bool okStart = false;
        const qint64 id = fields.value(0).toLongLong(&okId);
        const qint64 start = fields.value(1).toLongLong(&okStart);
        if (okId && okStart && id > 0)
            ids.insert(id, start);
    }
    return ids;
}

QVector<SysVSegments::Segment> leftBehind(const QHash<qint64, qint64> &creators)
{
    QVector<SysVSegments::Segment> left;
    for (const SysVSegments::Segment &segment : SysVSegments::all()) {
        // A pid taken again by a live process is left alone: its segments may be its own. One
        // of an earlier process of that pid is older than the worker (ctime in whole seconds).
        const auto start = creators.constFind(segment.creator);
        if (start != creators.constEnd() && segment.changed >= start.value() - 1
            && ::kill(pid_t(segment.creator), 0) == -1 && errno == ESRCH)
            left.append(segment);
    }
    return left;
}

} // namespace WorkerPidLog
