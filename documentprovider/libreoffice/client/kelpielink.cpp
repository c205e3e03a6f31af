/*
 * Runs the client end of a connection to an office worker process, from launching it to handing
 * over what it leaves behind. A start closes the old link, passes the old process to the reaper,
 * launches the new one and tries the local socket from a timer until it connects, times out or the
 * process ends. Incoming frames are read on readyRead and sent through dispatch(), which turns
 * each into signals; outgoing commands are packed into a message and go through sendMessage(). The
 * socket pointer, the connect clock and the attempt counter together hold the connection state, so
 * the order in which they are changed matters. Handlers may close or restart the link during a
 * signal, which is why several steps test that state again afterwards.
 */
#include "kelpielink.h"

#include "framereader.h"
#include "officetemporarynames.h"
#include "socketpath.h"
#include "tilesegment.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <cstring>

namespace {

// A failed connect to a local socket is one cheap system call; a short rhythm keeps the first
// tile from waiting on our retries rather than on the worker's start-up.
constexpr int retryInterval = 5;

} // namespace

KelpieLink::KelpieLink(QObject *parent)
    : QObject(parent)
    , m_environment(QProcessEnvironment::systemEnvironment())
    , m_retry(new QTimer(this))
    , m_exitTimer(new QTimer(this))
{
    // Registered by type so that the signals carrying these records also work over queued
    // connections, which must store a copy of each argument.
    LoEvent::registerMessageMetaType();
    qRegisterMetaType<LoEvent::PayloadPageSize>();
    qRegisterMetaType<LoEvent::PayloadPageName>();
    qRegisterMetaType<LoEvent::PayloadNewPage>();
    qRegisterMetaType<LoEvent::PayloadNewTile>();
    qRegisterMetaType<LoEvent::PayloadUnoEvent>();
    qRegisterMetaType<LoEvent::PayloadSaveAsStatus>();
    qRegisterMetaType<QList<QRect>>();
    qRegisterMetaType<QProcess::ExitStatus>();
    m_retry->setSingleShot(true);
    m_retry->setInterval(retryInterval);
    connect(m_retry, &QTimer::timeout, this, &KelpieLink::tryConnect);
    m_exitTimer->setSingleShot(true);
    // The process is looked up when the timer fires, not when it is armed, so a process already
    // given to the reaper is left to the reaper's own deadline.
    connect(m_exitTimer, &QTimer::timeout, this, [this] {
        if (m_process && m_process->state() != QProcess::NotRunning)
            m_process->kill();
    });
}

KelpieLink::~KelpieLink()
{
    // Never reached, it would not end by itself.
    const bool unreached = isConnecting();
    m_retry->stop();
    if (unreached && m_process && m_process->state() != QProcess::NotRunning)
        m_process->kill();
    if (m_socket) {
        // abort() can emit disconnected() synchronously. Still connected, the handler from
        // socketConnected() would run inside the destructor, announce the loss and set m_socket to
        // null under the lines below.
        m_socket->disconnect(this);
        // Closed now rather than from the event loop, so that the worker sees its client go.
        m_socket->flush();
        // Whatever flush() could not write without blocking is discarded here.
        m_socket->abort();
        delete m_socket;
        m_socket = nullptr;
    }
    // Never waited for here: the reaper sees it to its end.
    releaseProcess();
}

// Takes effect at the next start; a worker already running keeps the environment it was given.
void KelpieLink::setProcessEnvironment(const QProcessEnvironment &environment)
{
    m_environment = environment;
}

QProcessEnvironment KelpieLink::processEnvironment() const
{
    return m_environment;
}

// Read after each failed try, so a change also applies to an attempt under way.
void KelpieLink::setConnectTimeout(int milliseconds)
{
    m_connectTimeout = milliseconds;
}

int KelpieLink::connectTimeout() const
{
    return m_connectTimeout;
}

void KelpieLink::setCopyTiles(bool copy)
{
    m_copyTiles = copy;
}

bool KelpieLink::copyTiles() const
{
    return m_copyTiles;
}

// Read when a process is created; changing it later does not redirect a running worker.
void KelpieLink::setForwardWorkerOutput(bool forward)
{
    m_forwardOutput = forward;
}

bool KelpieLink::forwardWorkerOutput() const
{
    return m_forwardOutput;
}

// Read when the worker ends, so it can still be changed while the worker runs.
void KelpieLink::setReapWhenFinished(bool reap)
{
    m_reapWhenFinished = reap;
}

bool KelpieLink::reapWhenFinished() const
{
    return m_reapWhenFinished;
}

// The counter is shared by all links of this process and the process id keeps two applications
// apart: process 4242 gets kelpie-4242-1, then kelpie-4242-2.
QString KelpieLink::nextSocketName()
{
    static std::atomic<int> counter {0};
    return QStringLiteral("kelpie-%1-%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

void KelpieLink::start(const QString &program, const QString &document)
{
    start(program, document, nextSocketName());
}

void KelpieLink::start(const QString &program, const QString &document, const QString &name)
{
    startProcess(program, {document, name}, name);
}

void KelpieLink::startSpare(const QString &program)
{
    startSpare(program, nextSocketName());
}

void KelpieLink::startSpare(const QString &program, const QString &name)
{
    startProcess(program, {name}, name);
}

void KelpieLink::loadDocument(const QString &document)
{
    sendMessage(LoEvent::Message(LoEvent::LoadDocument, document));
}

void KelpieLink::startProcess(const QString &program, const QStringList &arguments,
                              const QString &name)
{
    // close() must come before releaseProcess(): it kills a worker that was not reached yet and
    // sets the exit deadline of one that was. After the release m_process is null and neither
    // would happen.
    close();
    releaseProcess();

    // A worker that cannot listen would only end before anyone reached it.
    const QString problem = LocalSocketPath::problem(name,
                                                     LocalSocketPath::tempPathOf(m_environment));
    if (!problem.isEmpty()) {
        // This path does not get to beginConnecting(), so the attempt is counted here. Otherwise a
        // failure still queued from the previous attempt would match and be emitted as well.
        ++m_attempt;
        m_socketName = name;
        fail(problem);
        return;
    }

    const QString tmp = m_environment.value(QStringLiteral("TMPDIR"));
    // Compares cleaned absolute paths: /tmp and /tmp/ agree, while a symbolic link to the same
    // folder still warns. It is only a warning, and the start goes on.
    if (!tmp.isEmpty() && QDir(tmp).absolutePath() != QDir(QDir::tempPath()).absolutePath()) {
        qWarning() << "Worker TMPDIR" << tmp << "differs from ours" << QDir::tempPath()
                   << "- local socket and shared-memory names will not match";
    }

    m_process = new QProcess(this);
    // This client answers PasswordRequest, so its worker may ask; a worker started without
    // the variable ends a protected document's load at once, as workers always did.
    QProcessEnvironment environment = m_environment;
    // A value the caller has set wins, even an empty one, whereas the parent's process id below is
    // overwritten every time.
    if (!environment.contains(QStringLiteral("KELPIE_PASSWORD_QUESTIONS")))
        environment.insert(QStringLiteral("KELPIE_PASSWORD_QUESTIONS"), QStringLiteral("1"));
    // A spare ends with us; we may be gone before it looks who started it.
    environment.insert(QStringLiteral("KELPIE_PARENT_PID"),
                       QString::number(QCoreApplication::applicationPid()));
    // Both variables went into a local copy, so processEnvironment() still returns exactly what
    // the caller set.
    m_process->setProcessEnvironment(environment);
    // Nothing reads the worker's output here, so no pipe may fill up with it.
    if (m_forwardOutput) {
        m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    } else {
        m_process->setStandardOutputFile(QProcess::nullDevice());
        m_process->setStandardErrorFile(QProcess::nullDevice());
    }
    connect(m_process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            &KelpieLink::processFinished);
    // Both times are taken before the process is launched, so that they precede whatever the
    // worker creates.
    const QDateTime startedAt = QDateTime::currentDateTime();
    const qint64 startedAtClock = OfficeTemporaryNames::clockMilliseconds();
    // Filled in once the process really runs, so a program that fails to start leaves the record
    // empty. The id has to be noted now because QProcess reports 0 after the process has ended.
    connect(m_process, &QProcess::started, this, [this, name, startedAt, startedAtClock] {
        m_worker.startedAt = startedAt;
        m_worker.startedAtClock = startedAtClock;
        m_worker.processId = m_process->processId();
        m_worker.tempPath = LocalSocketPath::tempPathOf(m_environment);
        m_worker.socketName = name;
    });
    // QProcess does not emit finished() for a program that never started, so that case is caught
    // here. A crash later on arrives through processFinished().
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            processFailedToStart();
    });
    // Must precede start(), which may report a failure before it returns. In the other order
    // beginConnecting() would raise m_attempt after that failure was queued, the failure would be
    // dropped, and the link would keep trying until the timeout.
    beginConnecting(name);
    m_process->start(program, arguments);
}

void KelpieLink::connectToWorker(const QString &socketName)
{
    close();
    beginConnecting(socketName);
}

void KelpieLink::beginConnecting(const QString &socketName)
{
    ++m_attempt;
    m_socketName = socketName;
    // The text of the last failure stays readable until the next attempt clears it here.
    m_errorString.clear();
    m_socket = new QLocalSocket(this);
    connect(m_socket, &QLocalSocket::connected, this, &KelpieLink::socketConnected);
    connect(m_socket, &QLocalSocket::errorOccurred, this, &KelpieLink::socketFailed);
    connect(m_socket, &QLocalSocket::readyRead, this, &KelpieLink::readFrames);
    // The clock is also the state flag: it is valid from here until socketConnected() or
    // endConnecting() invalidates it, and isConnecting() and socketFailed() rely on that.
    m_connectClock.start();
    // The first try, too, comes from the event loop, so that no signal is emitted inside
    // start() or connectToWorker().
    m_retry->start(0);
}

// Stays true in the pauses between tries, when the socket is unconnected. After a success the
// clock is invalid, so a link that the worker closes later does not count as connecting again.
bool KelpieLink::isConnecting() const
{
    return m_socket && m_socket->state() != QLocalSocket::ConnectedState
            && m_connectClock.isValid();
}

void KelpieLink::tryConnect()
{
    if (!m_socket)
        return;
    // connectToServer() refuses a socket that is already connecting or connected, so what is left
    // of an earlier try is dropped first.
    m_socket->abort();
    m_socket->connectToServer(m_socketName);
}

void KelpieLink::socketFailed()
{
    // Errors on an established link, such as the worker closing its end, also arrive here. The
    // clock is invalid by then, and the disconnected() handler deals with them.
    if (!m_socket || !m_connectClock.isValid())
        return;
    // Tested only after a failed try, so at least one try is made: with a timeout of 0 the first
    // failure ends the attempt, and with 60000 a new try follows about 5 ms after each failure for
    // a minute.
    if (m_connectClock.elapsed() >= m_connectTimeout) {
        fail(QStringLiteral("No worker listening on %1 after %2 ms: %3")
                     .arg(m_socketName)
                     .arg(m_connectTimeout)
                     .arg(m_socket->errorString()));
        return;
    }
    // The worker starts the office kit before it listens, which takes a while.
    m_retry->start(retryInterval);
}

void KelpieLink::socketConnected()
{
    m_retry->stop();
    m_connectClock.invalidate();
    // Watched for only from now on, so that the abort() calls between connection tries cannot look
    // like a lost link.
    connect(m_socket, &QLocalSocket::disconnected, this, [this] {
        // What arrived before the close is still read.
        readFrames();
        // A handler run by readFrames() may have called close(), which sets m_socket to null; the
        // loss is then not announced.
        if (!m_socket)
            return;
        m_socket->disconnect(this);
        // Deleted later because this code runs inside a signal of that very socket.
        m_socket->deleteLater();
        m_socket = nullptr;
        // Emitted last, with m_socket already null, so a handler can begin a new attempt right
        // here.
        emit disconnected();
    });
    // A handler may close the link in this signal, hence the test of m_socket that follows.
    emit connected();
    // Data may have come with the connection, before readyRead was watched for.
    if (m_socket && m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &KelpieLink::readFrames, Qt::QueuedConnection);
}

void KelpieLink::endConnecting()
{
    m_retry->stop();
    m_connectClock.invalidate();
    if (m_socket) {
        // Disconnected before abort(), so that dropping the socket does not call back into this
        // link.
        m_socket->disconnect(this);
        m_socket->abort();
        // fail() can get here from the socket's own errorOccurred() signal, so the socket must
        // survive until control is back in the event loop.
        m_socket->deleteLater();
        m_socket = nullptr;
    }
}

void KelpieLink::fail(const QString &reason)
{
    // Comes before the kill: with isConnecting() false, the finished() that the kill brings about
    // is not taken for a second failure. errorString() is set at once, while failed() follows
    // later.
    endConnecting();
    m_errorString = reason;
    if (m_process && m_process->state() != QProcess::NotRunning)
        m_process->kill();
    // Reported from the event loop, and only if no new attempt has begun since.
    const int attempt = m_attempt;
    // If attempt 3 fails and start() is called before the event loop runs, m_attempt is 4 and the
    // captured 3 no longer matches. close() does not count as an attempt, so failed() still comes
    // after it.
    QMetaObject::invokeMethod(
            this,
            [this, attempt, reason] {
                if (attempt == m_attempt)
                    emit failed(reason);
            },
            Qt::QueuedConnection);
}

void KelpieLink::processFailedToStart()
{
    fail(QStringLiteral("Cannot start %1: %2").arg(m_process->program(), m_process->errorString()));
}

void KelpieLink::processFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    // With the process gone nothing will listen on that name, so the attempt ends now instead of
    // running into the timeout. The process object itself is kept until releaseProcess().
    if (isConnecting()) {
        fail(QStringLiteral("Worker exited (code %1) before it listened on %2")
                     .arg(exitCode)
                     .arg(m_socketName));
    }
    m_exitTimer->stop();
    if (m_reapWhenFinished)
        reapWorker();
    emit workerFinished(exitCode, exitStatus);
}

void KelpieLink::reapWorker()
{
    WorkerReaper::reap(m_worker);
    // Emptied so that a later releaseProcess() does not hand the same worker over a second time.
    m_worker = WorkerReaper::Worker();
}

void KelpieLink::releaseProcess()
{
    if (!m_process)
        return;
    QProcess *process = m_process;
    m_process = nullptr;
    // From here on the old process can no longer trigger workerFinished() or failed() on this
    // link.
    process->disconnect(this);
    // The timer kills whatever m_process points to when it fires, which could by then be the next
    // worker.
    m_exitTimer->stop();
    // Its link is gone, so it ends on its own, counted from the close where there was one.
    if (m_exitDeadline.isForever())
        m_exitDeadline.setRemainingTime(ExitGrace);
    // The reaper gets the rest of the grace, not a new one: released 2000 ms after the close, a
    // worker has 3000 of its 5000 ms left.
    WorkerReaper::adopt(process, m_worker, m_exitDeadline);
    m_worker = WorkerReaper::Worker();
    // Back to forever, which means that no close has been counted yet; otherwise the next worker
    // would inherit an expired deadline.
    m_exitDeadline = QDeadlineTimer(QDeadlineTimer::Forever);
}

void KelpieLink::close()
{
    if (isConnecting()) {
        // Ended before the kill, so that processFinished() reports the worker's end without also
        // calling it a failed attempt.
        endConnecting();
        // A worker ends when its client goes; one that never had a client would run on.
        if (m_process && m_process->state() != QProcess::NotRunning)
            m_process->kill();
        return;
    }
    m_retry->stop();
    if (!m_socket)
        return;
    // A grace already running is not extended. The timer enforces it while this link holds the
    // process, and the deadline carries the same moment over to releaseProcess().
    if (m_process && m_process->state() != QProcess::NotRunning && !m_exitTimer->isActive()) {
        m_exitDeadline.setRemainingTime(ExitGrace);
        m_exitTimer->start(ExitGrace);
    }
    QLocalSocket *socket = m_socket;
    // Cleared before anything else happens to the socket: if a message handler called close(), the
    // loop in readFrames() sees that m_socket has changed and stops.
    m_socket = nullptr;
    socket->disconnect(this);
    // What was sent (a key given back, say) goes out before the socket closes.
    socket->flush();
    // Closes once the remaining bytes are written, so the socket may outlive this call and then
    // deletes itself.
    socket->disconnectFromServer();
    // The socket may be inside its own readyRead emission right now.
    if (socket->state() == QLocalSocket::UnconnectedState)
        socket->deleteLater();
    else
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
}

bool KelpieLink::isConnected() const
{
    return m_socket && m_socket->state() == QLocalSocket::ConnectedState;
}

QString KelpieLink::socketName() const
{
    return m_socketName;
}

QString KelpieLink::errorString() const
{
    return m_errorString;
}

void KelpieLink::setErrorString(const QString &errorString)
{
    m_errorString = errorString;
}

qint64 KelpieLink::workerProcessId() const
{
    // Also 0 once the worker has ended, although m_process is still held then.
    return m_process ? m_process->processId() : 0;
}

QProcess *KelpieLink::process() const
{
    return m_process;
}

QLocalSocket *KelpieLink::socket() const
{
    return m_socket;
}

void KelpieLink::readFrames()
{
    // Checked before m_socket in the callback, because that member cannot be read once the link is
    // deleted.
    QPointer<KelpieLink> guard(this);
    // Remembered so that a handler which closes this link and starts another also ends the loop:
    // m_socket is then not null, but a different socket.
    QLocalSocket *socket = m_socket;
    LoEvent::FrameReader::takeFrames(socket, [&](const LoEvent::Message &message) {
        dispatch(message);
        // A handler may have deleted the link or closed it; the socket is then gone too.
        return guard && m_socket == socket;
    });
}

void KelpieLink::dispatch(const LoEvent::Message &message)
{
    using namespace LoEvent;
    // A handler of messageReceived() may delete the link. If it only closes it, the typed signal
    // below is still emitted.
    QPointer<KelpieLink> guard(this);
    emit messageReceived(message);
    if (!guard)
        return;
    switch (message.header.commandType) {
    case OfficeReady:
        emit officeReady();
        break;
    case LoadStatus:
        emit loadStatus(decode<bool>(message));
        break;
    case ProcessingStatus:
        emit processingStatus(decode<bool>(message));
        break;
    case LoadProgress:
        emit loadProgress(decode<int>(message));
        break;
    case DocumentType:
        emit documentType(decode<int>(message));
        break;
    case PageRectangles:
        emit pageRectangles(decode<QList<QRect>>(message));
        break;
    case PageCount:
        emit pageCount(decode<int>(message));
        break;
    case PageSize:
        emit pageSize(decode<PayloadPageSize>(message));
        break;
    case PageName:
        emit pageName(decode<PayloadPageName>(message));
        break;
    case Error:
        emit error(decode<int>(message));
        break;
    case NewPage: {
        const auto page = decode<PayloadNewPage>(message);
        QImage image;
        if (m_copyTiles) {
            // The pixels are copied before the key goes back, since the segment is ours to read
            // only until then. The key is returned even when the copy failed and the image is
            // null.
            image = copyTile(page.sharedMemKey, page.size);
            removeSharedMem(page.sharedMemKey);
        }
        emit newPage(page, image);
        break;
    }
    case NewTile: {
        const auto tile = decode<PayloadNewTile>(message);
        QImage image;
        if (m_copyTiles) {
            image = copyTile(tile.sharedMemKey, tile.canvasSize);
            removeSharedMem(tile.sharedMemKey);
        }
        emit newTile(tile, image);
        break;
    }
    case Debug:
        emit debugMessage(decode<QString>(message));
        break;
    case CallbakEvent: {
        // Passed on as plain arguments, so this record needs no metatype registration in the
        // constructor.
        const auto event = decode<PayloadCallbackEvent>(message);
        emit callbackEvent(event.type, event.payload);
        break;
    }
    case CallbakUnoCommand:
        emit unoCommandValues(decode<PayloadUnoEvent>(message));
        break;
    case CallbackTextSelection:
        emit textSelection(decode<QString>(message));
        break;
    case SaveAsStatus:
        emit saveAsStatus(decode<PayloadSaveAsStatus>(message));
        break;
    case PasswordRequest:
        emit passwordRequested(decode<int>(message));
        break;
    default:
        // Commands of the client's own direction and unknown types: messageReceived() only.
        break;
    }
}

// On success the error text is left as it was, so callers must test the image for null and not the
// text.
QImage KelpieLink::copyTile(const QString &key, const QSize &canvasSize, QString *errorString)
{
    const int width = canvasSize.width();
    const int height = canvasSize.height();
    const auto reason = [errorString](const QString &text) {
        if (errorString)
            *errorString = text;
        return QImage();
    };
    if (width <= 0 || height <= 0)
        return reason(QStringLiteral("Tile %1 has no usable canvas").arg(key));
    const TileSegmentView segment(key);
    // Four bytes per pixel, computed in 64 bits: 256 x 256 needs 262144 bytes, but 30000 x 30000
    // needs 3600000000, more than an int holds.
    const qint64 bytes = qint64(width) * height * 4;
    if (!segment.data())
        return reason(QStringLiteral("Cannot attach tile %1: %2").arg(key, segment.errorString()));
    // A larger segment is accepted; a smaller one would be read past its end.
    if (segment.size() < bytes) {
        return reason(QStringLiteral("Tile %1 holds %2 bytes, less than its canvas of %3 x %4")
                              .arg(key)
                              .arg(segment.size())
                              .arg(width)
                              .arg(height));
    }
    const QImage image = tileImage<QImage>(segment, width, height);
    if (image.isNull())
        return reason(QStringLiteral("No memory for tile %1").arg(key));
    return image;
}

void KelpieLink::sendMessage(const LoEvent::Message &message)
{
    if (!isConnected())
        return;
    QDataStream stream(m_socket);
    stream << message;
    // Callers may block next (a test waiting for the answer) or be about to close.
    m_socket->flush();
}

void KelpieLink::makePage(const LoEvent::PayloadMakePage &request)
{
    sendMessage(LoEvent::Message(LoEvent::MakePage, request));
}

void KelpieLink::makeTile(const LoEvent::PayloadMakeTile &request)
{
    sendMessage(LoEvent::Message(LoEvent::MakeTile, request));
}

void KelpieLink::makeTile(int pageIndex, const QRect &rect, const QSize &canvasSize, qreal zoom,
                          LoEvent::RenderRequestFlags flags)
{
    makeTile(renderRequest(pageIndex, rect, canvasSize, zoom, flags));
}

LoEvent::PayloadMakePage KelpieLink::renderRequest(int pageIndex, const QRect &rect,
                                                   const QSize &canvasSize, qreal zoom,
                                                   LoEvent::RenderRequestFlags flags)
{
    // Fields left to their defaults are sent like any others, so a request to be withdrawn with
    // stopRender() must be built with the same zoom and flags as the one that was sent.
    LoEvent::PayloadMakePage request;
    request.pageIndex = pageIndex;
    request.rect = rect;
    request.canvasSize = canvasSize;
    request.zoom = zoom;
    request.renderRequest = flags;
    return request;
}

void KelpieLink::stopRender(const LoEvent::PayloadStopRender &request)
{
    sendMessage(LoEvent::Message(LoEvent::StopRender, request));
}

void KelpieLink::clearTasks()
{
    // This command has no payload, so only the type in the header is set.
    LoEvent::Message message;
    message.header.commandType = LoEvent::ClearTasks;
    sendMessage(message);
}

void KelpieLink::sendPassword(const QString &password)
{
    // A null string is the wire's "none"; a password is never null, even an empty one.
    LoEvent::Message reply(LoEvent::PasswordReply,
                           password.isNull() ? QString(QLatin1String("")) : password);
    sendMessage(reply);
    // Also reached when sendMessage() dropped the reply for want of a connection, so the encoded
    // bytes are overwritten either way. The caller's own string is not touched.
    LoEvent::wipe(reply.payload);
}

void KelpieLink::cancelPassword()
{
    // The null string sets a refusal apart from an empty password, which sendPassword() sends as a
    // string that is empty but not null.
    sendMessage(LoEvent::Message(LoEvent::PasswordReply, QString()));
}

void KelpieLink::removeSharedMem(const QString &key)
{
    sendMessage(LoEvent::Message(LoEvent::RemoveSharedMem, key));
}

void KelpieLink::postUnoCommand(const QByteArray &command, const QByteArray &arguments,
                                bool notifyWhenFinished)
{
    sendMessage(
            LoEvent::Message(LoEvent::PostUnoCommand,
                             LoEvent::PayloadUnoEvent {command, arguments, notifyWhenFinished}));
}

void KelpieLink::postKeyEvent(int type, int charCode, int keyCode)
{
    // Three ints filled in by position, so a swapped pair would still compile.
    sendMessage(LoEvent::Message(LoEvent::PostKeyEvent,
                                 LoEvent::PayloadKeyEvent {type, charCode, keyCode}));
}

void KelpieLink::postMouseEvent(const LoEvent::PayloadMouseEvent &event)
{
    sendMessage(LoEvent::Message(LoEvent::PostMouseEvent, event));
}

void KelpieLink::postSelectEvent(int type, int x, int y)
{
    sendMessage(
            LoEvent::Message(LoEvent::PostSelectEvent, LoEvent::PayloadSelectEvent {type, x, y}));
}

void KelpieLink::getTextSelection(const QString &mimeType)
{
    sendMessage(LoEvent::Message(LoEvent::GetTextSelection, mimeType));
}

void KelpieLink::setPart(int part)
{
    sendMessage(LoEvent::Message(LoEvent::SetPart, part));
}

void KelpieLink::saveAs(const QString &path, const QString &format, const QString &filterOptions)
{
    sendMessage(LoEvent::Message(LoEvent::SaveAs,
                                 LoEvent::PayloadSaveAs {path, format, filterOptions}));
}

void KelpieLink::paste(const QString &text)
{
    // The type names the charset, so the bytes have to be encoded as UTF-8 to match it.
    paste(QStringLiteral("text/plain;charset=utf-8"), text.toUtf8());
}

void KelpieLink::paste(const QString &mimeType, const QByteArray &data)
{
    sendMessage(LoEvent::Message(LoEvent::Paste, LoEvent::PayloadPaste {mimeType, data}));
}

void KelpieLink::getUnoCommandValues(const QByteArray &command)
{
    // Only the command is filled in; the answer comes back in the same kind of record through
    // unoCommandValues().
    LoEvent::PayloadUnoEvent event;
    event.command = command;
    sendMessage(LoEvent::Message(LoEvent::GetUnoCommandValues, event));
}
