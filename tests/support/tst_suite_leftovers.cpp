// The run's last test (cmake/Suite.cmake): every worker the run started has taken its
// shared-memory segments with it, or whoever started it removed them once it had ended.
// What it finds is removed too, so that one failing run does not fill the machine.

#include "workerpidlog.h"

#include <QStringList>
#include <QTest>

#include <sys/shm.h>

class TestSuiteLeftovers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void noSegmentOfAnEndedWorkerIsLeft()
    {
        const QString log = WorkerPidLog::path();
        QVERIFY2(!log.isEmpty(), "KELPIE_PID_LOG is not set");
        const QHash<qint64, qint64> workers = WorkerPidLog::read(log);
        if (workers.isEmpty())
            QSKIP("No worker started during this run");
        QStringList left;
        for (const SysVSegments::Segment &segment : WorkerPidLog::leftBehind(workers)) {
            left.append(segment.line);
            if (segment.attaches == 0)
                ::shmctl(segment.id, IPC_RMID, nullptr);
        }
        qInfo("%d workers started during this run", int(workers.size()));
        QVERIFY2(left.isEmpty(),
                 qPrintable(QStringLiteral("%1 segments of ended workers left:\n%2")
                                    .arg(left.size())
                                    .arg(left.join(QLatin1Char('\n')))));
    }
};

QTEST_GUILESS_MAIN(TestSuiteLeftovers)
#include "tst_suite_leftovers.moc"
