// Which of the office's temporary names are those of a given process: the worker's way out
// and the client's removal of a dead worker's remains go by this one rule.

#include "officetemporarynames.h"

#include <QCoreApplication>
#include <QTest>

namespace {

// No process ever has an id of seven digits or more (Linux gives out 2^22 at the most), so
// no longer pid of this one runs, whatever the machine runs.
constexpr qint64 Pid = 500000;

} // namespace

class TestOfficeTemporaryNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void isOfProcess_data();
    void isOfProcess();
};

void TestOfficeTemporaryNames::isOfProcess_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("pid");
    QTest::addColumn<qint64>("startedAt");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<bool>("ours");

    // Started at 1,000,000 ms, looking at 1,060,000 ms: counts "leu0" (999,000), "lfzo"
    // (1,000,500), "mpwl" (1,060,005).
    const qint64 since = 1000000;
    const qint64 until = 1060000;
    const auto row = [](const char *what, const QString &name, qint64 pid, qint64 startedAt,
                        qint64 now, bool ours) {
        QTest::newRow(what) << name << pid << startedAt << now << ours;
    };
    const auto named = [](const QString &rest) {
        return QStringLiteral("lu%1%2").arg(Pid).arg(rest);
    };
    row("the office's first", named("lfzo.tmp"), Pid, since, until, true);
    row("a later one, counted on", named("mpwl.tmp"), Pid, since, until, true);
    row("from before the start", named("leu0.tmp"), Pid, since, until, false);
    row("a longer pid's", named("4lfzo.tmp"), Pid, since, until, false);
    row("a pid two digits longer", named("01lfzo.tmp"), Pid, since, until, false);
    // At 2,000,000 ms the count begins with a digit itself: "16v7k", "16vlg" (2,000,500).
    row("counted from a digit", named("16vlg.tmp"), Pid, 2000000, 2060000, true);
    row("a longer pid's, counted from a digit", named("116vlg.tmp"), Pid, 2000000, 2060000, false);
    // Six digits wrap: "zzzz88" is 1,000 ms before the wrap, "1jk" 2,000 ms after it.
    row("past the wrap", named("1jk.tmp"), Pid, 2176781336, 2176786336, true);
    row("capitals", named("LFZO.tmp"), Pid, since, until, false);
    row("no count", named(".tmp"), Pid, since, until, false);
    row("seven digits", named("000lfzo.tmp"), Pid, since, until, false);
    row("another ending", named("lfzo.txt"), Pid, since, until, false);
    row("start unknown: any count", named("abc.tmp"), Pid, OfficeTemporaryNames::UnknownStart,
        until, true);
    row("start unknown: no count", named("ABC.tmp"), Pid, OfficeTemporaryNames::UnknownStart, until,
        false);

    // This process runs, and its name reads as one of the pid one digit shorter, with a count
    // of its last digit and "k3": left to this process, however well the count fits.
    const QString own = QString::number(QCoreApplication::applicationPid());
    const qint64 shorter = own.left(own.size() - 1).toLongLong();
    const QString ofThisProcess = QStringLiteral("lu%1k3.tmp").arg(own);
    const qint64 count = (QStringRef(&own).right(1) + QLatin1String("k3")).toLongLong(nullptr, 36);
    row("a running longer pid's, in time", ofThisProcess, shorter, count - 500, count + 60000,
        false);
    row("a running longer pid's, start unknown", ofThisProcess, shorter,
        OfficeTemporaryNames::UnknownStart, until, false);
}

void TestOfficeTemporaryNames::isOfProcess()
{
    QFETCH(QString, name);
    QFETCH(qint64, pid);
    QFETCH(qint64, startedAt);
    QFETCH(qint64, now);
    QFETCH(bool, ours);

    QCOMPARE(OfficeTemporaryNames::isOfProcess(name, pid, startedAt, now), ours);
}

QTEST_GUILESS_MAIN(TestOfficeTemporaryNames)
#include "tst_officetemporarynames.moc"
