#include "trackerdocumentprovider.h"

#include "buildconfig.h"
#include "documentlistmodel.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString documentGraph = QStringLiteral(
        "http://tracker.api.gnome.org/ontology/v3/tracker#Documents");

const QString supportMimeTypes = QStringLiteral(
        "application/vnd.oasis.opendocument.spreadsheet,"
        "application/x-kspread,"
        "application/vnd.ms-excel,"
        "text/csv,"
        "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet,"
        "application/vnd.openxmlformats-officedocument.spreadsheetml.template,"
        "application/vnd.oasis.opendocument.presentation,"
        "application/vnd.oasis.opendocument.presentation-template,"
        "application/x-kpresenter,"
        "application/vnd.ms-powerpoint,"
        "application/vnd.openxmlformats-officedocument.presentationml.presentation,"
        "application/vnd.openxmlformats-officedocument.presentationml.template,"
        "application/vnd.oasis.opendocument.text-master,"
        "application/vnd.oasis.opendocument.text,"
        "application/vnd.oasis.opendocument.text-template,"
        "application/msword,"
        "application/rtf,"
        "text/plain,"
        "application/x-mswrite,"
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document,"
        "application/vnd.openxmlformats-officedocument.wordprocessingml.template,"
        "application/vnd.ms-works");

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

QString getMimeType(QString filePath)
{
    // The same answer as mimeTypeForFile in its default mode (name, then content when the name
    // is not enough), with the content read through a file that leaves its access time alone.
    UntouchedFile content(filePath);
    return QMimeDatabase().mimeTypeForFileNameAndData(filePath, &content).name();
}

qint64 getFileSize(QString filePath)
{
    return QFile(filePath).size();
}

QDir documentsDirectory()
{
    if (BuildConfig::documentsInStandardLocation)
        return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    return QDir(QString::fromUtf8(BuildConfig::documentsDirectory));
}

} // namespace

class TrackerDocumentProvider::Private
{
public:
    DocumentListModel *model = nullptr;
    bool ready = false;
};

TrackerDocumentProvider::TrackerDocumentProvider(QObject *parent)
    : DocumentProvider(parent)
    , d(new Private)
{
    d->model = new DocumentListModel;
    d->model->setObjectName(QStringLiteral("TrackerDocumentList"));
}

TrackerDocumentProvider::~TrackerDocumentProvider()
{
    // QML may still hold the model in a binding that is torn down after us.
    d->model->deleteLater();
    delete d;
}

int TrackerDocumentProvider::count() const
{
    return d->model->rowCount();
}

QUrl TrackerDocumentProvider::icon() const
{
    return QUrl();
}

QString TrackerDocumentProvider::title() const
{
    return qtTrId("mirelle-he-localfiles_title");
}

QString TrackerDocumentProvider::description() const
{
    return qtTrId("mirelle-la-localfiles_description");
}

QObject *TrackerDocumentProvider::model() const
{
    return d->model;
}

QUrl TrackerDocumentProvider::thumbnail() const
{
    return QUrl();
}

bool TrackerDocumentProvider::isReady() const
{
    return d->ready;
}

void TrackerDocumentProvider::classBegin() { }

void TrackerDocumentProvider::componentComplete()
{
    if (BuildConfig::providerDebug)
        qDebug() << "componentComplete";
    startSearch();
}

void TrackerDocumentProvider::startSearch()
{
    searchFinished();
}

void TrackerDocumentProvider::stopSearch() { }

void TrackerDocumentProvider::trackerGraphChanged(const QString &graphName)
{
    if (graphName == documentGraph)
        searchFinished();
}

void TrackerDocumentProvider::searchFinished()
{
    d->model->setAllItemsDirty(true);

    const QDir directory = documentsDirectory();
    if (BuildConfig::providerDebug)
        qDebug() << "Scanning for files in the" << directory.absolutePath() << "directory...";

    const QStringList accepted = supportMimeTypes.split(QLatin1Char(','));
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
        const QString mimeType = getMimeType(filePath);
        if (!accepted.contains(mimeType))
            continue;
        d->model->addItem(info.fileName(), filePath, info.suffix(), getFileSize(filePath), lastRead,
                          mimeType);
    }

    d->model->removeItemsDirty();

    if (!d->ready) {
        d->ready = true;
        emit readyChanged();
    }
    emit countChanged();
}

void TrackerDocumentProvider::deleteFile(const QUrl &file)
{
    const QString localPath = file.toLocalFile();
    if (!QFile::exists(localPath))
        return;

    QFile doomed(localPath);
    if (!doomed.remove()) {
        qWarning() << "Could not delete" << localPath << ":" << doomed.errorString();
        // Keep the row while the file is still there, so the list never shows a file as
        // gone that is still on disk.
        if (QFile::exists(localPath))
            return;
    }

    const int rows = d->model->rowCount();
    for (int row = 0; row < rows; ++row) {
        const QString path = d->model->data(d->model->index(row, 0),
                                            DocumentListModel::FilePathRole)
                                     .toString();
        if (QUrl::fromLocalFile(path) == file) {
            d->model->removeAt(row);
            return;
        }
    }
}

bool TrackerDocumentProvider::isPdf(const QString &url) const
{
    QFile file(QUrl(url, QUrl::TolerantMode).toLocalFile());
    // Only a regular file holds a PDF; opening a named pipe would wait for a writer, here on
    // the GUI thread.
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(5);
    file.close();
    return head == "%PDF-";
}
