// A stand-in for the worker that takes its time to end: it listens on its socket name as the
// worker does, and once its client has gone it waits LINGER_MS milliseconds, writes the file
// LINGER_MARK and exits with status 0. A worker that is killed meanwhile writes nothing.

#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "Usage: %s DOCUMENT SOCKET_NAME\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    QLocalServer server;
    if (!server.listen(QString::fromLocal8Bit(argv[2])))
        return 1;
    QObject::connect(&server, &QLocalServer::newConnection, &server, [&server] {
        QLocalSocket *client = server.nextPendingConnection();
        QObject::connect(client, &QLocalSocket::disconnected, client, [] {
            QThread::msleep(qEnvironmentVariableIntValue("LINGER_MS"));
            QFile mark(qEnvironmentVariable("LINGER_MARK"));
            if (!mark.open(QIODevice::WriteOnly))
                std::_Exit(1);
            mark.close();
            std::_Exit(0);
        });
    });
    return app.exec();
}
