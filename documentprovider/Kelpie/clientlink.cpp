// The client link: the local server and its one client, the framing of what the client sends,
// the one send path of every message, which holds messages until a client is there, and the way
// out, which the client's going or a termination signal takes.

#include "officeworker.h"

#include "framereader.h"
#include "tsanhandoff.h"

#include <QDataStream>
#include <QDebug>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QThread>
#include <QThreadPool>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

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
            [this] { leaveForGood(); }, Qt::DirectConnection);
    sendDebug(QStringLiteral("Socket created"));
}

namespace {

// Written by the signal handler, read on the main thread.
int s_signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    const ssize_t written = ::write(s_signalPipe[1], &byte, 1);
    Q_UNUSED(written)
}

} // namespace

void OfficeWorker::leaveOnTerminationSignals()
{
    // A session's end or a supervisor stops the worker with its application. The office's own
    // handlers would end it with status 255, leaving its socket's name, segments and the
    // office's folders, or let SIGHUP pass.
    if (::pipe2(s_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning() << "No pipe for the termination signals:" << qt_error_string(errno) << errno;
        return;
    }
    auto *notifier = new QSocketNotifier(s_signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] { leaveForGood(); });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signalNumber, &action, nullptr);
}

void OfficeWorker::leaveForGood()
{
    m_leaving = true;
    // A spare's office may be opening its first documents, writing into its folders and
    // locking the file; what it writes after we cleared would stay. It is done within moments.
    if (m_warmingUp)
        m_innnerThreadPool->waitForDone(WarmUpGrace);
    releaseSharedMemory();
    releaseLockFile();
    removeKitTemporaryFolders();
    m_server->close();
    std::_Exit(EXIT_SUCCESS);
}

void OfficeWorker::newCommand()
{
    drainFrames(m_socket);
}

void OfficeWorker::drainFrames(QIODevice *socket)
{
    LoEvent::FrameReader::takeFrames(socket, [this](const LoEvent::Message &message) {
        runCommand(message);
        return true;
    });
}

void OfficeWorker::sendMessage(const LoEvent::Message &message)
{
    if (QThread::currentThread() != thread()) {
        TsanHandOff::invoke(this, "sendMessage", Q_ARG(LoEvent::Message, message));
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
