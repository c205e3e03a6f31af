#include "kelpieclient.h"

#include "framereader.h"
#include "socketpath.h"
#include "sysvsegments.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>

#include <atomic>

#include <linux/sockios.h>
#include <sys/ioctl.h>

KelpieClient::KelpieClient(QObject *parent)
    : KelpieLink(parent)
{
    // Tests decide when a key goes back, and whether it does.
    setCopyTiles(false);
    // Tests look first at what the worker took away by itself; the rest goes with the client.
    setReapWhenFinished(false);
    // Connected first, so the log holds a message before anyone else hears of it.
    connect(this, &KelpieLink::messageReceived, this, &KelpieClient::record);
}

KelpieClient::~KelpieClient()
{
    close();
    // Tests look at what the worker leaves behind, so it gets the time to end on its own
    // here; the link's destructor would hand it on to end unseen.
    waitForFinished(5000);
}

void KelpieClient::setForwardStandardError(bool forward)
{
    setForwardWorkerOutput(forward);
}

bool KelpieClient::forwardStandardError() const
{
    return forwardWorkerOutput();
}

QString KelpieClient::uniqueSocketName() const
{
    static std::atomic<int> counter {0};
    return QStringLiteral("kelpie-client-%1-%2-%3")
            .arg(QCoreApplication::applicationPid())
            .arg(++counter)
            .arg(QDateTime::currentMSecsSinceEpoch() % 1000000);
}

bool KelpieClient::startOnCopy(const QString &program, const QString &source, const QString &folder,
                               int loadTimeoutMs)
{
    const QString copy = QDir(folder).filePath(QFileInfo(source).fileName());
    QFile::remove(copy);
    if (!QFile::copy(source, copy)) {
        qWarning() << "cannot copy" << source << "into" << folder;
        return false;
    }
    if (!start(program, copy)) {
        qWarning() << errorString();
        return false;
    }
    return waitForMessages(LoEvent::LoadStatus, 1, loadTimeoutMs);
}

bool KelpieClient::start(const QString &program, const QString &document, int timeoutMs)
{
    return startLinked(timeoutMs, [&](const QString &name) {
        KelpieLink::start(program, document, name);
    });
}

bool KelpieClient::startSpare(const QString &program, int timeoutMs)
{
    return startLinked(timeoutMs,
                       [&](const QString &name) { KelpieLink::startSpare(program, name); });
}

bool KelpieClient::startLinked(int timeoutMs, const std::function<void(const QString &)> &launch)
{
    close();
    // A worker that cannot listen only aborts; say why before starting it.
    const QString name = uniqueSocketName();
    const QString problem = LocalSocketPath::problem(
            name, LocalSocketPath::tempPathOf(processEnvironment()));
    if (!problem.isEmpty()) {
        setErrorString(problem);
        return false;
    }
    setConnectTimeout(timeoutMs);
    launch(name);
    const bool linked = waitForLink();
    // A worker makes segments only once asked to, over the link: from here on, leftovers of an
    // earlier process under its id are told from its own.
    if (linked && process())
        SysVSegments::watch(process()->processId());
    return linked;
}

bool KelpieClient::connectToWorker(const QString &socketName, int timeoutMs)
{
    close();
    const QString problem = LocalSocketPath::problem(socketName, QDir::tempPath());
    if (!problem.isEmpty()) {
        setErrorString(problem);
        return false;
    }
    setConnectTimeout(timeoutMs);
    KelpieLink::connectToWorker(socketName);
    return waitForLink();
}

bool KelpieClient::waitForLink()
{
    QEventLoop loop;
    bool up = false;
    const QMetaObject::Connection connected = QObject::connect(this, &KelpieLink::connected, &loop,
                                                               [&] {
                                                                   up = true;
                                                                   loop.quit();
                                                               });
    const QMetaObject::Connection failed = QObject::connect(this, &KelpieLink::failed, &loop,
                                                            &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connected);
    QObject::disconnect(failed);
    return up;
}

void KelpieClient::close()
{
    if (QLocalSocket *link = socket()) {
        // Let the last commands (a key given back, say) go out before the link closes.
        link->flush();
        if (link->state() == QLocalSocket::ConnectedState && link->bytesToWrite() > 0)
            link->waitForBytesWritten(1000);
    }
    KelpieLink::close();
}

bool KelpieClient::waitForFinished(int timeoutMs)
{
    QProcess *worker = process();
    if (!worker || worker->state() == QProcess::NotRunning)
        return true;
    return worker->waitForFinished(timeoutMs);
}

QProcess::ProcessState KelpieClient::processState() const
{
    return process() ? process()->state() : QProcess::NotRunning;
}

int KelpieClient::exitCode() const
{
    return process() ? process()->exitCode() : 0;
}

QProcess::ExitStatus KelpieClient::exitStatus() const
{
    return process() ? process()->exitStatus() : QProcess::NormalExit;
}

void KelpieClient::record(const LoEvent::Message &message)
{
    m_positions[quint8(message.header.commandType)].append(m_log.size());
    m_log.append(message);
}

void KelpieClient::drainFrames(QIODevice *device)
{
    QPointer<KelpieClient> guard(this);
    LoEvent::FrameReader::takeFrames(device, [&](const LoEvent::Message &message) {
        dispatch(message);
        return !guard.isNull();
    });
}

const QVector<LoEvent::Message> &KelpieClient::log() const
{
    return m_log;
}

QVector<LoEvent::Message> KelpieClient::messages(LoEvent::CommandType type) const
{
    QVector<LoEvent::Message> result;
    for (int position : m_positions.value(quint8(type)))
        result.append(m_log.at(position));
    return result;
}

int KelpieClient::count(LoEvent::CommandType type) const
{
    return m_positions.value(quint8(type)).size();
}

LoEvent::Message KelpieClient::message(LoEvent::CommandType type, int n) const
{
    const QVector<int> positions = m_positions.value(quint8(type));
    if (n < 0 || n >= positions.size())
        return LoEvent::Message();
    return m_log.at(positions.at(n));
}

bool KelpieClient::waitForMessages(LoEvent::CommandType type, int n, int timeoutMs)
{
    return waitFor([this, type, n] { return count(type) >= n; }, timeoutMs);
}

bool KelpieClient::waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QPointer<KelpieClient> guard(this);
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (condition())
            return true;
        QLocalSocket *link = guard ? socket() : nullptr;
        if (!link || timer.elapsed() >= timeoutMs)
            return false;
        const bool frameWaiting = LoEvent::FrameReader::hasFrame(link);
        if (link->state() != QLocalSocket::ConnectedState && !frameWaiting)
            return false;
        // Block in the socket so that waiting does not spin; other events get a pass after.
        if (!frameWaiting)
            link->waitForReadyRead(int(qBound<qint64>(1, timeoutMs - timer.elapsed(), 20)));
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!guard)
            return false;
        // Inside a handler of the socket's readyRead, as a wait in a messageReceived() slot
        // is, the socket does not announce new data again: read it here.
        if (socket() && LoEvent::FrameReader::hasFrame(socket()))
            readFrames();
    }
}

void KelpieClient::clearLog()
{
    m_log.clear();
    m_positions.clear();
}

void KelpieClient::sendBytes(const QByteArray &bytes)
{
    QLocalSocket *link = socket();
    if (!link || !isConnected())
        return;
    link->write(bytes);
    link->flush();
}

bool KelpieClient::waitUntilQuiet(int quietMs, int timeoutMs)
{
    int seen = -1;
    QElapsedTimer sinceLast;
    return waitFor(
            [&] {
                const int reports = count(LoEvent::CallbakEvent);
                if (reports != seen) {
                    seen = reports;
                    sinceLast.start();
                }
                return sinceLast.elapsed() >= quietMs;
            },
            timeoutMs);
}

bool KelpieClient::waitUntilRead(int timeoutMs)
{
    QLocalSocket *link = socket();
    if (!link || link->state() != QLocalSocket::ConnectedState)
        return false;
    link->flush();
    QElapsedTimer timer;
    timer.start();
    forever {
        // On a local stream socket the send queue holds what the peer has not read yet.
        int unread = 0;
        if (::ioctl(int(link->socketDescriptor()), SIOCOUTQ, &unread) != 0)
            return false;
        if (unread == 0 && link->bytesToWrite() == 0)
            return true;
        if (timer.hasExpired(timeoutMs))
            return false;
        link->flush();
        QThread::usleep(200);
    }
}

LoEvent::PayloadNewTile KelpieClient::renderTile(const LoEvent::PayloadMakeTile &request,
                                                 int timeoutMs)
{
    const int before = count(LoEvent::NewTile);
    makeTile(request);
    if (!waitForMessages(LoEvent::NewTile, before + 1, timeoutMs))
        return {};
    return LoEvent::decode<LoEvent::PayloadNewTile>(message(LoEvent::NewTile, before));
}

QImage KelpieClient::attachTile(const LoEvent::PayloadNewTile &tile, bool giveBack)
{
    QString problem;
    const QImage image = copyTile(tile.sharedMemKey, tile.canvasSize, &problem);
    if (image.isNull())
        qWarning().noquote() << problem;
    // The worker holds the segment until it gets the key back, also when we could not read it.
    if (giveBack)
        removeSharedMem(tile.sharedMemKey);
    return image;
}
