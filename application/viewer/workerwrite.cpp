/*
 * Runs one save through the worker in a folder made by the constructor and removed by the
 * destructor at the latest. Every outcome of send() meets in end(), which lets only the first
 * through, calls complete() and then emits finished(); fail() emits it without complete().
 */
#include "workerwrite.h"

#include "kelpielink.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <cstdlib>
#include <cstring>

Q_DECLARE_LOGGING_CATEGORY(lcViewer)

namespace Viewer {

WorkerWrite::WorkerWrite(const QString &folderTemplate, const QString &fileName, QObject *parent)
    : QObject(parent)
    , m_fileName(fileName)
{
    QByteArray name = QFile::encodeName(folderTemplate);
    // mkdtemp() replaces the X's in place, so the name then holds the real path.
    if (::mkdtemp(name.data())) {
        m_folder = QFile::decodeName(name);
    } else {
        // Kept before logging, which may change errno.
        m_folderError = errno;
        qCWarning(lcViewer, "Cannot make a private folder %s: %s", name.constData(),
                  std::strerror(m_folderError));
    }
}

WorkerWrite::~WorkerWrite()
{
    removeFolder();
}

QString WorkerWrite::workingPath() const
{
    return m_folder.isEmpty() ? QString() : m_folder + QLatin1Char('/') + m_fileName;
}

KelpieLink *WorkerWrite::link() const
{
    return static_cast<KelpieLink *>(m_link.data());
}

void WorkerWrite::removeFolder()
{
    // To QDir an empty path is the current directory, which would be removed instead.
    if (m_folder.isEmpty())
        return;
    if (!QDir(m_folder).removeRecursively())
        qCWarning(lcViewer, "Cannot remove the private folder %s", qPrintable(m_folder));
    m_folder.clear();
}

void WorkerWrite::send(KelpieLink *link, const QString &format, const QString &filterOptions)
{
    m_running = true;
    if (!link || !link->isConnected()) {
        // Put off to the event loop, so that finished() never comes before send() returns.
        QTimer::singleShot(0, this, [this] { end(false, true); });
        return;
    }
    m_link = link;
    // The worker and the kit read a URL: as a plain path, "#", "?" or "%" in a name would
    // name another file.
    const QString url = QUrl::fromLocalFile(workingPath()).toString(QUrl::FullyEncoded);
    // The link may report other saves too; only the URL sent below marks this one.
    m_answer = connect(link, &KelpieLink::saveAsStatus, this,
                       [this, url](const LoEvent::PayloadSaveAsStatus &status) {
                           if (status.path == url)
                               end(status.status, false);
                       });
    m_lost = connect(link, &KelpieLink::workerFinished, this,
                     [this](int, QProcess::ExitStatus) { end(false, true); });
    m_broken = connect(link, &KelpieLink::disconnected, this, [this] { end(false, true); });
    // A link that goes away takes the answer with it.
    connect(link, &QObject::destroyed, this, [this] { end(false, true); });
    // Asked last, with all the handlers in place.
    link->saveAs(url, format, filterOptions);
}

void WorkerWrite::fail(const QString &errorString)
{
    m_running = true;
    QTimer::singleShot(0, this, [this, errorString] {
        m_running = false;
        removeFolder();
        emit finished(false, errorString);
    });
}

void WorkerWrite::end(bool saved, bool workerLost)
{
    // One loss can raise several signals, such as workerFinished and disconnected; the later ones
    // stop here.
    if (!m_running)
        return;
    m_running = false;
    disconnect(m_answer);
    disconnect(m_lost);
    disconnect(m_broken);
    if (m_link)
        m_link->disconnect(this);
    // Runs before m_link is cleared, so that link() still works in complete().
    const QString why = complete(saved, workerLost);
    m_link.clear();
    emit finished(why.isEmpty(), why);
}

} // namespace Viewer
