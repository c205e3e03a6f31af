#include "tilesegment.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

namespace {

// Qt derives a segment's System V key with this project id.
constexpr int ProjectId = 'Q';

// The counter's digits in a worker's key: those of the largest int, so that no two pairs of
// process id and number give the same digits.
constexpr int KeyNumberWidth = 10;

// How many fresh key files a segment tries before it gives up: each one that meets a taken
// System V key stays until the end, so every try has an inode of its own.
constexpr int Attempts = 8;

int segmentIdOf(const QString &keyFile, int permissions)
{
    const key_t key = ftok(QFile::encodeName(keyFile).constData(), ProjectId);
    return key == -1 ? -1 : shmget(key, 0, permissions);
}

// O_EXCL tells us whether the file is ours: QFile cannot.
bool makeOwnFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd == -1)
        return false;
    ::close(fd);
    return true;
}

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

std::unique_ptr<TileSegment> TileSegment::create(const QString &key, int bytes, Failure *failure)
{
    const QString keyFile = keyFileOf(key);
    Failure reason = SystemError;
    std::unique_ptr<TileSegment> segment;
    QStringList taken;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        if (!makeOwnFile(keyFile)) {
            if (attempt == 0 && errno == EEXIST)
                reason = KeyInUse;
            break;
        }
        std::unique_ptr<TileSegment> candidate(new TileSegment(keyFile));
        if (candidate->QSharedMemory::create(bytes, QSharedMemory::ReadWrite)) {
            segment = std::move(candidate);
            reason = NoFailure;
            break;
        }
        if (candidate->error() != QSharedMemory::AlreadyExists) {
            QFile::remove(keyFile);
            break;
        }
        // Someone else's segment under our file's System V key: our file keeps its inode
        // aside until we are done, so that the next one gets another. A link, not a rename,
        // so that no file of that name is ever replaced.
        const QString aside = keyFile + QStringLiteral(".taken%1").arg(attempt);
        const bool keptAside = ::link(QFile::encodeName(keyFile).constData(),
                                      QFile::encodeName(aside).constData())
                == 0;
        QFile::remove(keyFile);
        if (!keptAside)
            break;
        taken.append(aside);
    }
    for (const QString &file : qAsConst(taken))
        QFile::remove(file);
    if (failure)
        *failure = reason;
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
{
}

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
