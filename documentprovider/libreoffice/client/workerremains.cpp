#include "workerremains.h"

#include "socketpath.h"
#include "tilesegment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QLoggingCategory>
#include <QSet>

#include <cerrno>
#include <cstring>

#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcRemains, "kelpie.link.remains")

namespace {

// Key files are Qt's: the prefix, the letters of the key and the SHA-1 of the key in hex, so
// the name alone does not tell the pid; the keys a pid draws are tried in turn instead.
const QLatin1String keyFilePrefix("qipc_sharedmemory_LOK");

// A worker draws its keys from 1 up and takes keys given back before new ones, so the keys
// it holds at any time lie below the most it ever had out at once (64 kept, plus the held and
// the painted ones). Past this many numbers without a key file of ours, none is left.
constexpr int KeyNumberMissRun = 4096;

} // namespace

namespace WorkerRemains {

bool isRunning(qint64 pid)
{
    if (pid <= 0)
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

QList<int> abandonedSegmentsOf(qint64 pid, const QDateTime &startedAt)
{
    // The kernel keeps whole seconds; one of slack covers the rounding.
    const qint64 since = startedAt.isValid() ? startedAt.toSecsSinceEpoch() - 1 : 0;
    QList<int> ids;
    QFile table(QStringLiteral("/proc/sysvipc/shm"));
    if (pid <= 0 || !table.open(QIODevice::ReadOnly)) {
        if (pid > 0)
            qCWarning(lcRemains) << "Cannot read the segment table:" << table.errorString();
        return ids;
    }
    // key shmid perms size cpid lpid nattch uid ..., under one line of column titles
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        if (fields.size() < 7 || fields.at(4).toLongLong() != pid)
            continue;
        // The table is a snapshot; the segment itself says whether it is still that one.
        const int id = fields.at(1).toInt();
        shmid_ds status {};
        if (shmctl(id, IPC_STAT, &status) != 0 || status.shm_cpid != pid_t(pid)
            || status.shm_nattch != 0 || status.shm_perm.cuid != geteuid()
            || qint64(status.shm_ctime) < since)
            continue;
        ids.append(id);
    }
    return ids;
}

QStringList keyFilesOf(qint64 pid, const QString &tempPath)
{
    QStringList found;
    const QDir tmp(tempPath);
    const QStringList names = tmp.entryList({keyFilePrefix + QLatin1Char('*')},
                                            QDir::Files | QDir::System | QDir::Hidden);
    if (pid <= 0 || names.isEmpty())
        return found;
    QSet<QString> candidates(names.cbegin(), names.cend());
    int lastHit = 0;
    for (int number = 1; number - lastHit <= KeyNumberMissRun && !candidates.isEmpty(); ++number) {
        const QString keyFile = QFileInfo(
                                        TileSegment::keyFileOf(TileSegment::workerKey(pid, number)))
                                        .fileName();
        if (!candidates.remove(keyFile))
            continue;
        lastHit = number;
        // Segments go first, so a segment still under the file's System V key is one in use,
        // or someone else's who made it under that name: the file is left to it.
        if (!TileSegment::hasSegmentUnder(tmp.filePath(keyFile)))
            found.append(keyFile);
    }
    return found;
}

Removed remove(qint64 pid, const QString &tempPath, const QString &socketName,
               const QDateTime &startedAt, qint64 startedAtClock)
{
    Removed removed;
    if (pid <= 0 || isRunning(pid))
        return removed;
    for (const int id : abandonedSegmentsOf(pid, startedAt)) {
        if (shmctl(id, IPC_RMID, nullptr) == 0)
            ++removed.segments;
        else
            qCWarning(lcRemains) << "Cannot remove segment" << id << "of ended worker" << pid
                                 << std::strerror(errno);
    }
    QDir tmp(tempPath);
    for (const QString &name : keyFilesOf(pid, tempPath)) {
        if (tmp.remove(name))
            ++removed.keyFiles;
    }
    for (const QString &name : OfficeTemporaryNames::ofProcess(pid, tempPath, startedAtClock)) {
        QDir folder(tmp.filePath(name));
        if (folder.removeRecursively() || tmp.remove(name))
            ++removed.officeFolders;
    }
    if (!socketName.isEmpty()) {
        const QByteArray socketFile = QFile::encodeName(
                LocalSocketPath::resolve(socketName, tempPath));
        struct stat status
        { };
        if (::lstat(socketFile.constData(), &status) == 0 && S_ISSOCK(status.st_mode))
            removed.socketFile = ::unlink(socketFile.constData()) == 0;
    }
    if (!removed.isEmpty()) {
        qCDebug(lcRemains) << "Removed what worker" << pid << "left:" << removed.segments
                           << "segments," << removed.keyFiles << "key files,"
                           << removed.officeFolders << "office folders, socket file"
                           << removed.socketFile;
    }
    return removed;
}

} // namespace WorkerRemains
