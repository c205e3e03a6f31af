// Kelpie: the office worker. A viewer client starts it for one document and talks to it over
// the named local socket; see officeworker.h.

#include "officeworker.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <cstdlib>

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

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "Usage: %s DOCUMENT SOCKET_NAME\n", argc > 0 ? argv[0] : "Kelpie");
        return 2;
    }

    QCoreApplication app(argc, argv);
    const QString socketName = QString::fromLatin1(argv[2]);
    OfficeWorker worker(socketName);
    s_worker = &worker;
    qInstallMessageHandler(myMessageOutput);
    worker.loadDocument(argv[1]);
    return app.exec();
}
