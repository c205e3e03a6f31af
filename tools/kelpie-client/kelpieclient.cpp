/*
 * Runs a worker process and exchanges typed messages with it over a local socket. start() launches
 * the program with a document and a fresh socket name, then connectToWorker() retries until the
 * worker listens; connectToWorker() also works alone, with a worker this object does not own.
 * Incoming bytes pass through drainFrames(), which stores whole messages in m_log and their
 * indices, grouped by type, in m_positions, then emits messageReceived; counting, lookup and
 * waiting all rest on those two. Typed requests go out through sendMessage(). Rendered tiles
 * arrive as shared-memory keys, which attachTile() turns into images and by default hands back to
 * the worker.
 */
#include "kelpieclient.h"

#include "tilesegment.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <cstring>
#include <functional>

#include <linux/sockios.h>
#include <sys/ioctl.h>


namespace {
// signature (6) + command type (1) + payload size (4)
constexpr qint64 HeaderSize = 11;

// A QDebug that writes into a string without a trailing space per item at the end.
QString debugText(const std::function<void(QDebug &)> &write)
{
    QString text;
    {
        // The inner scope ends the stream before the text is read, so the result does not depend
        // on when the stream writes through.
        QDebug stream(&text);
        write(stream);
    }
    // A writer that prints nothing gives an empty string, which describe() uses to tell that the
    // name stands alone.
    return text.trimmed();
}

} // namespace

KelpieClient::KelpieClient(QObject *parent)
    : QObject(parent)
    , m_environment(QProcessEnvironment::systemEnvironment())
{
    LoEvent::registerMessageMetaType();
}

KelpieClient::~KelpieClient()
{
    // The link has to go first, since its loss is what makes the worker end; otherwise the wait
    // below would run its full time. At worst this destructor blocks for about 8 s: 1 s in
    // close(), 5 s for a normal exit and 2 s after the kill.
    close();
    if (m_process) {
        // The worker ends on its own once the link is gone; its finished signal must not
        // reach this half-destroyed object.
        m_process->disconnect(this);
        if (m_process->state() != QProcess::NotRunning && !m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(2000);
        }
        delete m_process;
        m_process = nullptr;
    }
}

void KelpieClient::setProcessEnvironment(const QProcessEnvironment &environment)
{
    // Read by the next start(); a worker already running keeps the environment it was given.
    m_environment = environment;
}

QProcessEnvironment KelpieClient::processEnvironment() const
{
    return m_environment;
}

void KelpieClient::setForwardStandardError(bool forward)
{
    m_forwardStderr = forward;
}

bool KelpieClient::forwardStandardError() const
{
    return m_forwardStderr;
}

// The process id separates programs running at once, the counter separates calls within one
// program, and the clock part helps when a later program gets the same process id. For process
// 4321, the second call at a clock ending in 123456 gives kelpie-client-4321-2-123456.
QString KelpieClient::uniqueSocketName() const
{
    static std::atomic<int> counter {0};
    return QStringLiteral("kelpie-client-%1-%2-%3")
            .arg(QCoreApplication::applicationPid())
            .arg(++counter)
            .arg(QDateTime::currentMSecsSinceEpoch() % 1000000);
}

// Replaces any earlier worker, then launches the new one and connects to it. The timeout is spent
// afresh on the launch and on the connection, so the call can take about twice timeoutMs. After a
// failure m_process is kept, so its state and exit code can still be asked for. The message log is
// not cleared: counts carry on from the earlier worker unless clearLog() is called.
bool KelpieClient::start(const QString &program, const QString &document, int timeoutMs)
{
    close();
    if (m_process) {
        // Disconnected before the kill, so that the end of the old worker is not reported through
        // workerFinished as if it were the new one's.
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(2000);
        delete m_process;
    }

    const QString tmp = m_environment.value(QStringLiteral("TMPDIR"));
    // Comparing absolute paths makes "/tmp" and "/tmp/" equal. A difference is only warned about,
    // and an environment without TMPDIR passes without a check.
    if (!tmp.isEmpty() && QDir(tmp).absolutePath() != QDir(QDir::tempPath()).absolutePath()) {
        qWarning() << "Worker TMPDIR" << tmp << "differs from ours" << QDir::tempPath()
                   << "- local socket and shared-memory names will not match";
    }

    m_process = new QProcess(this);
    m_process->setProcessEnvironment(m_environment);
    if (m_forwardStderr) {
        // This mode forwards standard output as well as standard error.
        m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    } else {
        // Nobody reads these channels here. Sent to the null device, the output can neither pile
        // up in QProcess nor stall the worker on a full pipe.
        m_process->setStandardOutputFile(QProcess::nullDevice());
        m_process->setStandardErrorFile(QProcess::nullDevice());
    }
    // Connected before the launch, so that a worker that exits at once is still reported.
    connect(m_process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            &KelpieClient::workerFinished);

    const QString name = uniqueSocketName();
    // The worker's command line is the document first, then the name of the socket it must listen
    // on.
    m_process->start(program, {document, name});
    if (!m_process->waitForStarted(timeoutMs)) {
        m_errorString = QStringLiteral("Cannot start %1: %2")
                                .arg(program, m_process->errorString());
        return false;
    }
    return connectToWorker(name, timeoutMs);
}

// Tries to connect until it succeeds, the owned worker turns out to have exited, or the time is
// up. Without an owned process only success or the timeout ends the loop. At least one attempt is
// made, even with a timeout of 0, because the clock is checked after the attempt.
bool KelpieClient::connectToWorker(const QString &socketName, int timeoutMs)
{
    close();
    m_socketName = socketName;
    m_errorString.clear();

    auto *socket = new QLocalSocket(this);
    QElapsedTimer timer;
    timer.start();
    // The worker starts the office kit before it listens, which takes a while.
    for (;;) {
        socket->connectToServer(socketName);
        // One attempt gets what is left of the time, held between 1 and 500 ms. With a timeout of
        // 3000 ms, 100 ms elapsed gives 500 and 2800 ms elapsed gives 200. The lower bound also
        // keeps out -1, which Qt takes as waiting without limit.
        const int slice = int(qBound<qint64>(1, timeoutMs - timer.elapsed(), 500));
        if (socket->waitForConnected(slice))
            break;
        // Taken before abort() resets the socket, so that the text belongs to the attempt that
        // just failed.
        const QString reason = socket->errorString();
        socket->abort();
        // A worker that has exited will not listen any more, so the rest of the timeout is not
        // waited out. No event loop turns here; the short waitForFinished() at the end of the loop
        // is what lets QProcess notice the exit.
        if (m_process && m_process->state() == QProcess::NotRunning) {
            m_errorString = QStringLiteral("Worker exited (code %1) before it listened on %2")
                                    .arg(m_process->exitCode())
                                    .arg(socketName);
            delete socket;
            return false;
        }
        if (timer.elapsed() >= timeoutMs) {
            m_errorString = QStringLiteral("No worker listening on %1 after %2 ms: %3")
                                    .arg(socketName)
                                    .arg(timeoutMs)
                                    .arg(reason);
            delete socket;
            return false;
        }
        // A failed connect is a cheap system call; a short pause keeps the first tile from
        // waiting on our retry rhythm rather than on the worker.
        if (m_process)
            m_process->waitForFinished(5);
        else
            QThread::msleep(5);
    }

    // Set, and its signals connected, only after success: failed attempts are not reported as
    // disconnected, and isConnected() stays false during the retries.
    m_socket = socket;
    connect(m_socket, &QLocalSocket::readyRead, this, &KelpieClient::readFrames);
    connect(m_socket, &QLocalSocket::disconnected, this, &KelpieClient::disconnected);
    // Data may already be buffered from the connect; frame it on the next pass.
    if (m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &KelpieClient::readFrames, Qt::QueuedConnection);
    return true;
}

// Drops the link but leaves the worker process and the log alone. Input that has not been framed
// yet is lost. Calling it without a link does nothing.
void KelpieClient::close()
{
    if (!m_socket)
        return;
    QLocalSocket *socket = m_socket;
    // Cleared and disconnected before anything that can block or emit: a nested call then finds no
    // link, drainFrames() sees the change and stops, and our own closing does not emit
    // disconnected.
    m_socket = nullptr;
    socket->disconnect(this);
    // Let the last commands (a key given back, say) go out before the link closes.
    socket->flush();
    socket->disconnectFromServer();
    if (socket->state() != QLocalSocket::UnconnectedState)
        socket->waitForDisconnected(1000);
    // The socket may be inside its own readyRead emission right now.
    socket->setParent(nullptr);
    // Deletion waits for the event loop, and having no parent keeps the socket from being
    // destroyed along with this object before then.
    socket->deleteLater();
}

bool KelpieClient::isConnected() const
{
    // m_socket alone is not enough: it stays set after the worker drops the link, so that messages
    // already received can still be read.
    return m_socket && m_socket->state() == QLocalSocket::ConnectedState;
}

QString KelpieClient::socketName() const
{
    return m_socketName;
}

QString KelpieClient::errorString() const
{
    return m_errorString;
}

QProcess *KelpieClient::process() const
{
    // Still owned here; the pointer is invalid after the next start() or once this object is
    // destroyed.
    return m_process;
}

bool KelpieClient::waitForFinished(int timeoutMs)
{
    // With no process there is nothing to wait for, which counts as finished.
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return true;
    return m_process->waitForFinished(timeoutMs);
}

QProcess::ProcessState KelpieClient::processState() const
{
    return m_process ? m_process->state() : QProcess::NotRunning;
}

int KelpieClient::exitCode() const
{
    // Without a process this is 0, and exitStatus() is NormalExit, so neither value proves that a
    // worker ran.
    return m_process ? m_process->exitCode() : 0;
}

QProcess::ExitStatus KelpieClient::exitStatus() const
{
    return m_process ? m_process->exitStatus() : QProcess::NormalExit;
}

void KelpieClient::readFrames()
{
    // m_socket may be null here; drainFrames() then does nothing.
    drainFrames(m_socket);
}

// Takes whole frames off the device and leaves an incomplete one untouched for the next call. A
// header announcing 20 payload bytes makes a frame of 31; with 25 bytes available the loop stops
// and all 25 stay in place.
void KelpieClient::drainFrames(QIODevice *device)
{
    QPointer<KelpieClient> guard(this);
    QLocalSocket *socket = m_socket;
    while (device && device->bytesAvailable() >= HeaderSize) {
        LoEvent::Header header;
        {
            // Peeked, not read: if the payload has not fully arrived, the header must still be
            // there next time.
            const QByteArray head = device->peek(HeaderSize);
            QDataStream stream(head);
            stream >> header;
        }
        // A negative size carries no payload: the frame is the header alone.
        const qint64 frameSize = HeaderSize + qMax<qint64>(0, header.sizePayload);
        if (device->bytesAvailable() < frameSize)
            break;
        LoEvent::Message message;
        {
            // Parsing a copy of just this frame keeps a payload that decodes badly from eating
            // into the next one.
            const QByteArray frame = device->read(frameSize);
            QDataStream stream(frame);
            stream >> message;
        }
        // The size before the append is the index the message is about to get, so this line has to
        // come first.
        m_positions[quint8(message.header.commandType)].append(m_log.size());
        m_log.append(message);
        // The frame is off the device and in the log by now, so a handler can find it through
        // count(), or wait for more messages and read on from the next frame.
        emit messageReceived(message);
        // A handler may have deleted us or closed the link; the socket is then gone too.
        if (!guard || m_socket != socket)
            return;
    }
}

const QVector<LoEvent::Message> &KelpieClient::log() const
{
    // This is the live log: incoming messages and clearLog() change it under the caller, so
    // iterators must not be kept across a wait.
    return m_log;
}

QVector<LoEvent::Message> KelpieClient::messages(LoEvent::CommandType type) const
{
    QVector<LoEvent::Message> result;
    // A type not seen yet yields an empty list, and so an empty result. Positions are kept in
    // order of arrival.
    for (int position : m_positions.value(quint8(type)))
        result.append(m_log.at(position));
    return result;
}

int KelpieClient::count(LoEvent::CommandType type) const
{
    return m_positions.value(quint8(type)).size();
}

// Here n counts from 0 among the messages of one type. With NewPage, NewTile, NewTile logged, the
// positions for NewTile are 1 and 2, so n = 1 returns log entry 2. An n out of range gives a
// default message.
LoEvent::Message KelpieClient::message(LoEvent::CommandType type, int n) const
{
    const QVector<int> positions = m_positions.value(quint8(type));
    if (n < 0 || n >= positions.size())
        return LoEvent::Message();
    return m_log.at(positions.at(n));
}

// Here n is the total since the log was last cleared, not the number of new arrivals. To wait for
// one more, take count() first and pass that plus one.
bool KelpieClient::waitForMessages(LoEvent::CommandType type, int n, int timeoutMs)
{
    return waitFor([this, type, n] { return count(type) >= n; }, timeoutMs);
}

// Tests the condition before looking at the clock, so one that already holds succeeds even with a
// timeout of 0. Gives up when the time is over, the link is closed or this object is deleted.
// Events are processed meanwhile, so the caller's other slots may run during the wait.
bool KelpieClient::waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QPointer<KelpieClient> guard(this);
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (condition())
            return true;
        if (!guard || !m_socket || timer.elapsed() >= timeoutMs)
            return false;
        // A worker that has gone may have left messages in the buffer; those are still read before
        // giving up.
        if (m_socket->state() != QLocalSocket::ConnectedState
            && m_socket->bytesAvailable() < HeaderSize)
            return false;
        // Block in the socket so that waiting does not spin; other events get a pass after.
        if (m_socket->bytesAvailable() < HeaderSize)
            m_socket->waitForReadyRead(int(qBound<qint64>(1, timeoutMs - timer.elapsed(), 20)));
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!guard)
            return false;
        // Needed when the wait runs inside a messageReceived handler: Qt does not emit readyRead
        // again from within its own slot, so the frames have to be fetched directly.
        if (m_socket && m_socket->bytesAvailable() >= HeaderSize)
            readFrames();
    }
}

void KelpieClient::clearLog()
{
    // Both go together, as m_positions holds indices into m_log. Counts start again at 0, so a
    // count taken earlier must not be used in a later wait.
    m_log.clear();
    m_positions.clear();
}

void KelpieClient::sendMessage(const LoEvent::Message &message)
{
    // Without a link the message is dropped silently; a caller notices by the answer that does not
    // come.
    if (!m_socket)
        return;
    QDataStream stream(m_socket);
    stream << message;
    // Callers often block next (waiting for the answer) without running the event loop.
    m_socket->flush();
}

void KelpieClient::sendBytes(const QByteArray &bytes)
{
    if (!m_socket)
        return;
    // Sent as given, with no header added, so a caller can write part of a frame or bytes that
    // form no valid message.
    m_socket->write(bytes);
    m_socket->flush();
}

// True means the worker has taken the bytes off the socket, not that it has acted on them. Fails
// at once without a connection.
bool KelpieClient::waitUntilRead(int timeoutMs)
{
    if (!m_socket || m_socket->state() != QLocalSocket::ConnectedState)
        return false;
    m_socket->flush();
    QElapsedTimer timer;
    timer.start();
    // Both the kernel's queue and Qt's own write buffer must be empty: the queue can read 0 while
    // Qt still holds bytes. No event loop runs here, so the loop itself has to flush.
    forever {
        // On a local stream socket the send queue holds what the peer has not read yet.
        int unread = 0;
        if (::ioctl(int(m_socket->socketDescriptor()), SIOCOUTQ, &unread) != 0)
            return false;
        if (unread == 0 && m_socket->bytesToWrite() == 0)
            return true;
        if (timer.hasExpired(timeoutMs))
            return false;
        m_socket->flush();
        QThread::usleep(200);
    }
}

void KelpieClient::makePage(const LoEvent::PayloadMakePage &request)
{
    sendMessage(LoEvent::Message(LoEvent::MakePage, request));
}

void KelpieClient::makeTile(const LoEvent::PayloadMakeTile &request)
{
    sendMessage(LoEvent::Message(LoEvent::MakeTile, request));
}

void KelpieClient::makeTile(int pageIndex, const QRect &rect, const QSize &canvasSize, qreal zoom,
                            LoEvent::RenderRequestFlags flags)
{
    // The MakePage payload built by renderRequest() is accepted by makeTile() too, so one builder
    // serves both requests.
    makeTile(renderRequest(pageIndex, rect, canvasSize, zoom, flags));
}

LoEvent::PayloadMakePage KelpieClient::renderRequest(int pageIndex, const QRect &rect,
                                                     const QSize &canvasSize, qreal zoom,
                                                     LoEvent::RenderRequestFlags flags)
{
    LoEvent::PayloadMakePage request;
    request.pageIndex = pageIndex;
    request.rect = rect;
    request.canvasSize = canvasSize;
    request.zoom = zoom;
    request.renderRequest = flags;
    return request;
}

// Takes the first NewTile that arrives after the request, without comparing it to the request, so
// no other tile should be outstanding. A timeout gives a default payload, and a tile arriving
// later is still logged. The caller has to give the returned key back, through attachTile() or
// removeSharedMem().
LoEvent::PayloadNewTile KelpieClient::renderTile(const LoEvent::PayloadMakeTile &request,
                                                 int timeoutMs)
{
    // With 2 tiles already logged, the wait is for a count of 3 and the answer is entry 2, counted
    // from 0.
    const int before = count(LoEvent::NewTile);
    makeTile(request);
    if (!waitForMessages(LoEvent::NewTile, before + 1, timeoutMs))
        return {};
    return decodeNewTile(message(LoEvent::NewTile, before));
}

void KelpieClient::clearTasks()
{
    LoEvent::Message message;
    // The command carries no payload, so the type is all that is set.
    message.header.commandType = LoEvent::ClearTasks;
    sendMessage(message);
}

void KelpieClient::stopRender(const LoEvent::PayloadStopRender &request)
{
    sendMessage(LoEvent::Message(LoEvent::StopRender, request));
}

void KelpieClient::removeSharedMem(const QString &key)
{
    // The pixels must be finished with by now, since this ends the worker's hold on the segment.
    sendMessage(LoEvent::Message(LoEvent::RemoveSharedMem, key));
}

void KelpieClient::postUnoCommand(const QByteArray &command, const QByteArray &arguments,
                                  bool notifyWhenFinished)
{
    LoEvent::PayloadUnoEvent event;
    event.command = command;
    event.arguments = arguments;
    event.notifyWhenFinished = notifyWhenFinished;
    sendMessage(LoEvent::Message(LoEvent::PostUnoCommand, event));
}

void KelpieClient::postKeyEvent(int type, int charCode, int keyCode)
{
    LoEvent::PayloadKeyEvent event;
    event.type = type;
    event.charCode = charCode;
    event.keyCode = keyCode;
    sendMessage(LoEvent::Message(LoEvent::PostKeyEvent, event));
}

void KelpieClient::postMouseEvent(const LoEvent::PayloadMouseEvent &event)
{
    sendMessage(LoEvent::Message(LoEvent::PostMouseEvent, event));
}

void KelpieClient::postSelectEvent(int type, int x, int y)
{
    LoEvent::PayloadSelectEvent event;
    // Cast to whatever type the payload field has; the value is not checked, so a number outside
    // the known kinds is sent as it is.
    event.type = static_cast<decltype(event.type)>(type);
    event.x = x;
    event.y = y;
    sendMessage(LoEvent::Message(LoEvent::PostSelectEvent, event));
}

void KelpieClient::getTextSelection(const QString &mimeType)
{
    sendMessage(LoEvent::Message(LoEvent::GetTextSelection, mimeType));
}

void KelpieClient::setPart(int part)
{
    sendMessage(LoEvent::Message(LoEvent::SetPart, part));
}

void KelpieClient::saveAs(const QString &path, const QString &format, const QString &filterOptions)
{
    LoEvent::PayloadSaveAs request;
    request.path = path;
    request.format = format;
    request.filterOptions = filterOptions;
    sendMessage(LoEvent::Message(LoEvent::SaveAs, request));
}

void KelpieClient::getUnoCommandValues(const QByteArray &command)
{
    // Shares the payload of postUnoCommand(); the arguments and the notify flag stay at their
    // defaults.
    LoEvent::PayloadUnoEvent event;
    event.command = command;
    sendMessage(LoEvent::Message(LoEvent::GetUnoCommandValues, event));
}

// Returns a null image if the canvas is empty, the segment cannot be attached or it is too small.
// With giveBack false the key stays with the caller, who must pass it to removeSharedMem() later.
QImage KelpieClient::attachTile(const LoEvent::PayloadNewTile &tile, bool giveBack)
{
    const int width = tile.canvasSize.width();
    const int height = tile.canvasSize.height();
    QImage image;
    if (width <= 0 || height <= 0) {
        qWarning() << "Tile" << tile.sharedMemKey << "has no usable canvas" << tile.canvasSize;
    } else {
        const TileSegmentView segment(tile.sharedMemKey);
        // Four bytes per pixel: a 256 x 256 canvas needs 262144. Widening before multiplying
        // matters for large ones, as 30000 x 30000 x 4 is 3600000000, more than an int holds.
        const qint64 bytes = qint64(width) * height * 4;
        if (!segment.data()) {
            // A segment larger than the canvas needs is accepted; only a smaller one is refused,
            // since reading the image would run past its end.
            qWarning() << "Cannot attach tile" << tile.sharedMemKey << segment.errorString();
        } else if (segment.size() < bytes) {
            qWarning() << "Tile" << tile.sharedMemKey << "holds" << segment.size()
                       << "bytes, less than its canvas" << tile.canvasSize;
        } else {
            image = tileImage<QImage>(segment, width, height);
        }
    }
    // The worker holds the segment until it gets the key back, also when we could not read it.
    if (giveBack)
        removeSharedMem(tile.sharedMemKey);
    return image;
}

bool KelpieClient::decodeBool(const LoEvent::Message &message)
{
    // Like the other decoders, this reads the payload without looking at the message type; the
    // caller has to choose the one that fits.
    return decode<bool>(message);
}

int KelpieClient::decodeInt(const LoEvent::Message &message)
{
    return decode<int>(message);
}

QString KelpieClient::decodeString(const LoEvent::Message &message)
{
    return decode<QString>(message);
}

QList<QRect> KelpieClient::decodeRects(const LoEvent::Message &message)
{
    // Not Qt's list reader: it reserves whatever count the payload announces.
    QList<QRect> rectangles;
    QDataStream stream(message.payload);
    LoEvent::readRectangles(stream, rectangles);
    return rectangles;
}

LoEvent::PayloadPageSize KelpieClient::decodePageSize(const LoEvent::Message &message)
{
    return decode<LoEvent::PayloadPageSize>(message);
}

LoEvent::PayloadPageName KelpieClient::decodePageName(const LoEvent::Message &message)
{
    return decode<LoEvent::PayloadPageName>(message);
}

LoEvent::PayloadNewPage KelpieClient::decodeNewPage(const LoEvent::Message &message)
{
    return decode<LoEvent::PayloadNewPage>(message);
}

LoEvent::PayloadNewTile KelpieClient::decodeNewTile(const LoEvent::Message &message)
{
    return decode<LoEvent::PayloadNewTile>(message);
}

LoEvent::PayloadCallbackEvent KelpieClient::decodeCallbackEvent(const LoEvent::Message &message)
{
    return decode<LoEvent::PayloadCallbackEvent>(message);
}

LoEvent::PayloadUnoEvent KelpieClient::decodeUnoEvent(const LoEvent::Message &message)
{
    return decode<LoEvent::PayloadUnoEvent>(message);
}

LoEvent::PayloadSaveAsStatus KelpieClient::decodeSaveAsStatus(const LoEvent::Message &message)
{
    return decode<LoEvent::PayloadSaveAsStatus>(message);
}

QString KelpieClient::typeName(LoEvent::CommandType type)
{
    // Indexed by the numeric value of the command, so the order must match the enum: 0 is
    // UnknownCommand and 12 is NewTile. A command added in the middle of the enum needs its name
    // at the same place here.
    static const char *const names[] = {
            "UnknownCommand",
            "OfficeReady",
            "LoadStatus",
            "ProcessingStatus",
            "LoadProgress",
            "DocumentType",
            "PageRectangles",
            "PageCount",
            "PageSize",
            "PageName",
            "Error",
            "NewPage",
            "NewTile",
            "Debug",
            "CallbakEvent",
            "CallbakUnoCommand",
            "CallbackTextSelection",
            "SaveAsStatus",
            "MakePage",
            "MakeTile",
            "ClearTasks",
            "StopRender",
            "RemoveSharedMem",
            "PostUnoCommand",
            "PostKeyEvent",
            "PostMouseEvent",
            "PostSelectEvent",
            "GetTextSelection",
            "SetPart",
            "SaveAs",
            "GetUnoCommandValues",
    };
    // Unsigned, so that a type byte of 128 or more cannot turn negative and pass the bounds check
    // below.
    const auto value = static_cast<unsigned char>(type);
    if (value < sizeof(names) / sizeof(names[0]))
        return QString::fromLatin1(names[value]);
    // Values beyond the table, 31 and up, fall back to the type's own debug output.
    return debugText([type](QDebug &d) {
        using LoEvent::operator<<;
        d << type;
    });
}

// Builds one line from the type's name and its decoded payload; a LoadProgress message holding 40
// becomes "LoadProgress 40". Commands grouped under one case are read with the same payload type,
// so one whose payload changes needs a case of its own.
QString KelpieClient::describe(const LoEvent::Message &message)
{
    using namespace LoEvent;
    using LoEvent::operator<<;
    const QString name = typeName(message.header.commandType);
    const QString rest = debugText([&message](QDebug &d) {
        switch (message.header.commandType) {
        case OfficeReady:
        case LoadStatus:
        case ProcessingStatus:
            d << decodeBool(message);
            break;
        case LoadProgress:
        case DocumentType:
        case PageCount:
        case Error:
        case SetPart:
            d << decodeInt(message);
            break;
        case Debug:
        case CallbackTextSelection:
        case RemoveSharedMem:
        case GetTextSelection:
            d << decodeString(message);
            break;
        case PageRectangles:
            d.nospace() << decodeRects(message);
            break;
        case PageSize: {
            const PayloadPageSize p = decodePageSize(message);
            d << p.pageIndex << p.size;
            break;
        }
        case PageName: {
            const PayloadPageName p = decodePageName(message);
            d << p.pageIndex << p.name;
            break;
        }
        case NewPage: {
            const PayloadNewPage p = decodeNewPage(message);
            d << "page" << p.pageIndex << p.size << "zoom" << double(p.zoom) << "flags"
              << int(p.renderRequest) << p.sharedMemKey;
            break;
        }
        case NewTile: {
            const PayloadNewTile p = decodeNewTile(message);
            d << "page" << p.pageIndex << p.rect << p.canvasSize << "zoom" << double(p.zoom)
              << "flags" << int(p.renderRequest) << p.sharedMemKey;
            break;
        }
        case MakePage:
        case MakeTile:
        case StopRender: {
            // StopRender is read as a MakePage payload as well, so this case depends on the three
            // requests keeping the same layout.
            const auto p = decode<PayloadMakePage>(message);
            d << "page" << p.pageIndex << p.rect << p.canvasSize << "zoom" << double(p.zoom)
              << "flags" << int(p.renderRequest);
            break;
        }
        case CallbakEvent: {
            const PayloadCallbackEvent p = decodeCallbackEvent(message);
            // The type byte may name no callback of the kit, so it stays an int.
            d << qPrintable(callbackTypeName(p.type)) << p.payload;
            break;
        }
        case CallbakUnoCommand:
        case PostUnoCommand:
        case GetUnoCommandValues: {
            const PayloadUnoEvent p = decodeUnoEvent(message);
            d << p.command << p.arguments << p.notifyWhenFinished;
            break;
        }
        case SaveAsStatus: {
            const PayloadSaveAsStatus p = decodeSaveAsStatus(message);
            d << p.path << p.format << p.status;
            break;
        }
        case SaveAs: {
            const auto p = decode<PayloadSaveAs>(message);
            d << p.path << p.format << p.filterOptions;
            break;
        }
        case PostKeyEvent: {
            const auto p = decode<PayloadKeyEvent>(message);
            d << p.type << p.charCode << p.keyCode;
            break;
        }
        case PostMouseEvent: {
            const auto p = decode<PayloadMouseEvent>(message);
            d << int(p.type) << p.x << p.y << p.count << p.buttons << p.modifier << p.pageIndex;
            break;
        }
        case PostSelectEvent: {
            const auto p = decode<PayloadSelectEvent>(message);
            d << int(p.type) << p.x << p.y;
            break;
        }
        // Reached by ClearTasks, UnknownCommand and values outside the table; the message prints
        // itself.
        default:
            d << message;
            break;
        }
    });
    // The space is added only when there is something to follow the name.
    return rest.isEmpty() ? name : name + QLatin1Char(' ') + rest;
}
