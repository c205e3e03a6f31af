#pragma once

#include "officetemporarynames.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

/*!
    \brief What an office worker that has ended left behind, and its removal.

    A worker removes its shared-memory segments, their key files, its socket file and the
    office's temporary folders on its way out; one that is killed or crashes cannot. The
    segments it keeps for reuse are not marked for removal (a client attaches to them by
    key), so they would stay until the machine restarts. The process that started the worker
    removes them here once the worker has ended.

    Everything is found by the worker's process id: segments by their creator (the cpid
    column of /proc/sysvipc/shm) and attach count, key files by the names of the keys that
    process draws ("LOK_", the pid, ten digits; see TileSegment::workerKey()), the office's
    folders by their names and the time the worker started (OfficeTemporaryNames). Nothing is
    removed while a process of that id runs, and nothing of another pid is touched. Every
    function is pure apart from the file system and the segment table, and may be called
    from any thread.
*/
namespace WorkerRemains {

/// What remove() found and removed.
struct Removed
{
    int segments = 0;
    int keyFiles = 0;
    int officeFolders = 0;
    bool socketFile = false;

    bool isEmpty() const
    {
        return segments == 0 && keyFiles == 0 && officeFolders == 0 && !socketFile;
    }
};

/// Whether a process \a pid exists (a zombie counts: it is not reaped yet).
bool isRunning(qint64 pid);

/*!
    The ids of the System V segments process \a pid created that nobody is attached to and
    that belong to this user; when \a startedAt is given, only those made since then (pids
    are taken again, and an earlier process of that pid may have left segments too).
*/
QList<int> abandonedSegmentsOf(qint64 pid, const QDateTime &startedAt = QDateTime());

/*!
    The key files under \a tempPath of the keys the worker of process \a pid draws, those
    with no segment left under their System V key: file names, without the folder.
*/
QStringList keyFilesOf(qint64 pid, const QString &tempPath);

/*!
    Removes what the ended worker of process \a pid, started at \a startedAt, left: its
    abandoned segments, its key files and office folders under \a tempPath, and the socket
    file \a socketName stands for there (when it is a socket). \a startedAtClock is the same
    moment by OfficeTemporaryNames::clockMilliseconds(), the clock the office counts its
    folders' names by. Does nothing while a process \a pid runs.
*/
Removed remove(qint64 pid, const QString &tempPath, const QString &socketName = QString(),
               const QDateTime &startedAt = QDateTime(),
               qint64 startedAtClock = OfficeTemporaryNames::UnknownStart);

} // namespace WorkerRemains
