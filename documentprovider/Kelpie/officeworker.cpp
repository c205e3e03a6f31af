// The worker as a whole: start-up and destruction, loading the document, the lock file and the
// office's temporary folders, and the forwarding of the office's callbacks. The client link,
// office commands, render scheduling and painting have files of their own.

#include "officeworker.h"

#include "basedocumentprovider.h"
#include "documentcontainer.h"
#include "loadingworkerlok.h"
#include "officekitpath.h"
#include "readingsettings.h"
#include "tsanhandoff.h"
#include "workerthread.h"

#include <LibreOfficeKit/LibreOfficeKit.hxx>
#include <LibreOfficeKit/LibreOfficeKitInit.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutexLocker>
#include <QSharedMemory>
#include <QSysInfo>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>
#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

namespace {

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
    qRegisterMetaType<QVector<LoEvent::Message>>("QVector<LoEvent::Message>");

    // The kit makes its temporary folders while it starts and loads; what stands there under
    // our process id before is not ours.
    m_kitFoldersBefore = kitTemporaryFolders();
    if (QCoreApplication::instance())
        ReadingSettings::apply(QString::fromLocal8Bit(officeKitPath()),
                               ReadingSettings::layerFolder(QCoreApplication::applicationDirPath()));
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
    // A loader waiting for a password would never let the pool become idle.
    closePasswordQuestions();
    m_innnerThreadPool->clear();
    m_innnerThreadPool->waitForDone(-1);
    qDeleteAll(m_sharedMemoryList);
    m_sharedMemoryList.clear();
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
    if (contradictsItsName(document)) {
        sendError(BaseDocumentProvider::CorruptedDocument);
        return;
    }

    // The office marks an open document with a lock file beside it. We exit without closing
    // the document, so unless the lock belongs to someone else it is ours to remove, or the
    // next worker on this file would get a read-only document.
    const QString lockFile = document.absoluteDir().filePath(
            QStringLiteral(".~lock.%1#").arg(document.fileName()));
    if (!QFileInfo::exists(lockFile))
        m_ownLockFile = lockFile;

    auto *loader = new LoadingWorkerLok(
            m_office, QByteArray(url),
            [this](lok::Document *loaded) { return setUpDocument(loaded); },
            [this](int kind) { return askPassword(kind); });
    connect(loader, &LoadingWorkerLok::progress, this, &OfficeWorker::progressReceived);
    connect(loader, &LoadingWorkerLok::loadFailed, this, [this](const QString &errorText) {
        TsanHandOff::delivered();
        m_loadError = errorText;
    });
    connect(loader, &LoadingWorkerLok::passwordRequested, this, [this] {
        TsanHandOff::delivered();
        m_passwordRequested = true;
    });
    connect(loader, &LoadingWorkerLok::documentReady, this, &OfficeWorker::documentLoaded);
    m_innnerThreadPool->start(loader, 0);
}

bool OfficeWorker::contradictsItsName(const QFileInfo &document)
{
    // Only a plain file is read here: a named pipe would block, and what cannot be read is the
    // office's to judge, as before.
    if (!document.isFile())
        return false;
    QFile file(document.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(DocumentContainer::HeadSize);
    if (DocumentContainer::contradictsName(document.fileName(), head)) {
        qInfo() << "Damaged document: no container of the kind its name says, it starts with"
                << head.toHex(' ');
        return true;
    }
    if (!file.seek(std::max<qint64>(0, file.size() - DocumentContainer::TailSize)))
        return false;
    if (DocumentContainer::cutShort(document.fileName(), head,
                                    file.read(DocumentContainer::TailSize))) {
        qInfo() << "Damaged document: a package without its end, of" << file.size() << "bytes";
        return true;
    }
    return false;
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

QStringList OfficeWorker::kitTemporaryFolders() const
{
    return OfficeTemporaryNames::ofProcess(QCoreApplication::applicationPid(), QDir::tempPath(),
                                           m_startTicks);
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

void OfficeWorker::documentLoaded(void *pointer, const QVector<LoEvent::Message> &description)
{
    TsanHandOff::delivered();
    adoptKitTemporaryFolders();
    auto *document = static_cast<lok::Document *>(pointer);
    if (!document) {
        // The signals come queued in the order the loader sent them, so its error text and
        // the password request are here.
        sendError(m_passwordRequested ? BaseDocumentProvider::PasswordProtected
                                      : errorCodeFor(m_loadError));
        return;
    }

    claimLockFile();
    // Taken in on the way out: the lock file the load wrote is ours to remove, but the document
    // is not to be handed to the render thread for a client that is gone.
    if (m_leaving)
        return;
    for (const LoEvent::Message &message : description)
        sendMessage(message);

    // The loader is done with the kit, so from here on the render thread is the only one in it.
    m_document = document;
    sendMessage(LoEvent::Message(LoEvent::LoadStatus, true));
    m_documentAnnounced = true;
    for (const LoEvent::Message &message : qAsConst(m_heldCallbacks))
        sendMessage(message);
    m_heldCallbacks.clear();
}

QVector<LoEvent::Message> OfficeWorker::setUpDocument(lok::Document *document)
{
    QVector<LoEvent::Message> description;
    document->registerCallback(globalCallback, this);
    const int type = document->getDocumentType();
    description.append(LoEvent::Message(LoEvent::DocumentType, type));

    switch (type) {
    case LOK_DOCTYPE_TEXT:
        document->initializeForRendering(R"({".uno:ShowAnnotations":{"type":"void"}})");
        describePageRectangles(document, description);
        break;
    case LOK_DOCTYPE_OTHER:
        describePageRectangles(document, description);
        break;
    case LOK_DOCTYPE_SPREADSHEET:
    case LOK_DOCTYPE_PRESENTATION:
    case LOK_DOCTYPE_DRAWING:
        document->initializeForRendering(
                R"({".uno:Author":{"type":"string","value":"Local Host #0"}})");
        describeParts(document, description);
        break;
    default:
        break;
    }
    applyEditingMarks(type);
    return description;
}

QByteArray OfficeWorker::askPassword(int kind)
{
    // Only a client that said it answers (KelpieLink does) is asked: one that speaks only the
    // older messages would leave the load waiting for ever. For it no password is given, and
    // the load ends in PasswordProtected at once.
    static const bool clientAnswers = qEnvironmentVariable("KELPIE_PASSWORD_QUESTIONS")
            == QLatin1String("1");
    if (!clientAnswers)
        return QByteArray();
    {
        QMutexLocker locker(&m_passwordLock);
        if (m_passwordClosed)
            return QByteArray();
        m_passwordAsked = true;
        m_passwordGiven = false;
    }
    sendMessage(LoEvent::Message(LoEvent::PasswordRequest, kind));

    QMutexLocker locker(&m_passwordLock);
    while (!m_passwordGiven)
        m_passwordAnswered.wait(&m_passwordLock);
    m_passwordAsked = false;
    m_passwordGiven = false;
    QByteArray password = m_password.isNull() ? QByteArray() : m_password.toUtf8();
    LoEvent::wipe(m_password);
    return password;
}

void OfficeWorker::passwordReplied(const LoEvent::Message &reply)
{
    QString password = LoEvent::decode<QString>(reply);
    {
        QMutexLocker locker(&m_passwordLock);
        // A reply nobody asked for, or a second one, is dropped.
        if (m_passwordAsked && !m_passwordGiven) {
            // Swapped, not copied: a copy would share the characters wiped below.
            m_password.swap(password);
            m_passwordGiven = true;
            m_passwordAnswered.wakeAll();
        }
    }
    LoEvent::wipe(password);
    // Shares the reply's bytes, so the received copy goes too.
    QByteArray received = reply.payload;
    LoEvent::wipe(received);
}

void OfficeWorker::closePasswordQuestions()
{
    QMutexLocker locker(&m_passwordLock);
    m_passwordClosed = true;
    LoEvent::wipe(m_password);
    m_passwordGiven = true;
    m_passwordAnswered.wakeAll();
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

void OfficeWorker::describePageRectangles(lok::Document *document,
                                          QVector<LoEvent::Message> &description)
{
    const QByteArray text = takeKitText(document->getPartPageRectangles());
    description.append(LoEvent::Message(LoEvent::PageRectangles, parsePageRectangles(text)));
}

void OfficeWorker::describeParts(lok::Document *document, QVector<LoEvent::Message> &description)
{
    const int parts = document->getParts();
    description.append(LoEvent::Message(LoEvent::PageCount, parts));
    for (int i = 0; i < parts; ++i) {
        document->setPart(i);
        long width = 0;
        long height = 0;
        document->getDocumentSize(&width, &height);
        LoEvent::PayloadPageSize size;
        size.pageIndex = i;
        size.size = QSize(int(width), int(height));
        description.append(LoEvent::Message(LoEvent::PageSize, size));

        LoEvent::PayloadPageName name;
        name.pageIndex = i;
        // An unnamed part still gets a name, the empty one.
        name.name = QString::fromUtf8(takeKitText(document->getPartName(i)));
        if (name.name.isNull())
            name.name = QLatin1String("");
        description.append(LoEvent::Message(LoEvent::PageName, name));
    }
    // Back on the first part, where a client starts: the kit tells the part changes of the
    // loop above to the document's callback only later, and its last word must not be a part
    // the client never asked for (a show opened now and then on its last slide).
    if (parts > 1)
        document->setPart(0);
}

void OfficeWorker::globalCallback(int nType, const char *pPayload, void *pData)
{
    TsanHandOff::invoke(static_cast<OfficeWorker *>(pData), "callbackImpl", Q_ARG(int, nType),
                        Q_ARG(QByteArray, QByteArray(pPayload)));
}

void OfficeWorker::callbackImpl(int type, const QByteArray &payload)
{
    TsanHandOff::delivered();
    LoEvent::PayloadCallbackEvent event;
    event.type = type;
    event.payload = payload;
    // The loader registers this callback while it sets the document up, before the client has
    // been told what the document is; what the kit says meanwhile follows the description.
    if (!m_documentAnnounced) {
        m_heldCallbacks.append(LoEvent::Message(LoEvent::CallbakEvent, event));
        return;
    }
    sendMessage(LoEvent::Message(LoEvent::CallbakEvent, event));
}
