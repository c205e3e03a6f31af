// The worker's way out when its client goes while a load result is still queued: the worker is
// built into this program on the stand-in kit, so that the test decides what the main thread
// has and has not run when the client's end closes.

#include "lokdoublecontrol.h"
#include "officeworker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

namespace {

const char LeaveDuringLoad[] = "--leave-during-load";
// The loader's last call into the kit, setting a text document up; its result follows at once.
const QString LoaderDone = QStringLiteral("getPartPageRectangles");

/*
    The worker half, run as a child process: argv[2] is the document, argv[3] the gate folder.
    Returns only on a failure, with a code naming the step; the worker's way out ends the
    process itself.
*/
int leaveDuringLoad(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString name = QStringLiteral("kelpie-leave-%1").arg(QCoreApplication::applicationPid());
    OfficeWorker worker(name);
    QByteArray document(argv[2]);
    worker.loadDocument(document.data());

    QLocalSocket client;
    client.connectToServer(name);
    if (!client.waitForConnected(5000))
        return 2;
    QLocalSocket *link = nullptr;
    QElapsedTimer timer;
    timer.start();
    while (!link && timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        link = worker.findChild<QLocalSocket *>();
    }
    if (!link)
        return 3;

    // From here on the main thread runs nothing of its own: the loader's result stays queued.
    LokDoubleGate(QString::fromLocal8Bit(argv[3])).releaseLoad();
    const LokDoubleLog log(qEnvironmentVariable("LOKDOUBLE_LOG"));
    while (!log.contains(LoaderDone)) {
        if (timer.elapsed() > 20000)
            return 4;
        QThread::msleep(10);
    }
    QThread::msleep(200);
    client.abort();
    // Reads the end of the link at once, outside the event loop, and so runs the way out.
    link->waitForDisconnected(5000);
    return 5;
}

} // namespace

class TestKelpieLeaving : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadResultQueuedAtDisconnect();
};

void TestKelpieLeaving::loadResultQueuedAtDisconnect()
{
    LokDoubleSandbox sandbox;
    QVERIFY(sandbox.isValid());
    QVERIFY(sandbox.writeScript(LokDoubleScript().setGate(sandbox.gate().directory()).holdLoad()));

    QProcess worker;
    QProcessEnvironment environment = sandbox.environment();
    environment.insert(QStringLiteral("LOKDOUBLE_MARK_MAIN_THREAD"), QStringLiteral("1"));
    worker.setProcessEnvironment(environment);
    worker.setProcessChannelMode(QProcess::MergedChannels);
    worker.start(QCoreApplication::applicationFilePath(),
                 {QLatin1String(LeaveDuringLoad), QStringLiteral(FIXTURES_DIR "/text.odt"),
                  sandbox.gate().directory()});
    QVERIFY(worker.waitForFinished(30000));
    QVERIFY2(worker.exitStatus() == QProcess::NormalExit && worker.exitCode() == 0,
             worker.readAll().constData());

    // The load was over before the end; the way out took its result in without a call into the
    // kit, which the main thread leaves to the loader and the render thread.
    const LokDoubleLog log = sandbox.log();
    QVERIFY(log.contains(LoaderDone));
    const QStringList onMainThread = log.matching(
            QRegularExpression(QStringLiteral(" \\[main thread\\]$")));
    QCOMPARE(onMainThread.size(), 1);
    QVERIFY2(onMainThread.first().startsWith(QLatin1String("libreofficekit_hook_2 ")),
             qPrintable(onMainThread.first()));
}

int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], LeaveDuringLoad) == 0)
        return leaveDuringLoad(argc, argv);
    QCoreApplication app(argc, argv);
    TestKelpieLeaving test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kelpie_leaving.moc"
