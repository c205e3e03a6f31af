#include "exportrun.h"

#include "pdfname.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

Q_DECLARE_LOGGING_CATEGORY(lcViewer)

namespace Viewer {

namespace {

bool sameFileSystem(const QString &a, const QString &b)
{
    struct stat first;
    struct stat second;
    return ::stat(QFile::encodeName(a).constData(), &first) == 0
            && ::stat(QFile::encodeName(b).constData(), &second) == 0
            && first.st_dev == second.st_dev;
}

// The office writes its own temporary file beside the file it saves, and leaves it when the
// worker ends early; neither belongs among the user's documents.
QString privateFolderFor(const QString &target)
{
    const QString folder = QFileInfo(target).absolutePath();
    const QStringList candidates {QStandardPaths::writableLocation(QStandardPaths::CacheLocation),
                                  QDir::tempPath()};
    for (const QString &candidate : candidates) {
        if (!candidate.isEmpty() && QDir().mkpath(candidate) && sameFileSystem(candidate, folder))
            return candidate;
    }
    // Elsewhere the move is a copy.
    return QDir::tempPath();
}

} // namespace

ExportRun::ExportRun(const QString &target, const QString &document, QObject *parent)
    : WorkerWrite(privateFolderFor(target) + QStringLiteral("/export-XXXXXX"),
                  QFileInfo(target).fileName(), parent)
    , m_target(target)
    , m_document(document)
{ }

void ExportRun::start(KelpieLink *link)
{
    send(link, QStringLiteral("pdf"));
}

QString ExportRun::complete(bool saved, bool workerLost)
{
    Q_UNUSED(workerLost)
    return finish(saved) ? QString() : qtTrId("mirelle-vw-export_failed");
}

bool ExportRun::finish(bool saved)
{
    if (!saved || !QFileInfo(workingPath()).isFile())
        return false;
    const QString working = workingPath();
    if (m_document.isEmpty()) {
        // A name the caller chose is replaced, in one step where the file system allows.
        if (::rename(QFile::encodeName(working).constData(),
                     QFile::encodeName(m_target).constData())
            == 0)
            return true;
        if (errno != EXDEV) {
            qCWarning(lcViewer, "Cannot move the exported PDF to %s: %s", qPrintable(m_target),
                      std::strerror(errno));
            return false;
        }
        QFile::remove(m_target);
    } else if (QFileInfo::exists(m_target)) {
        // The name was free when the export began; another export has taken it since.
        m_target = freePdfPath(QFileInfo(m_target).absolutePath(), m_document);
    }
    QFile written(working);
    if (!written.rename(m_target)) {
        qCWarning(lcViewer, "Cannot move the exported PDF to %s: %s", qPrintable(m_target),
                  qPrintable(written.errorString()));
        return false;
    }
    return true;
}

} // namespace Viewer
