#include "documentscan.h"

#include "buildconfig.h"
#include "documentlistmodel.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QMimeDatabase>
#include <QStandardPaths>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The rows show a file's access time as its last-read time, and on relatime and strictatime
// mounts the content check would set it to now. The MIME database reads this device only when
// the name leaves the type open; the file is then opened without touching its access time
// where the kernel lets us (our own files), and where the time moved all the same, on a file
// system that keeps it by its own rules, it is put back.
class UntouchedFile : public QIODevice
{
public:
    explicit UntouchedFile(const QString &path)
        : m_path(QFile::encodeName(path))
    {
        QIODevice::open(QIODevice::ReadOnly);
    }
    ~UntouchedFile() override { close(); }

    bool isSequential() const override { return true; }

    void close() override
    {
        if (m_fd >= 0) {
            struct stat status;
            if (::fstat(m_fd, &status) == 0
                && (status.st_atim.tv_sec != m_accessed.tv_sec
                    || status.st_atim.tv_nsec != m_accessed.tv_nsec)) {
                // Only the owner may set a time of its choosing; for anyone else it stays.
                const struct timespec times[2] = {m_accessed, {0, UTIME_OMIT}};
                ::futimens(m_fd, times);
            }
            ::close(m_fd);
            m_fd = -1;
        }
        QIODevice::close();
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_fd < 0 && !openFile())
            return -1;
        const ssize_t got = ::read(m_fd, data, size_t(maxSize));
        return got < 0 ? -1 : got;
    }

    qint64 writeData(const char *, qint64) override { return -1; }

private:
    bool openFile()
    {
        if (m_failed)
            return false;
        // Not blocking: the name may meanwhile lead to a pipe, which would wait for a writer.
        const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
        m_fd = ::open(m_path.constData(), flags | O_NOATIME);
        if (m_fd < 0 && errno == EPERM)
            m_fd = ::open(m_path.constData(), flags);
        struct stat status;
        if (m_fd >= 0 && (::fstat(m_fd, &status) != 0 || !S_ISREG(status.st_mode))) {
            ::close(m_fd);
            m_fd = -1;
        }
        if (m_fd < 0) {
            m_failed = true;
            return false;
        }
        m_accessed = status.st_atim;
        return true;
    }

    QByteArray m_path;
    int m_fd = -1;
    bool m_failed = false;
    struct timespec m_accessed = {};
};

} // namespace

QDir documentsDirectory()
{
    if (BuildConfig::documentsInStandardLocation)
        return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    return QDir(QString::fromUtf8(BuildConfig::documentsDirectory));
}

QString documentMimeType(const QString &filePath)
{
    UntouchedFile content(filePath);
    return QMimeDatabase().mimeTypeForFileNameAndData(filePath, &content).name();
}

void addDocumentsOfFolder(DocumentListModel *model, const QDir &directory,
                          const QStringList &mimeTypes)
{
    const QStringList names = directory.entryList(QDir::Files, QDir::NoSort);
    for (const QString &name : names) {
        const QString filePath = directory.absoluteFilePath(name);
        const QFileInfo info(filePath);
        // Gone since the listing: a row for it would show a file that cannot be opened, with
        // no size and no read time.
        if (!info.exists())
            continue;
        // Taken before the content check reads the file.
        const QDateTime lastRead = info.lastRead();
        const QString mimeType = documentMimeType(filePath);
        if (!mimeTypes.contains(mimeType))
            continue;
        model->addItem(info.fileName(), filePath, info.suffix(), QFile(filePath).size(), lastRead,
                       mimeType);
    }
}

bool removeDocumentFile(const QString &localPath)
{
    QFile doomed(localPath);
    if (doomed.remove())
        return true;
    qWarning() << "Could not delete" << localPath << ":" << doomed.errorString();
    return !QFile::exists(localPath);
}
