// The size of the worker's loader pool: one thread per CPU that sysfs lists, threads kept.

#include "lokdoublecontrol.h"
#include "officeworker.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <algorithm>

class TestKelpieCpuCount : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cpuCount_data();
    void cpuCount();
    void poolOfTheWorker();
};

void TestKelpieCpuCount::cpuCount_data()
{
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<int>("count");
    // A row names the folders made in an empty directory and the count they must give. Counting
    // goes up from cpu0 and stops at the first number missing: cpu0, cpu1, cpu3, cpu4 give 2, and
    // without cpu0 the count is 0.
    QTest::newRow("four") << QStringList {"cpu0", "cpu1", "cpu2", "cpu3"} << 4;
    QTest::newRow("gap ends the count") << QStringList {"cpu0", "cpu1", "cpu3", "cpu4"} << 2;
    QTest::newRow("none") << QStringList {} << 0;
    QTest::newRow("no cpu0") << QStringList {"cpu1", "cpu2"} << 0;
    QTest::newRow("others ignored") << QStringList {"cpu0", "cpufreq", "cpuidle", "cpu01"} << 1;
    QTest::newRow("twelve") << QStringList {"cpu0", "cpu1", "cpu2", "cpu3", "cpu4",  "cpu5",
                                            "cpu6", "cpu7", "cpu8", "cpu9", "cpu10", "cpu11"}
                            << 12;
}

void TestKelpieCpuCount::cpuCount()
{
    QFETCH(QStringList, folders);
    QFETCH(int, count);
    QTemporaryDir sys;
    QVERIFY(sys.isValid());
    for (const QString &folder : qAsConst(folders))
        QVERIFY(QDir(sys.path()).mkdir(folder));
    // The argument is the path up to the number, so "/cpu" belongs to it and is not a folder of
    // its own.
    QCOMPARE(OfficeWorker::cpuCount(sys.path() + QStringLiteral("/cpu")), count);
}

// The worker built against the stand-in kit, in this process: its pool must match the CPUs
// this machine lists, counted here independently.
void TestKelpieCpuCount::poolOfTheWorker()
{
    const QStringList entries = QDir(QStringLiteral("/sys/devices/system/cpu"))
                                        .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QList<int> numbers;
    const QRegularExpression cpu(QStringLiteral("^cpu(0|[1-9][0-9]*)$"));
    for (const QString &entry : entries) {
        const QRegularExpressionMatch match = cpu.match(entry);
        if (match.hasMatch())
            numbers << match.captured(1).toInt();
    }
    // Entries come sorted by name, which puts cpu10 before cpu2. Without sorting by number, a
    // machine with twelve CPUs would give 0, 1, 10 and the loop below would stop at 2.
    std::sort(numbers.begin(), numbers.end());
    int expected = 0;
    while (expected < numbers.size() && numbers.at(expected) == expected)
        ++expected;
    QVERIFY(expected > 0);

    // The script and the environment must be in place before the worker is made, as its start-up
    // reads them. Declared first, the sandbox also outlives the worker.
    LokDoubleSandbox sandbox;
    QVERIFY(sandbox.writeScript(LokDoubleScript()));
    sandbox.applyToThisProcess();
    OfficeWorker worker(
            QStringLiteral("kelpie-cpucount-%1").arg(QCoreApplication::applicationPid()));
    // Found by type among the worker's QObject descendants, so the pool has to stay in its object
    // tree.
    QThreadPool *pool = worker.findChild<QThreadPool *>();
    QVERIFY(pool);
    QCOMPARE(pool->maxThreadCount(), expected);
    // A negative timeout means that idle threads never expire; Qt's default would end them after
    // 30 seconds.
    QCOMPARE(pool->expiryTimeout(), -1);
    QVERIFY(sandbox.log().contains(QStringLiteral("libreofficekit_hook_2 path=")
                                   + LokDouble::programDir() + QStringLiteral(" profile=<null>")));
}

QTEST_GUILESS_MAIN(TestKelpieCpuCount)
#include "tst_kelpie_cpucount.moc"
