#include "saverun.h"

#include "editability.h"
#include "kelpielink.h"
#include "workerremains.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

Q_DECLARE_LOGGING_CATEGORY(lcViewer)

namespace Viewer {

namespace {

// Less room than this left on the file system after a failed store: it is full.
constexpr qint64 FullBelowBytes = 256 * 1024;

// Which part of the save a failure of the system hit.
enum class Place { Folder, Document };

QString reasonFor(int error, Place place)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return qtTrId("mirelle-vw-save_full");
    case EROFS:
        return qtTrId("mirelle-vw-save_read_only");
    case EACCES:
        return place == Place::Folder ? qtTrId("mirelle-vw-save_folder_denied")
                                      : qtTrId("mirelle-vw-save_document_denied");
    case EPERM:
        // The immutable and append-only flags, of the folder or of the file.
        return place == Place::Folder ? qtTrId("mirelle-vw-save_folder_denied")
                                      : qtTrId("mirelle-vw-save_protected");
    case ENOENT:
        return qtTrId("mirelle-vw-error_missing");
    default:
        return qtTrId("mirelle-vw-save_failed_because")
                .arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

// The file itself: a save through a link replaces what the link names, not the link.
QString realPath(const QString &document)
{
    const QFileInfo info(document);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

QString hiddenPrefix(const QString &document)
{
    return QLatin1Char('.') + QFileInfo(document).fileName() + QLatin1Char('.');
}

// A run of an application that ended during its save leaves its folder; once that process is
// gone, nobody else will take it away.
void removeAbandonedFolders(const QString &document)
{
    const QFileInfo info(document);
    const QRegularExpression ours(QStringLiteral("^%1(\\d+)\\.save-[A-Za-z0-9]{6}$")
                                          .arg(QRegularExpression::escape(hiddenPrefix(document))));
    QDir folder(info.absolutePath());
    const QStringList entries = folder.entryList({hiddenPrefix(document) + QStringLiteral("*")},
                                                 QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        const QRegularExpressionMatch match = ours.match(entry);
        if (!match.hasMatch())
            continue;
        const qint64 pid = match.captured(1).toLongLong();
        if (pid == QCoreApplication::applicationPid() || WorkerRemains::isRunning(pid))
            continue;
        qCInfo(lcViewer, "Removing %s, left by an earlier save", qPrintable(entry));
        QDir(folder.filePath(entry)).removeRecursively();
    }
}

QString folderTemplateFor(const QString &document)
{
    removeAbandonedFolders(document);
    return QFileInfo(document).absolutePath() + QLatin1Char('/') + hiddenPrefix(document)
            + QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".save-XXXXXX");
}

// Flushes what is written of \a path to the disk; 0 or the errno.
int flush(int fd)
{
    return ::fsync(fd) == 0 ? 0 : errno;
}

} // namespace

SaveRun::SaveRun(const QString &document, QObject *parent)
    : WorkerWrite(folderTemplateFor(realPath(document)), QFileInfo(realPath(document)).fileName(),
                  parent)
    , m_document(realPath(document))
    , m_format(formatFor(document))
{ }

QString SaveRun::formatFor(const QString &document)
{
    // The kit's names of its formats are the extensions of their files.
    return Editability::canSaveFormat(document) ? QFileInfo(document).suffix().toLower()
                                                : QString();
}

QString SaveRun::filterOptionsFor(const QString &format)
{
    // The filter asks for its options in a dialog otherwise, and the kit shows none: commas
    // and double quotes, UTF-8, from the first line.
    if (format == QLatin1String("csv"))
        return QStringLiteral("44,34,76,1");
    return QString();
}

void SaveRun::start(KelpieLink *link)
{
    if (m_format.isEmpty()) {
        fail(qtTrId("mirelle-vw-save_format"));
        return;
    }
    if (!isValid()) {
        fail(reasonFor(folderError(), Place::Folder));
        return;
    }
    // Renaming over a file needs only the folder's permission; a file the user may not write
    // stays as it is all the same.
    if (::faccessat(AT_FDCWD, QFile::encodeName(m_document).constData(), W_OK, AT_EACCESS) != 0) {
        fail(reasonFor(errno, Place::Document));
        return;
    }
    // Taking the new file for the document's own makes the kit count it as unchanged from the
    // store on, as a save does; a mere copy would leave it changed.
    QStringList options {QStringLiteral("TakeOwnership")};
    if (!filterOptionsFor(m_format).isEmpty())
        options.prepend(filterOptionsFor(m_format));
    send(link, m_format, options.join(QLatin1Char(',')));
}

QString SaveRun::reasonOfFailedStore() const
{
    struct statvfs room;
    if (::statvfs(QFile::encodeName(folder()).constData(), &room) == 0
        && qint64(room.f_bavail) * qint64(room.f_frsize) < FullBelowBytes)
        return qtTrId("mirelle-vw-save_full");
    return qtTrId("mirelle-vw-save_office_failed");
}

QString SaveRun::complete(bool saved, bool workerLost)
{
    const QByteArray working = QFile::encodeName(workingPath());
    const QByteArray target = QFile::encodeName(m_document);
    QString why;
    if (workerLost) {
        why = qtTrId("mirelle-vw-save_office_stopped");
    } else if (!saved || QFileInfo(workingPath()).size() <= 0) {
        why = reasonOfFailedStore();
    } else {
        struct stat original;
        const int fd = ::open(working.constData(), O_RDONLY | O_CLOEXEC);
        int error = fd < 0 ? errno : flush(fd);
        if (!error && ::stat(target.constData(), &original) != 0)
            error = errno;
        if (!error && ::fchmod(fd, original.st_mode & 07777) != 0)
            error = errno;
        // Only root may give a file away; anyone else's files are their own already.
        if (!error && ::geteuid() == 0 && ::fchown(fd, original.st_uid, original.st_gid) != 0)
            error = errno;
        if (fd >= 0)
            ::close(fd);
        if (error) {
            qCWarning(lcViewer, "Cannot prepare the saved %s: %s", working.constData(),
                      std::strerror(error));
            why = reasonFor(error, Place::Folder);
        } else if (::rename(working.constData(), target.constData()) != 0) {
            error = errno;
            qCWarning(lcViewer, "Cannot put the saved document in the place of %s: %s",
                      target.constData(), std::strerror(error));
            why = reasonFor(error, Place::Document);
        } else {
            // The rename is an entry of the folder; without this, a power cut may still find
            // the old one.
            const QByteArray parent = QFile::encodeName(QFileInfo(m_document).absolutePath());
            const int folderFd = ::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (folderFd < 0 || flush(folderFd) != 0)
                qCWarning(lcViewer, "Cannot flush the folder %s: %s", parent.constData(),
                          std::strerror(errno));
            if (folderFd >= 0)
                ::close(folderFd);
        }
    }
    removeFolder();
    return why;
}

} // namespace Viewer
