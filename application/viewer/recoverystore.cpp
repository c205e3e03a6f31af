/*
 * Renews a document's recovery copy on disk while changes to it keep coming. A change starts a
 * single-shot timer, whose timeout creates a run that has the worker write into a private folder;
 * when the worker has answered, the store renames the result into place. The writer has at most
 * one current run, and a change that arrives during it starts the timer again afterwards. A run
 * that is no longer wanted is detached rather than stopped, so it may outlive the writer that
 * started it.
 */
#include "recoverystore.h"

#include "kelpielink.h"
#include "statefolder.h"
#include "workerwrite.h"

#include <LibreOfficeKit/LibreOfficeKitEnums.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cerrno>
#include <cstdio>
#include <cstring>

Q_DECLARE_LOGGING_CATEGORY(lcViewer)

namespace Viewer {

/// One copy, written by the worker into a private folder beside the copies, then put in place.
class RecoveryCopyRun : public WorkerWrite
{
public:
    RecoveryCopyRun(const RecoveryStore &store, const QString &document, int documentType,
                    QObject *parent)
        : WorkerWrite(store.folder() + QStringLiteral("/copy-XXXXXX"),
                      QStringLiteral("copy.") + RecoveryStore::formatFor(documentType), parent)
        , m_store(store)
        , m_document(document)
        , m_documentType(documentType)
    { }

    void start(KelpieLink *link) { send(link, RecoveryStore::formatFor(m_documentType)); }
    void abandon() { m_abandoned = true; }

protected:
    // The abandoned case is tested first, so that a late but successful answer cannot bring back a
    // copy that clear() has removed. The reason stays empty only when keep() has moved the file
    // into place.
    QString complete(bool saved, bool workerLost) override
    {
        QString why;
        if (m_abandoned)
            why = QStringLiteral("the document's changes were saved or discarded meanwhile");
        else if (workerLost)
            why = QStringLiteral("the worker ended");
        else if (!saved || QFileInfo(workingPath()).size() <= 0)
            why = QStringLiteral("the office could not store it");
        else if (!m_store.keep(m_document, m_documentType, workingPath()))
            why = QStringLiteral("it could not be put in place");
        // Only after keep(), which needs the written file still in this folder.
        removeFolder();
        return why;
    }

private:
    // Held by value, because an abandoned run can outlive the writer and the writer's store can be
    // replaced meanwhile.
    RecoveryStore m_store;
    QString m_document;
    int m_documentType;
    bool m_abandoned = false;
};

RecoveryStore::RecoveryStore(const QString &folder)
    : m_folder(folder)
{ }

QString RecoveryStore::defaultFolder()
{
    return stateFolder() + QStringLiteral("/recovery");
}

// The canonical path is empty for a file that does not exist; the absolute path then stands in, so
// that a vanished document still has a key.
QString RecoveryStore::keyOf(const QString &document) const
{
    const QFileInfo info(document);
    const QString canonical = info.canonicalFilePath();
    const QString path = canonical.isEmpty() ? info.absoluteFilePath() : canonical;
    return QString::fromLatin1(
            QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// The result serves both as the format asked of the worker and as the copy's extension. Text
// documents and unlisted types share the default.
QString RecoveryStore::formatFor(int documentType)
{
    switch (documentType) {
    case LOK_DOCTYPE_SPREADSHEET:
        return QStringLiteral("ods");
    case LOK_DOCTYPE_PRESENTATION:
        return QStringLiteral("odp");
    case LOK_DOCTYPE_DRAWING:
        return QStringLiteral("odg");
    default:
        return QStringLiteral("odt");
    }
}

QString RecoveryStore::copyPath(const QString &document, int documentType) const
{
    return m_folder + QLatin1Char('/') + keyOf(document) + QLatin1Char('.')
            + formatFor(documentType);
}

// The key is hexadecimal digits only, so nothing in it acts as a wildcard. Matching any extension
// finds the copy without knowing the document's type.
QString RecoveryStore::copyOf(const QString &document) const
{
    const QStringList copies = QDir(m_folder).entryList({keyOf(document) + QStringLiteral(".*")},
                                                        QDir::Files);
    return copies.isEmpty() ? QString() : m_folder + QLatin1Char('/') + copies.constFirst();
}

bool RecoveryStore::keep(const QString &document, int documentType, const QString &written) const
{
    const QString target = copyPath(document, documentType);
    // A copy of another kind, from a document that was replaced by one of another kind.
    const QString earlier = copyOf(document);
    if (!earlier.isEmpty() && earlier != target)
        QFile::remove(earlier);
    // Replaces an existing target in one step. This needs both names on one file system, which
    // holds for a run because its folder is made inside the store's.
    if (::rename(QFile::encodeName(written).constData(), QFile::encodeName(target).constData())
        != 0) {
        qCWarning(lcViewer, "Cannot keep the recovery copy %s: %s", qPrintable(target),
                  std::strerror(errno));
        return false;
    }
    return true;
}

// Looks again after each deletion, since copies with different extensions may share the key.
// Returning at the first failure also keeps a file that cannot be deleted from looping forever.
bool RecoveryStore::remove(const QString &document) const
{
    for (QString copy = copyOf(document); !copy.isEmpty(); copy = copyOf(document)) {
        if (!QFile::remove(copy)) {
            qCWarning(lcViewer, "Cannot remove the recovery copy %s", qPrintable(copy));
            return false;
        }
    }
    return true;
}

RecoveryWriter::RecoveryWriter(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(DefaultInterval);
    connect(&m_timer, &QTimer::timeout, this, &RecoveryWriter::write);
}

RecoveryWriter::~RecoveryWriter()
{
    abandonRun();
}

void RecoveryWriter::setDocument(const QString &document, int documentType, KelpieLink *link)
{
    m_timer.stop();
    // Before m_link changes, since abandonRun() hands the run to the link it was started on.
    abandonRun();
    m_document = document;
    m_documentType = documentType;
    m_link = link;
    m_changedDuringWrite = false;
}

// A running timer is not restarted, so steady typing cannot put the copy off: with 30000 ms,
// changes at 0, 10 and 29 seconds lead to one write at 30.
void RecoveryWriter::noteChange()
{
    if (m_document.isEmpty())
        return;
    if (m_run)
        m_changedDuringWrite = true;
    else if (!m_timer.isActive())
        m_timer.start();
}

void RecoveryWriter::clear()
{
    m_timer.stop();
    // Before the removal below, or the run could still put a new copy in place afterwards.
    abandonRun();
    m_changedDuringWrite = false;
    if (!m_document.isEmpty())
        m_store.remove(m_document);
}

void RecoveryWriter::abandonRun()
{
    if (!m_run)
        return;
    // The worker may still be writing into the run's folder: the run stays until it answers
    // (or ends), and then keeps nothing.
    m_run->abandon();
    // The finished() handler uses this writer, which may be about to be destroyed. The new parent
    // keeps the writer's destructor from deleting the run as its child.
    disconnect(m_run, nullptr, this, nullptr);
    m_run->setParent(m_link);
    if (!m_run->isRunning())
        delete m_run;
    else
        connect(m_run, &WorkerWrite::finished, m_run, &QObject::deleteLater);
    m_run = nullptr;
}

// The early returns do not start the timer again; the next noteChange() does.
void RecoveryWriter::write()
{
    // Only setDocument() fills m_link, with a KelpieLink, which makes the cast valid; the QPointer
    // turns null when the link is destroyed.
    auto *link = static_cast<KelpieLink *>(m_link.data());
    if (m_run || !link || !link->isConnected())
        return;
    if (!makeStateFolder(m_store.folder()))
        return;
    auto *run = new RecoveryCopyRun(m_store, m_document, m_documentType, this);
    if (!run->isValid()) {
        delete run;
        return;
    }
    m_run = run;
    connect(run, &WorkerWrite::finished, this, [this, run](bool ok, const QString &why) {
        // Cleared before copyWritten() is emitted, so that a slot calling noteChange() or clear()
        // finds no run. The run is emitting this signal, hence deleteLater() instead of delete.
        m_run = nullptr;
        run->deleteLater();
        if (ok) {
            emit copyWritten(m_store.copyOf(m_document));
        } else {
            qCWarning(lcViewer, "No recovery copy of %s: %s", qPrintable(m_document),
                      qPrintable(why));
        }
        if (m_changedDuringWrite) {
            m_changedDuringWrite = false;
            m_timer.start();
        }
    });
    run->start(link);
}

} // namespace Viewer
