// The client link: the local server and its one client, the framing of what the client sends,
// and the one send path of every message, which holds messages until a client is there.

#include "officeworker.h"

#include "framereader.h"
#include "tsanhandoff.h"

#include <QDataStream>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <cstdlib>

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

void OfficeWorker::leaveForGood()
{
    m_leaving = true;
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
