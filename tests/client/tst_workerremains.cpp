// What an ended worker left, found by its process id alone: its kept segments, their key
// files, its socket and the office's folders go; a live process's, another pid's and what
// was there before the worker started stay.

#include "officetemporarynames.h"
#include "sysvsegments.h"
#include "tilesegment.h"
#include "workerremains.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <functional>
#include <memory>

#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString keyFileName(qint64 pid, int number)
{
    return QFileInfo(TileSegment::keyFileOf(TileSegment::workerKey(pid, number))).fileName();
}

bool makeFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// Ends a child that did as a killed worker does: three segments kept under its keys, an office
// folder and a socket file, none of them removed. \a beforeStart runs with the child's pid
// before the child does any of it. Returns its pid, or -1.
pid_t deadWorker(const QString &tmp, const QString &socketName,
                 const std::function<void(pid_t)> &beforeStart)
{
    int channel[2];
    int go[2];
    if (::pipe(channel) != 0 || ::pipe(go) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        char start = 0;
        if (::read(go[0], &start, 1) != 1)
            ::_exit(1);
        bool ok = QDir(tmp).mkdir(OfficeTemporaryNames::nameAt(
                ::getpid(), OfficeTemporaryNames::clockMilliseconds()));
        for (int number = 1; number <= 3; ++number) {
            auto segment = TileSegment::create(TileSegment::workerKey(::getpid(), number), 4096);
            // Left to the end of the process, as a kept segment is when it is killed.
            ok = ok && segment
                    && !(new SpareSegment(TileSegment::setAside(std::move(segment))))->isNull();
        }
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(tmp + QLatin1Char('/') + socketName);
        qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ok = ok && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        const char done = ok ? 1 : 0;
        const ssize_t written = ::write(channel[1], &done, 1);
        ::_exit(written == 1 ? 0 : 1);
    }
    ::close(channel[1]);
    if (child > 0) {
        beforeStart(child);
        const ssize_t started = ::write(go[1], "g", 1);
        Q_UNUSED(started)
    }
    ::close(go[0]);
    ::close(go[1]);
    char done = 0;
    const bool told = child > 0 && ::read(channel[0], &done, 1) == 1;
    ::close(channel[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    return told && done ? child : -1;
}

} // namespace

class TestWorkerRemains : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void removesWhatADeadWorkerLeftAndNothingElse();
    void leavesALiveProcessAlone();
};

void TestWorkerRemains::removesWhatADeadWorkerLeftAndNothingElse()
{
    const QString tmp = QDir::tempPath();
    const QString socketName = QStringLiteral("kelpie-remains-%1").arg(::getpid());
    // Named a minute before the worker started: of an earlier process that had the same pid.
    QString older;
    QDateTime startedAt;
    qint64 startedAtClock = 0;
    const pid_t pid = deadWorker(tmp, socketName, [&](pid_t child) {
        startedAtClock = OfficeTemporaryNames::clockMilliseconds();
        older = OfficeTemporaryNames::nameAt(child, startedAtClock - 60000);
        QDir(tmp).mkdir(older);
        startedAt = QDateTime::currentDateTime();
    });
    QVERIFY(pid > 0);
    const QStringList officeNames {QStringLiteral("lu%1*.tmp").arg(pid)};
    QCOMPARE(QDir(tmp).entryList(officeNames, QDir::Dirs).size(), 2);
    // Of other pids: one whose number begins with the worker's, and the worker's keys drawn by
    // another process.
    const QStringList foreign {keyFileName(qint64(pid) * 10 + 1, 1),
                               QStringLiteral("lu%1abc.tmp").arg(qint64(pid) + 1)};
    for (const QString &name : foreign)
        QVERIFY(makeFile(tmp + QLatin1Char('/') + name));
    const int live = ::shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
    QVERIFY(live >= 0);
    // Someone else's segment under a key the worker would draw next: its key file is theirs.
    TileSegment::Report report;
    const std::unique_ptr<TileSegment> held = TileSegment::create(TileSegment::workerKey(pid, 4),
                                                                  16, &report);
    QVERIFY2(held, qPrintable(report.cause));
    // The machine may hold segments of an earlier process that had this pid.
    QCOMPARE(SysVSegments::createdBy(pid, startedAt).size(), 3);

    const WorkerRemains::Removed removed = WorkerRemains::remove(pid, tmp, socketName, startedAt,
                                                                 startedAtClock);
    const bool liveStays = ::shmctl(live, IPC_RMID, nullptr) == 0;
    QCOMPARE(removed.segments, 3);
    QCOMPARE(removed.keyFiles, 3);
    QCOMPARE(removed.officeFolders, 1);
    QVERIFY(removed.socketFile);
    QVERIFY(SysVSegments::createdBy(pid, startedAt).isEmpty());
    QVERIFY(liveStays);
    for (int number = 1; number <= 3; ++number)
        QVERIFY(!QFileInfo::exists(tmp + QLatin1Char('/') + keyFileName(pid, number)));
    QCOMPARE(QDir(tmp).entryList(officeNames, QDir::Dirs), QStringList {older});
    QVERIFY(!QFileInfo::exists(tmp + QLatin1Char('/') + socketName));
    QVERIFY(held->isAttached());
    QVERIFY(QFileInfo::exists(tmp + QLatin1Char('/') + keyFileName(pid, 4)));
    for (const QString &name : foreign)
        QVERIFY2(QFile::remove(tmp + QLatin1Char('/') + name), qPrintable(name));
    QVERIFY(QDir(tmp).rmdir(older));
}

void TestWorkerRemains::leavesALiveProcessAlone()
{
    const qint64 pid = QCoreApplication::applicationPid();
    const QString tmp = QDir::tempPath();
    SpareSegment kept = TileSegment::setAside(
            TileSegment::create(TileSegment::workerKey(pid, 1), 4096));
    QVERIFY(!kept.isNull());
    const QString folder = QStringLiteral("lu%1own.tmp").arg(pid);
    QVERIFY(QDir(tmp).mkdir(folder));

    QVERIFY(WorkerRemains::remove(pid, tmp).isEmpty());
    struct shmid_ds status
    { };
    QCOMPARE(::shmctl(kept.id(), IPC_STAT, &status), 0);
    QVERIFY(QFileInfo::exists(tmp + QLatin1Char('/') + keyFileName(pid, 1)));
    QVERIFY(QDir(tmp).rmdir(folder));
}

QTEST_GUILESS_MAIN(TestWorkerRemains)
#include "tst_workerremains.moc"
