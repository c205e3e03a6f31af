// The shared test support against the system itself: segments this process makes show in the
// segment probe, memory it touches shows in the status reader, and the worker tests' launcher
// and scratch folders are short, private and gone afterwards, also after a kill.

#include "processstatus.h"
#include "qmlwarnings.h"
#include "sysvsegments.h"
#include "workerpidlog.h"
#include "workerscratch.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <cstring>
#include <vector>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// QStringLiteral takes only a string literal, so the build has to define SCRATCH_LAUNCHER as a
// quoted string.
const QString Launcher = QStringLiteral(SCRATCH_LAUNCHER);

// Looks for a segment by its id alone; an empty list gives false, so a probe that found nothing
// reads the same as one that missed this id.
bool contains(const QVector<SysVSegments::Segment> &segments, int id)
{
    return std::any_of(segments.cbegin(), segments.cend(),
                       [id](const SysVSegments::Segment &s) { return s.id == id; });
}

} // namespace

// The tests that make System V segments store what the probes said, remove the segments and only
// then check. A failing QVERIFY returns from the method at once and would otherwise leave a
// segment standing on the machine.
class TestTestSupport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void segmentsOfThisProcess();
    void statusFollowsTouchedMemory();
    void statusOfNoProcess();
    void scratchIsShortAndRemoved();
    void launcherPassesStatusAndRemovesFolder_data();
    void launcherPassesStatusAndRemovesFolder();
    void launcherFolderGoesAfterAKill();
    void pidLogFindsWhatEndedWorkersLeft();
    void qmlWarningsAreTold_data();
    void qmlWarningsAreTold();
};

void TestTestSupport::segmentsOfThisProcess()
{
    const qint64 pid = QCoreApplication::applicationPid();
    // IPC_PRIVATE makes a new segment on each call, so no leftover can be met here. The size is no
    // multiple of a page, which shows further down that the probe gives the size asked for and not
    // a rounded one.
    const int id = ::shmget(IPC_PRIVATE, 123456, IPC_CREAT | 0600);
    QVERIFY2(id >= 0, std::strerror(errno));
    bool ok = false;
    const QVector<SysVSegments::Segment> mine = SysVSegments::createdBy(pid, &ok);
    // Asked once before and once after shmat(): having created a segment does not count as using
    // it, only having it attached does.
    const bool usedUnattached = contains(SysVSegments::inUse(pid), id);
    void *const address = ::shmat(id, nullptr, SHM_RDONLY);
    const bool usedAttached = contains(SysVSegments::inUse(pid), id);
    ::shmdt(address);
    ::shmctl(id, IPC_RMID, nullptr);
    QVERIFY(ok);
    // shmat() reports failure with the address -1, not with null.
    QVERIFY(address != reinterpret_cast<void *>(-1));
    QVERIFY(!usedUnattached);
    QVERIFY(usedAttached);
    QVERIFY(contains(mine, id));
    const auto segment = std::find_if(mine.cbegin(), mine.cend(),
                                      [id](const SysVSegments::Segment &s) { return s.id == id; });
    QCOMPARE(segment->size, qint64(123456));
    QCOMPARE(segment->creator, pid);
    QCOMPARE(segment->key, qint64(IPC_PRIVATE));
    // The list was taken before shmat(), so it still says 0 although the segment was attached
    // later on.
    QCOMPARE(segment->attaches, 0);
    QVERIFY(segment->line.contains(QString::number(id)));
    // Nobody else's: a segment of ours is no other process's.
    QVERIFY(!contains(SysVSegments::createdBy(pid + 1), id));
    // IPC_RMID destroys a segment at once when nothing is attached, so shmdt() had to come first
    // for it to be gone here.
    QVERIFY(!contains(SysVSegments::createdBy(pid), id));
}

void TestTestSupport::statusFollowsTouchedMemory()
{
    const qint64 pid = QCoreApplication::applicationPid();
    const ProcessStatus before = ProcessStatus::of(pid);
    // A figure above 0 also rules out the -1 that stands for a process that could not be read.
    QVERIFY(before.residentKiB > 0);
    QVERIFY(before.anonymousKiB > 0);
    QVERIFY(before.anonymousKiB <= before.residentKiB);
    QVERIFY(before.peakResidentKiB >= before.residentKiB);
    QVERIFY(before.sharedKiB >= 0);

    // 64 MiB written: anonymous and resident memory grow by about that, in KiB.
    std::vector<char> block(64 << 20);
    std::memset(block.data(), 1, block.size());
    const ProcessStatus after = ProcessStatus::of(pid);
    // The block is 65536 KiB and 61440 are asked for. The 4096 KiB between them allow for memory
    // the process gives back or already had between the two readings.
    QVERIFY2(after.anonymousKiB - before.anonymousKiB >= 60 * 1024,
             qPrintable(
                     QStringLiteral("%1 -> %2").arg(before.anonymousKiB).arg(after.anonymousKiB)));
    // Not counted in bytes; a sanitizer's shadow of the block may come on top.
    QVERIFY(after.anonymousKiB - before.anonymousKiB < 1024 * 1024);
    QVERIFY(after.residentKiB - before.residentKiB >= 60 * 1024);
    // Reads the block after the second measurement, so the fill has a result that is used and the
    // memory is still held while it is measured.
    QVERIFY(block[12345] == 1);
}

// 1 << 23 is 8388608, twice the 4194304 that bounds Linux process ids, so no running process can
// make this test fail. Unknown is told as -1, which can't be mistaken for a real reading of 0.
void TestTestSupport::statusOfNoProcess()
{
    // Past the largest process number Linux hands out.
    const ProcessStatus none = ProcessStatus::of(1 << 23);
    QCOMPARE(none.residentKiB, qint64(-1));
    QCOMPARE(none.anonymousKiB, qint64(-1));
}

void TestTestSupport::scratchIsShortAndRemoved()
{
    // Declared outside the block, because the path is still needed once the scratch's destructor
    // has run.
    QString root;
    {
        WorkerScratch scratch;
        QVERIFY(scratch.isValid());
        root = scratch.root();
        // "/tmp/kelpie-" and six random characters make 18, within the 20 allowed. A longer root
        // would eat into what is left for the worker's socket path.
        QVERIFY2(root.startsWith(QLatin1String("/tmp/kelpie-")) && root.size() <= 20,
                 qPrintable(root));
        QVERIFY(QFileInfo(scratch.home()).isDir());
        QVERIFY(QFileInfo(scratch.tmp()).isDir());
        QCOMPARE(QFileInfo(root).permissions() & (QFile::ReadOther | QFile::WriteOther),
                 QFileDevice::Permissions());
        const QProcessEnvironment environment = scratch.environment();
        QCOMPARE(environment.value(QStringLiteral("HOME")), scratch.home());
        QCOMPARE(environment.value(QStringLiteral("TMPDIR")), scratch.tmp());
        // Nested folders make the removal prove itself on a tree that is not empty, where a plain
        // rmdir would fail.
        QVERIFY(QDir().mkpath(scratch.tmp() + QStringLiteral("/left/over")));
    }
    QVERIFY(!QFileInfo::exists(root));
}

void TestTestSupport::launcherPassesStatusAndRemovesFolder_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("passed") << 0;
    QTest::newRow("failed") << 1;
    // 134 is 128 + 6, the way a shell reports a command ended by SIGABRT. The command here only
    // exits with that number, so the launcher itself still has to end normally.
    QTest::newRow("crashed") << 134;
}

void TestTestSupport::launcherPassesStatusAndRemovesFolder()
{
    QFETCH(int, status);

    // TMPDIR as the test saw it, a file left in it, then the test's own status.
    QProcess run;
    // The inner sh expands $TMPDIR, so the path printed is the one the launcher handed to its
    // command, not this test's own.
    run.start(Launcher,
              {QStringLiteral("sh"), QStringLiteral("-c"),
               QStringLiteral("echo \"$TMPDIR\"; touch \"$TMPDIR/left\"; exit %1").arg(status)});
    QVERIFY(run.waitForFinished(10000));
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), status);
    const QString tmp = QString::fromLocal8Bit(run.readAllStandardOutput()).trimmed();
    QVERIFY2(tmp.startsWith(QLatin1String("/tmp/kelpie-")) && tmp.size() <= 20, qPrintable(tmp));
    // Checked without waiting: after an ordinary end the folder has to be gone by the time the
    // launcher exits.
    QVERIFY(!QFileInfo::exists(tmp));
}

void TestTestSupport::launcherFolderGoesAfterAKill()
{
    // CTest ends a test out of time by killing it and all it started: here its process group.
    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // setsid puts the launcher at the head of a new session and process group. The process
    // QProcess starts leads no group yet, so setsid runs the launcher in place and processId() is
    // also the group's id.
    run.start(QStringLiteral("setsid"),
              {Launcher, QStringLiteral("sh"), QStringLiteral("-c"),
               QStringLiteral("echo \"$TMPDIR\"; exec sleep 60")});
    // The printed line tells that the launcher has made its folder and started the command;
    // killing earlier could hit it before there is anything to remove.
    QVERIFY(run.waitForReadyRead(10000));
    const QString tmp = QString::fromLocal8Bit(run.readLine()).trimmed();
    QVERIFY2(QFileInfo(tmp).isDir(), qPrintable(tmp));
    // The minus sign addresses the whole group. SIGKILL can't be caught, so nothing in that group
    // gets to clean up, and the removal has to come from outside it.
    QCOMPARE(::kill(-pid_t(run.processId()), SIGKILL), 0);
    QVERIFY(run.waitForFinished(5000));
    // The removal runs apart from the killed processes and may come after their end, hence the
    // polling for up to ten seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(tmp), 10000);
}

void TestTestSupport::pidLogFindsWhatEndedWorkersLeft()
{
    // A process that makes a segment and ends without removing it, as a killed worker does.
    int channel[2];
    // The child's memory is its own after fork(), so the id of its segment comes back through a
    // pipe.
    QCOMPARE(::pipe(channel), 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        const int made = ::shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
        const ssize_t written = ::write(channel[1], &made, sizeof made);
        ::_exit(written == sizeof made ? 0 : 1);
    }
    ::close(channel[1]);
    int dead = -1;
    // The parent has closed its writing end, so a child that dies early gives a short read here
    // instead of a wait without end. If the child's shmget() failed, -1 arrives and is caught
    // further down.
    QCOMPARE(::read(channel[0], &dead, sizeof dead), ssize_t(sizeof dead));
    ::close(channel[0]);
    // The child must be reaped before leftBehind() is asked: kill(pid, 0) still succeeds for a
    // zombie, and its segment would pass for that of a running process.
    QCOMPARE(::waitpid(child, nullptr, 0), child);
    QVERIFY(dead >= 0);
    const int live = ::shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
    QVERIFY(live >= 0);

    WorkerScratch scratch(QStringLiteral("pidlog"));
    const QString log = scratch.tmp() + QStringLiteral("/pids");
    QFile file(log);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // leftBehind() takes segments changed no earlier than one second before the logged start. A
    // start of now - 5 sets the limit at now - 6, which the child's segment passes; now + 5 sets
    // it at now + 4, which it fails.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    file.write(QByteArray::number(child) + ' ' + QByteArray::number(now - 5) + '\n'
               + QByteArray::number(QCoreApplication::applicationPid()) + ' '
               + QByteArray::number(now - 5) + '\n');
    // Closing flushes the buffered lines; read() opens the file by its name and could otherwise
    // find it empty.
    file.close();
    const QHash<qint64, qint64> logged = WorkerPidLog::read(log);
    const QVector<SysVSegments::Segment> left = WorkerPidLog::leftBehind(logged);
    const QVector<SysVSegments::Segment> unlogged = WorkerPidLog::leftBehind(
            {{QCoreApplication::applicationPid(), now - 5}});
    // Made before that process of the pid started: an earlier one's.
    const QVector<SysVSegments::Segment> older = WorkerPidLog::leftBehind({{child, now + 5}});
    ::shmctl(dead, IPC_RMID, nullptr);
    ::shmctl(live, IPC_RMID, nullptr);

    // The log ends in a newline, so splitting gives an empty third line, which read() drops
    // because it holds no number.
    QCOMPARE(logged.size(), 2);
    // The dead creator's segment, not the live one's, and nothing of a pid not in the log.
    QVERIFY(contains(left, dead));
    // This process is in the log and its segment is new enough; only its being alive keeps the
    // segment out.
    QVERIFY(!contains(left, live));
    QVERIFY(!contains(unlogged, dead));
    QVERIFY(!contains(unlogged, live));
    QVERIFY(!contains(older, dead));
}

void TestTestSupport::qmlWarningsAreTold_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("category");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("text");
    // Two expectations, as the two functions know different things: the message handler's side has
    // type, category and file, while the output of another process is judged by its text alone.
    QTest::addColumn<bool>("inProcess");
    QTest::addColumn<bool>("inOutput");

    const QString loop = QStringLiteral(
            "file:///app/qml/components/DocumentsPage.qml:203:23: QML "
            "DocumentDelegate: Binding loop detected for property \"x\"");
    QTest::newRow("engine, with its place")
            << int(QtWarningMsg) << QByteArray("default")
            << QByteArray("file:///app/qml/components/DocumentsPage.qml") << loop << true << true;
    QTest::newRow("script error in a library")
            << int(QtWarningMsg) << QByteArray("default") << QByteArray()
            << QStringLiteral(
                       "qrc:/components/formats.js:7: TypeError: Cannot call method 'arg' of "
                       "undefined")
            << true << true;
    QTest::newRow("assignment, no place")
            << int(QtWarningMsg) << QByteArray("default") << QByteArray()
            << QStringLiteral("Unable to assign [undefined] to int") << true << true;
    // Known in the process by its category; in plain output nothing in these words marks them as
    // coming from QML.
    QTest::newRow("console.warn") << int(QtWarningMsg) << QByteArray("qml") << QByteArray()
                                  << QStringLiteral("slide strip empty") << true << false;
    QTest::newRow("console.error") << int(QtCriticalMsg) << QByteArray("js") << QByteArray()
                                   << QStringLiteral("no view") << true << false;
    // What the tests' own roots print to say how far they are, and other programs' warnings.
    QTest::newRow("console.log") << int(QtDebugMsg) << QByteArray("qml") << QByteArray()
                                 << QStringLiteral("VIEWER OPEN 3 4711") << false << false;
    QTest::newRow("the viewer's own")
            << int(QtWarningMsg) << QByteArray("nimbra.office.viewer") << QByteArray()
            << QStringLiteral("The worker said nothing for 120000 ms while loading") << false
            << false;
    // Type, category and missing file are the same as in the row without a place, so the text
    // alone has to tell the two apart.
    QTest::newRow("Qt Core's") << int(QtWarningMsg) << QByteArray("default") << QByteArray()
                               << QStringLiteral("QString::arg: Argument missing: a, b") << false
                               << false;
}

void TestTestSupport::qmlWarningsAreTold()
{
    QFETCH(int, type);
    QFETCH(QByteArray, category);
    QFETCH(QByteArray, file);
    QFETCH(QString, text);
    QFETCH(bool, inProcess);
    QFETCH(bool, inOutput);

    // The context keeps bare pointers, so both byte arrays must outlive it. An empty file becomes
    // null, as in a message that carries no place.
    const QMessageLogContext context(file.isEmpty() ? nullptr : file.constData(), 12, nullptr,
                                     category.constData());
    QCOMPARE(QmlWarnings::isQmlWarning(QtMsgType(type), context, text), inProcess);
    const QByteArray output = "Started\n" + text.toUtf8() + "\nVIEWER BACK 3\n";
    // Compares the whole list, so the ordinary lines before and after the text must not be
    // reported either.
    QCOMPARE(QmlWarnings::inOutput(output), inOutput ? QStringList {text} : QStringList());
}

QTEST_GUILESS_MAIN(TestTestSupport)
#include "tst_testsupport.moc"
