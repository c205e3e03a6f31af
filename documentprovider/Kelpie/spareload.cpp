// The spare worker: started with the socket name alone, it brings the office up before anyone
// has chosen a document, so that a document then costs only its own load. The document comes
// as LoadDocument; from there on the worker is the one that main starts with a document.

#include "officeworker.h"

#include "tsanhandoff.h"

#include <LibreOfficeKit/LibreOfficeKit.hxx>

#include <QByteArray>
#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRunnable>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <vector>

#include <unistd.h>

namespace {

// The spare's first file, share/kelpie/warm-up.odt beside the program's folder; empty when it
// is not there.
QString warmUpDocument()
{
    const QString path = QDir::cleanPath(QCoreApplication::applicationDirPath()
                                         + QStringLiteral("/../share/kelpie/warm-up.odt"));
    return QFileInfo(path).isFile() ? path : QString();
}

} // namespace

void OfficeWorker::awaitDocument(qint64 parent)
{
    m_awaitingDocument = true;
    // An application starts its spare ahead of any document and may end before the spare's
    // link is made (killed, or quitting at once); no client would ever come to end the spare.
    // Its parent's going ends it as a client's going would, once it is clear no client came.
    auto *orphaned = new QTimer(this);
    connect(orphaned, &QTimer::timeout, this, [this, parent, orphaned] {
        if (m_socket) {
            orphaned->deleteLater();
            return;
        }
        if (::getppid() != pid_t(parent))
            leaveForGood();
    });
    orphaned->start(500);
    // The office sets up its text module, fonts and layout at its first document, not at its
    // start: a new, empty text document made and dropped now takes that off the user's load.
    // Nothing of it reaches the client; the office's callbacks are not registered yet.
    m_warmingUp = true;
    lok::Office *office = m_office;
    const QString warmUpPath = warmUpDocument();
    const QByteArray warmUp =
            warmUpPath.isEmpty() ? QByteArray() : QUrl::fromLocalFile(warmUpPath).toEncoded();
    m_innnerThreadPool->start(QRunnable::create([this, office, warmUp] {
        std::unique_ptr<lok::Document> blank(office->documentLoad("private:factory/swriter", ""));
        blank.reset();
        // Nor does it read a packaged document (the zip container, its manifest, the format's
        // import) before its first file, which the empty one is not: a small one opened,
        // painted and dropped takes about a hundred milliseconds off the user's first.
        if (!warmUp.isEmpty()) {
            std::unique_ptr<lok::Document> first(office->documentLoad(warmUp.constData(), ""));
            if (first) {
                first->initializeForRendering("");
                std::vector<unsigned char> tile(256 * 256 * 4);
                first->paintTile(tile.data(), 256, 256, 0, 0, 3840, 3840);
            }
        }
        TsanHandOff::queued();
        QMetaObject::invokeMethod(
                this, [this] { warmedUp(); }, Qt::QueuedConnection);
    }));
}

void OfficeWorker::warmedUp()
{
    TsanHandOff::delivered();
    m_warmingUp = false;
    if (m_warmDocument.isNull())
        return;
    QByteArray url = m_warmDocument.toUtf8();
    m_warmDocument.clear();
    loadDocument(url.data());
}

void OfficeWorker::loadRequested(const LoEvent::Message &message)
{
    QDataStream stream(message.payload);
    QString document;
    stream >> document;
    // One worker holds one document for its whole life: the kit's state, the lock file and
    // the render queues are all that document's.
    if (!m_awaitingDocument) {
        qDebug() << "Refused LoadDocument" << document << "- the worker has its document";
        return;
    }
    m_awaitingDocument = false;
    // One load at a time: the office's load callback is one for the whole office.
    if (m_warmingUp) {
        m_warmDocument = document;
        return;
    }
    // As the command line would have given it; loadDocument reads the bytes as UTF-8.
    QByteArray url = document.toUtf8();
    loadDocument(url.data());
}
