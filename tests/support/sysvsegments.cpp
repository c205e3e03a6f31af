#include "sysvsegments.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

namespace {

// When process \a pid started, in whole seconds since the epoch; 0 when it is not running.
qint64 startOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    QFile machine(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly) || !machine.open(QIODevice::ReadOnly))
        return 0;
    // The name in parentheses may hold blanks; the start time is the 20th field after it.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    qint64 bootTime = 0;
    for (const QByteArray &entry : machine.readAll().split('\n')) {
        if (entry.startsWith("btime "))
            bootTime = entry.mid(6).trimmed().toLongLong();
    }
    const long ticks = sysconf(_SC_CLK_TCK);
    if (fields.size() < 20 || bootTime == 0 || ticks <= 0)
        return 0;
    return bootTime + fields.at(19).toLongLong() / ticks;
}

// The starts of the processes watch() was told of.
QMutex s_startsLock;
QHash<qint64, qint64> s_starts;

qint64 watchedStartOf(qint64 pid)
{
    QMutexLocker locker(&s_startsLock);
    return s_starts.value(pid);
}

} // namespace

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
        segment.changed = fields.value(13).toLongLong();
        segment.line = QString::fromLatin1(line);
        segments.append(segment);
    }
    return segments;
}

QVector<Segment> createdBy(qint64 pid, bool *ok)
{
    const qint64 start = watchedStartOf(pid);
    QVector<Segment> mine;
    for (const Segment &segment : all(ok)) {
        if (segment.creator == pid && segment.changed >= start)
            mine.append(segment);
    }
    return mine;
}

void watch(qint64 pid)
{
    const qint64 start = startOf(pid);
    QMutexLocker locker(&s_startsLock);
    s_starts.insert(pid, start);
}

QVector<Segment> removeCreatedBy(qint64 pid, bool *ok)
{
    const QVector<Segment> left = createdBy(pid, ok);
    for (const Segment &segment : left)
        shmctl(segment.id, IPC_RMID, nullptr);
    return left;
}

QVector<Segment> createdBy(qint64 pid, const QDateTime &since)
{
    QVector<Segment> mine;
    // The kernel keeps whole seconds.
    const qint64 from = since.toSecsSinceEpoch() - 1;
    for (const Segment &segment : createdBy(pid)) {
        if (segment.changed >= from)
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
    // Depends on the file's inode, so a file made anew under the same name can give another key.
    return ftok(QFile::encodeName(keyFile).constData(), 'Q');
}

ForeignSegments::ForeignSegments(const QString &folder, int count)
{
    // Other processes make and remove files on the same file system meanwhile and may take
    // or free the inodes in question: staged afresh until a new file gets one of the keys.
    for (int attempt = 0; attempt < 10 && !m_reused; ++attempt) {
        remove();
        m_keys.clear();
        m_madeKeys.clear();
        stage(QDir(folder), count);
    }
    m_made = m_ids.size();
}

void ForeignSegments::stage(const QDir &dir, int count)
{
    QStringList probes;
    for (int i = 0; i < count; ++i) {
        QFile probe(dir.filePath(QStringLiteral("foreign-probe-%1").arg(i)));
        if (!probe.open(QIODevice::WriteOnly))
            break;
        probes << probe.fileName();
        m_keys << systemKeyOf(probe.fileName());
    }
    for (const QString &probe : qAsConst(probes))
        QFile::remove(probe);
    int taken = 0;
    for (key_t key : qAsConst(m_keys)) {
        const int id = key == -1 ? -1 : shmget(key, 4096, IPC_CREAT | IPC_EXCL | 0600);
        if (id != -1) {
            m_ids << id;
            m_madeKeys << key;
        }
        // A leftover of someone else's under the key does as well as ours.
        taken += id != -1 || errno == EEXIST;
    }
    QFile check(dir.filePath(QStringLiteral("foreign-probe-check")));
    if (taken == count && check.open(QIODevice::WriteOnly)) {
        m_reused = m_keys.contains(systemKeyOf(check.fileName()));
        check.remove();
    }
}

ForeignSegments::~ForeignSegments()
{
    remove();
}

void ForeignSegments::remove()
{
    for (int id : qAsConst(m_ids))
        shmctl(id, IPC_RMID, nullptr);
    m_ids.clear();
}

int ForeignSegments::standing() const
{
    int count = 0;
    for (int id : m_ids) {
        shmid_ds state {};
        count += shmctl(id, IPC_STAT, &state) == 0;
    }
    return count;
}

} // namespace SysVSegments
