// Kelpie: the office worker. A viewer client starts it for one document and talks to it over
// the named local socket; see officeworker.h.

#include "officeworker.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace {

OfficeWorker *s_worker = nullptr;

// Every log text goes to the client, which is the only one watching a worker.
void myMessageOutput(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    Q_UNUSED(context)
    s_worker->sendDebug(msg);
    if (type == QtFatalMsg)
        std::abort();
}

// The test suite names a file here to learn every worker it started, whichever way it started
// it, and so what dead workers may have left: one line per process, its id and the second it
// started (a later process may get the same id), written before anything else, in one append
// so that workers starting together never mix their lines.
void logProcessId()
{
    const QByteArray log = qgetenv("KELPIE_PID_LOG");
    if (log.isEmpty())
        return;
    const int fd = ::open(log.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd == -1)
        return;
    const QByteArray line = QByteArray::number(qint64(::getpid())) + ' '
            + QByteArray::number(qint64(::time(nullptr))) + '\n';
    const ssize_t written = ::write(fd, line.constData(), size_t(line.size()));
    Q_UNUSED(written)
    ::close(fd);
}

} // namespace

int main(int argc, char **argv)
{
    // With the socket name alone the worker is a spare: the office starts now, before anyone
    // has chosen a document, and the document comes later as LoadDocument.
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "Usage: %s [DOCUMENT] SOCKET_NAME\n", argc > 0 ? argv[0] : "Kelpie");
        return 2;
    }
    const bool spare = argc == 2;
    // Before the office's start, which takes a while: the application that started us. It
    // names itself, since it may be gone before we get here, and getppid() would then name
    // whoever took us in, who never goes.
    pid_t parent = ::getppid();
    bool named = false;
    const qint64 namedParent = qEnvironmentVariable("KELPIE_PARENT_PID").toLongLong(&named);
    if (named && namedParent > 0)
        parent = pid_t(namedParent);

    logProcessId();
    QCoreApplication app(argc, argv);
    const QString socketName = QString::fromLatin1(argv[spare ? 1 : 2]);
    OfficeWorker worker(socketName);
    s_worker = &worker;
    qInstallMessageHandler(myMessageOutput);
    worker.leaveOnTerminationSignals();
    if (spare)
        worker.awaitDocument(parent);
    else
        worker.loadDocument(argv[1]);
    return app.exec();
}
