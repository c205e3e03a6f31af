#include "tilesegment.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <unistd.h>

namespace {

// Qt derives a segment's System V key with this project id.
constexpr int ProjectId = 'Q';

// The counter's digits in a worker's key: those of the largest int, so that no two pairs of
// process id and number give the same digits.
constexpr int KeyNumberWidth = 10;

int segmentIdOf(const QString &keyFile, int permissions)
{
    const key_t key = ftok(QFile::encodeName(keyFile).constData(), ProjectId);
    return key == -1 ? -1 : shmget(key, 0, permissions);
}

// "shmget: File exists (errno 17)": the call, the system's own text, the number.
QString systemText(const char *call, int error)
{
    return QStringLiteral("%1: %2 (errno %3)")
            .arg(QLatin1String(call), QString::fromLocal8Bit(strerror(error)))
            .arg(error);
}

// The most segments the machine holds at once: of one more fresh key files than that, one
// gets a System V key that nobody holds.
int segmentLimit()
{
    static const int limit = [] {
        QFile file(QStringLiteral("/proc/sys/kernel/shmmni"));
        bool ok = false;
        const int value = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt(&ok) : 0;
        return ok && value > 0 ? value : 4096;
    }();
    return limit;
}

// Descriptors of key files of ours that met a taken System V key, their names removed: while
// one is open, the file system cannot hand its inode, and with it that key, to another key
// file of ours. A file system that reuses the lowest free inode would otherwise hand the same
// few to every try and every segment after. They stay for the process's life, and the kernel
// lets them go however it ends; past a quarter of the descriptors the process may open they
// go at the end of the create() that met them.
class HeldInodes
{
public:
    static HeldInodes &instance()
    {
        static HeldInodes held;
        return held;
    }

    // Keeps what fits and closes the rest; \a descriptors is empty afterwards.
    void take(std::vector<int> &descriptors)
    {
        QMutexLocker locker(&m_lock);
        for (int fd : descriptors) {
            if (m_descriptors.size() < m_bound)
                m_descriptors.push_back(fd);
            else
                ::close(fd);
        }
        descriptors.clear();
    }

private:
    HeldInodes()
    {
        rlimit files {};
        const rlim_t quarter = getrlimit(RLIMIT_NOFILE, &files) == 0
                        && files.rlim_cur != RLIM_INFINITY
                ? files.rlim_cur / 4
                : 256;
        m_bound = size_t(qMin<rlim_t>(quarter, rlim_t(segmentLimit())));
    }

    QMutex m_lock;
    std::vector<int> m_descriptors;
    size_t m_bound = 0;
};

} // namespace

TileSegment::TileSegment(const QString &keyFile)
{
    // A native key only: QSharedMemory takes its system semaphore only for a key, and under
    // inode reuse of that semaphore's own key file it could open one that is dying, claim one
    // of someone else's, or make one it never sets.
    setNativeKey(keyFile);
}

TileSegment::~TileSegment()
{
    if (!isAttached())
        return;
    // Marked first, so that the segment goes with the last detach whoever that is; Qt's own
    // detach would leave it standing whenever a reader is still attached.
    const int id = segmentIdOf(nativeKey(), 0);
    if (id != -1)
        shmctl(id, IPC_RMID, nullptr);
    detach();
    QFile::remove(nativeKey());
}

std::unique_ptr<TileSegment> TileSegment::create(const QString &key, int bytes, Report *report)
{
    const QString keyFile = keyFileOf(key);
    const QByteArray path = QFile::encodeName(keyFile);
    Report result;
    result.failure = SystemError;
    std::unique_ptr<TileSegment> segment;
    std::vector<int> clashing;
    const int attempts = segmentLimit() + 1;
    int attempt = 0;
    for (; attempt < attempts; ++attempt) {
        // O_EXCL tells us whether the file is ours: QFile cannot.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd == -1) {
            const int error = errno;
            if (attempt == 0 && error == EEXIST)
                result.failure = KeyInUse;
            result.cause = systemText("key file", error);
            break;
        }
        const key_t systemKey = ftok(path.constData(), ProjectId);
        const int id = systemKey == -1
                ? -1
                : shmget(systemKey, size_t(qMax(bytes, 0)), IPC_CREAT | IPC_EXCL | 0600);
        const int error = errno;
        if (id == -1 && systemKey != -1 && error == EEXIST) {
            // Someone else's segment under our file's System V key: the file goes, its inode
            // stays ours, so the next file gets another.
            ::unlink(path.constData());
            clashing.push_back(fd);
            ++result.clashes;
            continue;
        }
        ::close(fd);
        if (id == -1) {
            result.cause = systemText(systemKey == -1 ? "ftok" : "shmget", error);
            ::unlink(path.constData());
            break;
        }
        std::unique_ptr<TileSegment> candidate(new TileSegment(keyFile));
        if (!candidate->attach(QSharedMemory::ReadWrite)) {
            result.cause = QStringLiteral("%1 (errno %2)").arg(candidate->errorString()).arg(errno);
            shmctl(id, IPC_RMID, nullptr);
            ::unlink(path.constData());
            break;
        }
        segment = std::move(candidate);
        result.failure = NoFailure;
        break;
    }
    HeldInodes::instance().take(clashing);

    if (!segment && result.cause.isEmpty())
        result.cause = QStringLiteral("no free System V key for %1 key files").arg(attempt);
    if (result.clashes > 0) {
        const QString clashes = QStringLiteral("%1 System V keys in use, each %2")
                                        .arg(result.clashes)
                                        .arg(systemText("shmget", EEXIST));
        result.cause = result.cause.isEmpty() ? clashes
                                              : clashes + QStringLiteral("; ") + result.cause;
    }
    if (report)
        *report = result;
    return segment;
}

void TileSegment::prefault()
{
#ifndef MADV_POPULATE_WRITE
#    define MADV_POPULATE_WRITE 23
#endif
    // Kernels without the advice fault the pages in as the kit writes them, as before.
    if (isAttached())
        madvise(data(), size_t(size()), MADV_POPULATE_WRITE);
}

QString TileSegment::workerKey(qint64 pid, int number)
{
    return QStringLiteral("LOK_%1%2").arg(pid).arg(number, KeyNumberWidth, 10, QLatin1Char('0'));
}

int TileSegment::workerKeyNumber(const QString &key, qint64 pid)
{
    const QString prefix = QStringLiteral("LOK_%1").arg(pid);
    if (!key.startsWith(prefix) || key.size() != prefix.size() + KeyNumberWidth)
        return 0;
    const QStringRef digits = key.midRef(prefix.size());
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    bool ok = false;
    const int number = digits.toInt(&ok);
    return ok ? number : 0;
}

QString TileSegment::keyFileOf(const QString &key)
{
    return QSharedMemory(key).nativeKey();
}

void TileSegment::removeByKeyFile(const QString &keyFile)
{
    const int id = segmentIdOf(keyFile, 0);
    if (id != -1)
        shmctl(id, IPC_RMID, nullptr);
    QFile::remove(keyFile);
}

SpareSegment TileSegment::setAside(std::unique_ptr<TileSegment> segment)
{
    SpareSegment spare;
    if (!segment || !segment->isAttached())
        return spare;
    const int id = segmentIdOf(segment->nativeKey(), 0);
    // Qt's detach removes a segment that nobody is attached to any more; a second mapping of
    // ours keeps it standing through that detach.
    void *const hold = id == -1 ? reinterpret_cast<void *>(-1) : shmat(id, nullptr, SHM_RDONLY);
    if (hold == reinterpret_cast<void *>(-1))
        return spare;
    spare.m_keyFile = segment->nativeKey();
    spare.m_id = id;
    spare.m_size = segment->size();
    segment->detach();
    shmdt(hold);
    return spare;
}

std::unique_ptr<TileSegment> TileSegment::takeUp(SpareSegment spare)
{
    // Anyone may have attached meanwhile, and a Qt client's detach removes what it leaves
    // unattached: then our key file names nothing, or, later, someone else's segment.
    if (spare.isNull() || segmentIdOf(spare.m_keyFile, 0) != spare.m_id)
        return nullptr;
    std::unique_ptr<TileSegment> segment(new TileSegment(spare.m_keyFile));
    if (!segment->attach(QSharedMemory::ReadWrite) || segment->size() != spare.m_size)
        return nullptr;
    spare.m_id = -1;
    return segment;
}

SpareSegment::SpareSegment(SpareSegment &&other) noexcept
    : m_keyFile(std::move(other.m_keyFile))
    , m_id(std::exchange(other.m_id, -1))
    , m_size(other.m_size)
{ }

SpareSegment &SpareSegment::operator=(SpareSegment &&other) noexcept
{
    if (this != &other) {
        release();
        m_keyFile = std::move(other.m_keyFile);
        m_id = std::exchange(other.m_id, -1);
        m_size = other.m_size;
    }
    return *this;
}

SpareSegment::~SpareSegment()
{
    release();
}

void SpareSegment::release()
{
    if (m_id == -1)
        return;
    // By its id: the key file may name someone else's segment by now.
    shmctl(m_id, IPC_RMID, nullptr);
    QFile::remove(m_keyFile);
    m_id = -1;
}

bool TileSegment::hasSegmentUnder(const QString &keyFile)
{
    return segmentIdOf(keyFile, 0) != -1;
}

TileSegmentView::TileSegmentView(const QString &key)
{
    const int id = segmentIdOf(TileSegment::keyFileOf(key), 0400);
    shmid_ds status {};
    if (id == -1 || shmctl(id, IPC_STAT, &status) != 0) {
        m_error = QStringLiteral("no segment under %1: %2")
                          .arg(key, QString::fromLocal8Bit(strerror(errno)));
        return;
    }
    void *address = shmat(id, nullptr, SHM_RDONLY);
    if (address == reinterpret_cast<void *>(-1)) {
        m_error = QStringLiteral("cannot attach %1: %2")
                          .arg(key, QString::fromLocal8Bit(strerror(errno)));
        return;
    }
    m_data = static_cast<const uchar *>(address);
    m_size = qint64(status.shm_segsz);
}

TileSegmentView::~TileSegmentView()
{
    if (m_data)
        shmdt(m_data);
}

void TileSegmentView::prefault(qint64 bytes) const
{
#ifndef MADV_POPULATE_READ
#    define MADV_POPULATE_READ 22
#endif
    if (m_data && bytes > 0)
        madvise(const_cast<uchar *>(m_data), size_t(qMin(bytes, m_size)), MADV_POPULATE_READ);
}
