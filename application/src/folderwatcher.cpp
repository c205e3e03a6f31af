#include "folderwatcher.h"

#include "buildconfig.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
constexpr int defaultDelay = 300;
}

FolderWatcher::FolderWatcher(QObject *parent)
    : QObject(parent)
    , m_gather(this)
{
    // Found by its name, a look at the listing can be waited for, however late it comes.
    m_gather.setObjectName(QStringLiteral("gather"));
    m_gather.setSingleShot(true);
    m_gather.setInterval(defaultDelay);
    connect(&m_gather, &QTimer::timeout, this, &FolderWatcher::compareListing);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &FolderWatcher::noticeChange);
    setPath(documentsFolder());
}

FolderWatcher::~FolderWatcher() = default;

QString FolderWatcher::documentsFolder()
{
    // The same choice as the local provider's, made absolute against today's working folder.
    if (BuildConfig::documentsInStandardLocation)
        return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                .absolutePath();
    return QDir(QString::fromUtf8(BuildConfig::documentsDirectory)).absolutePath();
}

QString FolderWatcher::path() const
{
    return m_path;
}

void FolderWatcher::setPath(const QString &path)
{
    const QString absolute = QDir(path).absolutePath();
    if (absolute == m_path)
        return;
    m_path = absolute;
    m_gather.stop();
    watchNearestFolder();
    m_listing = listing();
    emit pathChanged();
}

QString FolderWatcher::folderName() const
{
    return QDir(m_path).dirName();
}

int FolderWatcher::delay() const
{
    return m_gather.interval();
}

void FolderWatcher::setDelay(int milliseconds)
{
    if (milliseconds == m_gather.interval())
        return;
    m_gather.setInterval(qMax(0, milliseconds));
    emit delayChanged();
}

void FolderWatcher::noticeChange()
{
    // Every notification of a burst pushes the comparison back, so the burst is seen once.
    m_gather.start();
}

void FolderWatcher::compareListing()
{
    // A folder made, removed or replaced since the last look changes what must be watched.
    watchNearestFolder();
    QStringList now = listing();
    if (now == m_listing)
        return;
    m_listing = std::move(now);
    emit contentChanged();
    // A file still being written sends no further notification of the folder; looking once
    // more catches its final size.
    m_gather.start();
}

void FolderWatcher::watchNearestFolder()
{
    QString target = m_path;
    while (!QFileInfo(target).isDir()) {
        const QString parent = QFileInfo(target).absolutePath();
        if (parent == target)
            break;
        target = parent;
    }
    const QStringList watched = m_watcher.directories();
    if (watched == QStringList {target})
        return;
    if (!watched.isEmpty())
        m_watcher.removePaths(watched);
    m_watcher.addPath(target);
}

QStringList FolderWatcher::listing() const
{
    QStringList entries;
    const QFileInfoList files = QDir(m_path).entryInfoList(QDir::Files, QDir::Name);
    entries.reserve(files.size());
    for (const QFileInfo &file : files) {
        entries << file.fileName() + QLatin1Char('/') + QString::number(file.size())
                        + QLatin1Char('/')
                        + QString::number(file.lastModified().toMSecsSinceEpoch())
                        + QLatin1Char('/') + QString::number(int(file.permissions()));
    }
    return entries;
}
