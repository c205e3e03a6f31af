// The worker's own start-up, the client link and document loading. Rendering, the render
// thread's loop and the client's office commands live in officeworker_render.cpp.

#include "officeworker.h"

#include "basedocumentprovider.h"
#include "loadingworkerlok.h"
#include "officekitpath.h"
#include "tsanhandoff.h"

#include <LibreOfficeKit/LibreOfficeKit.hxx>
#include <LibreOfficeKit/LibreOfficeKitInit.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaObject>
#include <QSharedMemory>
#include <QSysInfo>
#include <QThreadPool>
#include <QUrl>

#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

namespace {

constexpr int headerSize = int(sizeof(LoEvent::Header));

int errorCodeFor(const QString &errorText)
{
    static const QHash<QString, int> codes {
            {QStringLiteral("Filename to load was not provided."), BaseDocumentProvider::EmptyUrl},
            {QStringLiteral("ComponentContext is not available"),
             BaseDocumentProvider::ProviderContextError},
            {QStringLiteral("ComponentLoader is not available"),
             BaseDocumentProvider::ProviderLoaderError},
            {QStringLiteral("loadComponentFromURL returned an empty reference"),
             BaseDocumentProvider::UnsupportedFileType},
            {QStringLiteral(""), BaseDocumentProvider::CorruptedDocument},
    };
    return codes.value(errorText, BaseDocumentProvider::UnknownError);
}

// "x, y, width, height; x, y, width, height; ..." in twips.
QList<QRect> parsePageRectangles(const QByteArray &text)
{
    QList<QRect> rectangles;
    const QList<QByteArray> entries = text.split(';');
    for (const QByteArray &entry : entries) {
        const QList<QByteArray> fields = entry.split(',');
        if (fields.size() < 4)
            continue;
        const QRect rect(fields.at(0).trimmed().toInt(), fields.at(1).trimmed().toInt(),
                         fields.at(2).trimmed().toInt(), fields.at(3).trimmed().toInt());
        if (rect.isValid())
            rectangles.append(rect);
    }
    return rectangles;
}

} // namespace

int OfficeWorker::cpuCount(const QString &prefix)
{
    // The pool runs one loader per CPU at most; sysfs numbers the CPUs from 0 without gaps.
    int count = 0;
    while (QFileInfo::exists(prefix + QString::number(count)))
        ++count;
    return count;
}

OfficeWorker::OfficeWorker(const QString &socketName, QObject *parent)
    : QObject(parent)
{
    m_innnerThreadPool = new QThreadPool(this);
    m_workerThread = new WorkerThread(this);
    // Other threads reach the worker through queued calls that name these types as text.
    qRegisterMetaType<RenderCommand>("RenderCommand");
    LoEvent::registerMessageMetaType();

    // The kit makes its temporary folders while it starts and loads; what stands there under
    // our process id before is not ours.
    m_kitFoldersBefore = kitTemporaryFolders();
    LibreOfficeKit *kit = lok_init_2(officeKitPath(), nullptr);
    if (!kit || !kit->pClass || kit->pClass->nSize == 0) {
        m_office = nullptr;
        sendError(BaseDocumentProvider::UnknownError);
        qFatal("Worker error: can't init the office instance");
    }
    m_office = new lok::Office(kit);

    m_innnerThreadPool->setExpiryTimeout(-1);
    m_innnerThreadPool->setMaxThreadCount(cpuCount(QStringLiteral("/sys/devices/system/cpu/cpu")));

    initServer(socketName);
    m_workerThread->start(QThread::InheritPriority);
    sendMessage(LoEvent::Message(LoEvent::OfficeReady, true));
}

OfficeWorker::~OfficeWorker()
{
    delete m_workerThread;
    m_workerThread = nullptr;
    m_innnerThreadPool->clear();
    m_innnerThreadPool->waitForDone(-1);
    qDeleteAll(m_sharedMemoryList);
    m_sharedMemoryList.clear();
}

void OfficeWorker::initServer(const QString &socketName)
{
    m_server = new QLocalServer(this);
    m_server->setMaxPendingConnections(1);
    // Only the user's own processes may drive the worker.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &OfficeWorker::newConnection);

    // With the user-only option Qt binds in a private folder and renames the socket over the
    // name, which replaces a stale socket by itself; the retry covers a bind that still
    // reports the address in use.
    if (m_server->listen(socketName))
        return;
    // Left behind by a worker that did not get to close it.
    if (m_server->serverError() == QAbstractSocket::AddressInUseError) {
        QLocalServer::removeServer(socketName);
        if (m_server->listen(socketName))
            return;
    }
    // Without a server no client can reach us, and only a client's going ends a worker: run
    // on, and we would hold the office and the document for good.
    qFatal("Server error: %s", m_server->errorString().toUtf8().constData());
}

void OfficeWorker::newConnection()
{
    QLocalSocket *socket = m_server->nextPendingConnection();
    if (!socket)
        return;
    m_socket = socket;
    connect(socket, &QLocalSocket::readyRead, this, &OfficeWorker::newCommand);
    // The client closing is the normal end of a worker: no clean-up but what would otherwise
    // outlive us (the segments, the lock file, the socket's name in the temporary folder), and
    // a status that does not look like a crash.
    connect(
            socket, &QLocalSocket::disconnected, this,
            [this] {
                releaseSharedMemory();
                releaseLockFile();
                removeKitTemporaryFolders();
                m_server->close();
                std::_Exit(EXIT_SUCCESS);
            },
            Qt::DirectConnection);
    sendDebug(QStringLiteral("Socket created"));
}

void OfficeWorker::newCommand()
{
    drainFrames(m_socket);
}

void OfficeWorker::drainFrames(QIODevice *socket)
{
    while (socket->bytesAvailable() >= headerSize) {
        char raw[headerSize];
        socket->peek(raw, headerSize);
        LoEvent::Header header;
        QDataStream headerStream(QByteArray::fromRawData(raw, headerSize));
        headerStream >> header;
        // A negative size carries no payload: the header alone is the message. The packed
        // field is copied out first: qMax would bind a reference to its misaligned address.
        const qint32 sizePayload = header.sizePayload;
        if (socket->bytesAvailable() < headerSize + qint64(qMax(0, sizePayload)))
            return;
        LoEvent::Message message;
        QDataStream stream(socket);
        stream >> message;
        runCommand(message);
    }
}

void OfficeWorker::sendMessage(const LoEvent::Message &message)
{
    if (QThread::currentThread() != thread()) {
        TsanHandOff::queued();
        QMetaObject::invokeMethod(this, "sendMessage", Qt::AutoConnection,
                                  Q_ARG(LoEvent::Message, message));
        return;
    }
    TsanHandOff::delivered();
    if (!m_socket || m_socket->state() != QLocalSocket::ConnectedState) {
        m_sendQueue.enqueue(message);
        return;
    }
    QDataStream stream(m_socket);
    while (!m_sendQueue.isEmpty())
        stream << m_sendQueue.dequeue();
    stream << message;
}

void OfficeWorker::sendError(int error)
{
    sendMessage(LoEvent::Message(LoEvent::Error, error));
}

void OfficeWorker::sendDebug(const QString &errorString)
{
    sendMessage(LoEvent::Message(LoEvent::Debug, errorString));
}

void OfficeWorker::loadDocument(char *url)
{
    qInfo() << "Load documend" << url;

    // Read as the office reads it: UTF-8, and a plain path is a URL relative to the working
    // folder. Read as Latin-1, no name with letters beyond ASCII would pass.
    const QUrl location(QString::fromUtf8(url), QUrl::TolerantMode);
    const QFileInfo document(location.path(QUrl::FullyDecoded));
    if (!document.exists()) {
        sendError(BaseDocumentProvider::FileNotFound);
        return;
    }

    // The office marks an open document with a lock file beside it. We exit without closing
    // the document, so unless the lock belongs to someone else it is ours to remove, or the
    // next worker on this file would get a read-only document.
    const QString lockFile = document.absoluteDir().filePath(
            QStringLiteral(".~lock.%1#").arg(document.fileName()));
    if (!QFileInfo::exists(lockFile))
        m_ownLockFile = lockFile;

    auto *loader = new LoadingWorkerLok(m_office, QByteArray(url));
    connect(loader, &LoadingWorkerLok::progress, this, &OfficeWorker::progressReceived);
    connect(loader, &LoadingWorkerLok::loadFailed, this,
            [this](const QString &errorText) {
                TsanHandOff::delivered();
                m_loadError = errorText;
            });
    connect(loader, &LoadingWorkerLok::documentReady, this, &OfficeWorker::documentLoaded);
    m_innnerThreadPool->start(loader, 0);
}

QByteArray OfficeWorker::readLockFile() const
{
    QFile lock(m_ownLockFile);
    return !m_ownLockFile.isEmpty() && lock.open(QIODevice::ReadOnly) ? lock.readAll()
                                                                        : QByteArray();
}

void OfficeWorker::claimLockFile()
{
    // ",office user,system user,host,time,profile URL;": the office's own record of who holds
    // the document. Ours names our user on our host.
    const QByteArray content = readLockFile();
    const QList<QByteArray> fields = content.split(',');
    const passwd *user = getpwuid(geteuid());
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    const bool ours = fields.size() >= 5 && user && fields.at(1) == user->pw_name
            && (fields.at(2) == host || fields.at(2).startsWith(host + '.'));
    if (ours)
        m_ownLockContent = content;
    else
        m_ownLockFile.clear();
}

void OfficeWorker::releaseLockFile()
{
    // Only as we found it after the load: a lock that someone replaced since is theirs.
    if (!m_ownLockContent.isEmpty() && readLockFile() == m_ownLockContent)
        QFile::remove(m_ownLockFile);
}

QStringList OfficeWorker::kitTemporaryFolders()
{
    // The office names them "lu", its process id and a random part, ".tmp".
    const QString pattern = QStringLiteral("lu%1*.tmp").arg(QCoreApplication::applicationPid());
    return QDir(QDir::tempPath())
            .entryList({pattern}, QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

void OfficeWorker::adoptKitTemporaryFolders()
{
    if (m_kitFoldersAdopted)
        return;
    m_kitFoldersAdopted = true;
    for (const QString &name : kitTemporaryFolders()) {
        if (!m_kitFoldersBefore.contains(name))
            m_kitFolders.append(name);
    }
}

void OfficeWorker::removeKitTemporaryFolders()
{
    // We end without the office's own shutdown, which would remove them.
    adoptKitTemporaryFolders();
    const QDir tmp(QDir::tempPath());
    for (const QString &name : qAsConst(m_kitFolders)) {
        QDir folder(tmp.filePath(name));
        if (!folder.removeRecursively())
            QFile::remove(tmp.filePath(name));
    }
}

void OfficeWorker::progressReceived(int progress)
{
    TsanHandOff::delivered();
    sendMessage(LoEvent::Message(LoEvent::LoadProgress, progress));
}

void OfficeWorker::documentLoaded(void *pointer)
{
    TsanHandOff::delivered();
    adoptKitTemporaryFolders();
    auto *document = static_cast<lok::Document *>(pointer);
    if (!document) {
        // Both signals come queued from the loader's thread, so its error text is here.
        sendError(errorCodeFor(m_loadError));
        return;
    }

    claimLockFile();
    document->registerCallback(globalCallback, this);
    const int type = document->getDocumentType();
    sendMessage(LoEvent::Message(LoEvent::DocumentType, type));

    switch (type) {
    case LOK_DOCTYPE_TEXT:
        document->initializeForRendering(R"({".uno:ShowAnnotations":{"type":"void"}})");
        sendPageRectangles(document);
        break;
    case LOK_DOCTYPE_OTHER:
        sendPageRectangles(document);
        break;
    case LOK_DOCTYPE_SPREADSHEET:
    case LOK_DOCTYPE_PRESENTATION:
    case LOK_DOCTYPE_DRAWING:
        document->initializeForRendering(
                R"({".uno:Author":{"type":"string","value":"Local Host #0"}})");
        sendParts(document);
        break;
    default:
        break;
    }

    // Until the document is published the render thread drops what it takes, so publishing it
    // only after the calls above keeps the two threads from calling the kit at once.
    m_document = document;
    sendMessage(LoEvent::Message(LoEvent::LoadStatus, true));
}

QByteArray OfficeWorker::takeKitText(char *text)
{
    // Texts from the kit are malloc'ed and ours to release.
    if (!text)
        return QByteArray();
    QByteArray copy(text);
    std::free(text);
    return copy;
}

void OfficeWorker::sendPageRectangles(lok::Document *document)
{
    const QByteArray text = takeKitText(document->getPartPageRectangles());
    sendMessage(LoEvent::Message(LoEvent::PageRectangles, parsePageRectangles(text)));
}

void OfficeWorker::sendParts(lok::Document *document)
{
    const int parts = document->getParts();
    sendMessage(LoEvent::Message(LoEvent::PageCount, parts));
    for (int i = 0; i < parts; ++i) {
        document->setPart(i);
        long width = 0;
        long height = 0;
        document->getDocumentSize(&width, &height);
        LoEvent::PayloadPageSize size;
        size.pageIndex = i;
        size.size = QSize(int(width), int(height));
        sendMessage(LoEvent::Message(LoEvent::PageSize, size));

        LoEvent::PayloadPageName name;
        name.pageIndex = i;
        // An unnamed part still gets a name, the empty one.
        name.name = QString::fromUtf8(takeKitText(document->getPartName(i)));
        if (name.name.isNull())
            name.name = QLatin1String("");
        sendMessage(LoEvent::Message(LoEvent::PageName, name));
    }
}

void OfficeWorker::globalCallback(int nType, const char *pPayload, void *pData)
{
    TsanHandOff::queued();
    QMetaObject::invokeMethod(static_cast<OfficeWorker *>(pData), "callbackImpl",
                              Qt::AutoConnection, Q_ARG(int, nType),
                              Q_ARG(QByteArray, QByteArray(pPayload)));
}

void OfficeWorker::callbackImpl(int type, const QByteArray &payload)
{
    TsanHandOff::delivered();
    LoEvent::PayloadCallbackEvent event;
    event.type = type;
    event.payload = payload;
    sendMessage(LoEvent::Message(LoEvent::CallbakEvent, event));
}
