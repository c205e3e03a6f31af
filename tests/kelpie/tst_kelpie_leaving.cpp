// The worker's way out when its client goes while a load result is still queued, and while a
// block of tiles is in paint: the worker is built into this program on the stand-in kit, so
// that the test decides what the main thread has and has not run when the client's end closes.

#include "kelpieclient.h"
#include "lokdoublecontrol.h"
#include "officetemporarynames.h"
#include "officeworker.h"
#include "sysvsegments.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <linux/sockios.h>
#include <sys/ioctl.h>

namespace {

const char LeaveDuringLoad[] = "--leave-during-load";
const char LeaveDuringBlock[] = "--leave-during-block";
const char LeaveBesideFolders[] = "--leave-beside-folders";
// The loader's last call into the kit, setting a text document up; its result follows at once.
const QString LoaderDone = QStringLiteral("getPartPageRectangles");

// The stand-in's first paint hangs there; the block's four tiles lie far from it.
const QRect BlockerRect(0, 90000, 256, 256);
const QVector<QRect> BlockTiles {QRect(0, 0, 256, 256), QRect(256, 0, 256, 256),
                                 QRect(0, 256, 256, 256), QRect(256, 256, 256, 256)};

QString socketNameOf(qint64 pid)
{
    return QStringLiteral("kelpie-leave-%1").arg(pid);
}

// Runs the event loop, the worker's main thread, until \a done or \a timeoutMs.
template<typename Done>
bool processUntil(Done done, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.hasExpired(timeoutMs))
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// Bytes written on one end that the other has not taken in yet, the peer's buffer included.
bool allRead(QLocalSocket &client, QLocalSocket &link)
{
    int unsent = 0;
    int unread = 0;
    return client.bytesToWrite() == 0
            && ::ioctl(int(client.socketDescriptor()), SIOCOUTQ, &unsent) == 0 && unsent == 0
            && ::ioctl(int(link.socketDescriptor()), FIONREAD, &unread) == 0 && unread == 0
            && link.bytesAvailable() == 0;
}

/*
    The worker half, run as a child process: a worker of this process's own on the stand-in
    kit, and a client connected to it. argv[2] is the document.
*/
class ChildWorker
{
public:
    ChildWorker(int argc, char **argv)
        : m_app(argc, argv)
        , m_worker(socketNameOf(QCoreApplication::applicationPid()))
        , m_document(argv[2])
    {
    }

    // Connects and waits until the worker has taken the client; 0, or the failing step's code.
    int connect()
    {
        m_worker.loadDocument(m_document.data());
        m_client.connectToServer(socketNameOf(QCoreApplication::applicationPid()));
        if (!m_client.waitForConnected(5000))
            return 2;
        if (!processUntil([this] { return (m_link = m_worker.findChild<QLocalSocket *>()); }, 5000))
            return 3;
        return 0;
    }

    void send(const LoEvent::Message &message)
    {
        m_client.write(LoEvent::encode(message));
        m_client.flush();
    }

    // Closes the client's end and reads it at once, outside the event loop, and so runs the
    // worker's way out, which ends the process.
    void leave()
    {
        m_client.abort();
        m_link->waitForDisconnected(5000);
    }

    OfficeWorker &worker() { return m_worker; }
    QLocalSocket &client() { return m_client; }
    QLocalSocket &link() { return *m_link; }

private:
    QCoreApplication m_app;
    OfficeWorker m_worker;
    QByteArray m_document;
    QLocalSocket m_client;
    QLocalSocket *m_link = nullptr;
};

// Folders named as the office names them, made once the worker has started: one of the
// process's own, the others of processes whose ids begin with its id (10 × pid + 7,
// 100 × pid + 3, 100 × pid + 12). argv[3] is a folder of the test's, where the file "folders"
// gets their names, the process's own first.
int leaveBesideFolders(int argc, char **argv)
{
    ChildWorker child(argc, argv);
    const qint64 pid = QCoreApplication::applicationPid();
    const qint64 now = OfficeTemporaryNames::clockMilliseconds();
    QStringList names;
    for (const qint64 of : {pid, 10 * pid + 7, 100 * pid + 3, 100 * pid + 12})
        names << OfficeTemporaryNames::nameAt(of, now);
    const QDir tmp(QDir::tempPath());
    QFile list(QDir(QString::fromLocal8Bit(argv[3])).filePath(QStringLiteral("folders")));
    if (!list.open(QIODevice::WriteOnly))
        return 2;
    for (const QString &name : qAsConst(names)) {
        if (!tmp.mkdir(name) || list.write(name.toUtf8() + '\n') <= 0)
            return 2;
    }
    list.close();
    if (const int failed = child.connect())
        return failed;
    child.leave();
    return 9;
}

// The load is over before the end, but its result is still queued.
int leaveDuringLoad(int argc, char **argv)
{
    ChildWorker child(argc, argv);
    if (const int failed = child.connect())
        return failed;
    // From here on the main thread runs nothing of its own: the loader's result stays queued.
    LokDoubleGate(QString::fromLocal8Bit(argv[3])).releaseLoad();
    const LokDoubleLog log(qEnvironmentVariable("LOKDOUBLE_LOG"));
    QElapsedTimer timer;
    timer.start();
    while (!log.contains(LoaderDone)) {
        if (timer.elapsed() > 20000)
            return 4;
        QThread::msleep(10);
    }
    // The result is handed over right after the loader's last call.
    QThread::msleep(200);
    child.leave();
    return 5;
}

// The client goes while a block is painted in one kit call, longer than the way out waits for
// it; the paint ends once the way out has looked for a segment in paint and found none.
int leaveDuringBlock(int argc, char **argv)
{
    ChildWorker child(argc, argv);
    if (const int failed = child.connect())
        return failed;
    const LokDoubleGate gate(QString::fromLocal8Bit(argv[3]));
    const LokDoubleLog log(qEnvironmentVariable("LOKDOUBLE_LOG"));
    const auto paintBegun = [&log](int number) {
        return log.waitFor(QRegularExpression(QStringLiteral("^paintTile begin #%1 ").arg(number)),
                           0);
    };
    // The document takes requests once it is set up, its page rectangles read last.
    if (!processUntil(
                [&log] { return !log.calls(QStringLiteral("getPartPageRectangles")).isEmpty(); }))
        return 4;
    const auto request = [&child](const QRect &rect) {
        child.send(LoEvent::Message(LoEvent::MakeTile,
                                    KelpieClient::renderRequest(0, rect, rect.size())));
    };
    // The first paint holds the render thread, so that the four wait together for it.
    request(BlockerRect);
    if (!processUntil([&] { return paintBegun(1); }))
        return 5;
    for (const QRect &rect : BlockTiles)
        request(rect);
    if (!processUntil([&child] { return allRead(child.client(), child.link()); }))
        return 6;
    gate.release(1);
    if (!processUntil([&] { return paintBegun(2); }))
        return 7;
    if (!log.waitFor(QRegularExpression(QStringLiteral("^paintTile begin #2 canvas=512x512 ")), 0))
        return 8;

    // Taken in by the way out after it has looked for a segment in paint, before it ends the
    // process: the block's paint ends, and whatever its segments would do they do meanwhile.
    const qint64 pid = QCoreApplication::applicationPid();
    QMetaObject::invokeMethod(
            &child.worker(),
            [&] {
                const int before = SysVSegments::createdBy(pid).size();
                gate.release(2);
                log.waitFor(QRegularExpression(QStringLiteral("^paintTile end #2 ")), 5000);
                QElapsedTimer timer;
                timer.start();
                while (SysVSegments::createdBy(pid).size() == before && timer.elapsed() < 1000)
                    QThread::msleep(5);
            },
            Qt::QueuedConnection);
    child.leave();
    return 9;
}

} // namespace

class TestKelpieLeaving : public QObject
{
    Q_OBJECT

private:
    /*!
        Runs this program as the worker half in \a mode on \a sandbox's kit, with \a pid set to
        its process id (and the kit's calls on the main thread marked when \a markMainThread);
        empty when it ended as the way out ends it, else what went wrong.
    */
    static QString runWorkerHalf(const char *mode, const LokDoubleSandbox &sandbox,
                                 qint64 *pid = nullptr, bool markMainThread = false);

private Q_SLOTS:
    void loadResultQueuedAtDisconnect();
    void blockInPaintAtDisconnect();
    void kitFoldersOfOthersStay();
};

QString TestKelpieLeaving::runWorkerHalf(const char *mode, const LokDoubleSandbox &sandbox,
                                         qint64 *pid, bool markMainThread)
{
    QProcess worker;
    QProcessEnvironment environment = sandbox.environment();
    // The stand-in's log then names the kit calls made on the worker's main thread.
    if (markMainThread)
        environment.insert(QStringLiteral("LOKDOUBLE_MARK_MAIN_THREAD"), QStringLiteral("1"));
    worker.setProcessEnvironment(environment);
    worker.setProcessChannelMode(QProcess::MergedChannels);
    worker.start(QCoreApplication::applicationFilePath(),
                 {QLatin1String(mode), QStringLiteral(FIXTURES_DIR "/text.odt"),
                  sandbox.gate().directory()});
    if (!worker.waitForStarted(30000))
        return worker.errorString();
    // Gone with the process from QProcess.
    if (pid)
        *pid = worker.processId();
    SysVSegments::watch(worker.processId());
    if (!worker.waitForFinished(30000))
        return QStringLiteral("the worker half did not end");
    if (worker.exitStatus() != QProcess::NormalExit || worker.exitCode() != 0)
        return QStringLiteral("the worker half ended with %1: %2")
                .arg(worker.exitCode())
                .arg(QString::fromLocal8Bit(worker.readAll()));
    return QString();
}

void TestKelpieLeaving::loadResultQueuedAtDisconnect()
{
    LokDoubleSandbox sandbox;
    QVERIFY(sandbox.isValid());
    QVERIFY(sandbox.writeScript(LokDoubleScript().setGate(sandbox.gate().directory()).holdLoad()));

    const QString failed = runWorkerHalf(LeaveDuringLoad, sandbox, nullptr, true);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));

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

void TestKelpieLeaving::blockInPaintAtDisconnect()
{
    LokDoubleSandbox sandbox;
    QVERIFY(sandbox.isValid());
    QVERIFY(sandbox.writeScript(LokDoubleScript().setGate(sandbox.gate().directory())));
    const QDir tmp(QDir::tempPath());
    const QStringList before = tmp.entryList(QDir::AllEntries | QDir::NoDotAndDotDot
                                             | QDir::Hidden);

    qint64 pid = 0;
    const QString failed = runWorkerHalf(LeaveDuringBlock, sandbox, &pid);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));

    // The block was painted, and nothing of it or of the first tile outlives the worker: no
    // segment, no key file, no socket.
    QVERIFY(sandbox.log().contains(
            QStringLiteral("paintTile end #2 canvas=512x512 tile=0,0,512,512 buffer=<set>")));
    bool listed = false;
    const QVector<SysVSegments::Segment> left = SysVSegments::removeCreatedBy(pid, &listed);
    QVERIFY(listed);
    QVERIFY2(left.isEmpty(), qPrintable(left.value(0).line));
    QStringList added;
    for (const QString &entry :
         tmp.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (!before.contains(entry))
            added << entry;
    }
    QCOMPARE(added, QStringList());
}

void TestKelpieLeaving::kitFoldersOfOthersStay()
{
    LokDoubleSandbox sandbox;
    QVERIFY(sandbox.isValid());
    QVERIFY(sandbox.writeScript(LokDoubleScript()));
    const QString failed = runWorkerHalf(LeaveBesideFolders, sandbox);
    QFile list(QDir(sandbox.gate().directory()).filePath(QStringLiteral("folders")));
    QVERIFY(list.open(QIODevice::ReadOnly));
    QStringList names = QString::fromUtf8(list.readAll())
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QDir tmp(QDir::tempPath());
    QStringList left;
    for (const QString &name : qAsConst(names)) {
        if (tmp.rmdir(name))
            left << name;
    }
    QVERIFY2(failed.isEmpty(), qPrintable(failed));

    // Its own folder went with the worker; those of the longer ids, made at the same time, stay.
    QCOMPARE(names.size(), 4);
    names.removeFirst();
    QCOMPARE(left, names);
}

int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], LeaveDuringLoad) == 0)
        return leaveDuringLoad(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], LeaveDuringBlock) == 0)
        return leaveDuringBlock(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], LeaveBesideFolders) == 0)
        return leaveBesideFolders(argc, argv);
    QCoreApplication app(argc, argv);
    TestKelpieLeaving test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kelpie_leaving.moc"
