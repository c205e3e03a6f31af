#include "workerpidlog.h"

#include <QFile>

#include <cerrno>

#include <signal.h>

namespace WorkerPidLog {

QString path()
{
    return QFile::decodeName(qgetenv("KELPIE_PID_LOG"));
}

QSet<qint64> read(const QString &logFile)
{
    QSet<qint64> ids;
    QFile log(logFile);
    if (logFile.isEmpty() || !log.open(QIODevice::ReadOnly))
        return ids;
    for (const QByteArray &line : log.readAll().split('\n')) {
        bool ok = false;
        const qint64 id = line.trimmed().toLongLong(&ok);
        if (ok && id > 0)
            ids.insert(id);
    }
    return ids;
}

QVector<SysVSegments::Segment> leftBehind(const QSet<qint64> &creators)
{
    QVector<SysVSegments::Segment> left;
    for (const SysVSegments::Segment &segment : SysVSegments::all()) {
        // A pid taken again by a live process is left alone: its segments may be its own.
        if (creators.contains(segment.creator) && ::kill(pid_t(segment.creator), 0) == -1
            && errno == ESRCH)
            left.append(segment);
    }
    return left;
}

} // namespace WorkerPidLog
