// The application's spare worker with the real office: at most one, handed to the next view
// that opens a document, which then paints it; the next spare only after that load; and the
// spare ends with its pool, leaving nothing behind.

#include "sparepool.h"
#include "viewerharness.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using Viewer::DocumentView;
using Viewer::SparePool;

namespace {

const QString Worker = QStringLiteral(KELPIE_PROGRAM);
constexpr int KitTimeout = 60000;

// The workers this process runs: children that execute the worker program and have not ended.
QList<qint64> runningWorkers()
{
    QList<qint64> workers;
    const QString self = QString::number(::getpid());
    const QString program = QFileInfo(Worker).canonicalFilePath();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": the name may hold spaces, so read after its ')'.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 2 || fields.at(0) == "Z" || fields.at(1) != self.toLatin1())
            continue;
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).canonicalFilePath() == program)
            workers << entry.toLongLong();
    }
    return workers;
}

// What of worker \a pid its temporary folder holds: key files, the office's folders, sockets.
QStringList filesOf(qint64 pid)
{
    return QDir(QDir::tempPath())
            .entryList({QStringLiteral("qipc_*"), QStringLiteral("lu%1*").arg(pid),
                        QStringLiteral("kelpie-*")},
                       QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

bool openedAndPainted(DocumentView *view)
{
    return QTest::qWaitFor([view] { return view->status() != DocumentView::Loading; }, KitTimeout)
            && view->status() == DocumentView::Ready
            && QTest::qWaitFor([view] { return view->isComplete(); }, KitTimeout);
}

} // namespace

class TestViewerSpare : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void oneSpareHandedToTheNextView();
    void otherProgramStartsItsOwn();
    void spareEndsWithThePool();

private:
    QString copy(const QString &as);
    QTemporaryDir m_documents;
};

void TestViewerSpare::initTestCase()
{
    QVERIFY(m_documents.isValid());
    QVERIFY(QFile::exists(QStringLiteral(FIXTURES_DIR "/text.odt")));
}

QString TestViewerSpare::copy(const QString &as)
{
    const QString path = m_documents.filePath(as);
    QFile::copy(QStringLiteral(FIXTURES_DIR "/text.odt"), path);
    return path;
}

void TestViewerSpare::oneSpareHandedToTheNextView()
{
    SparePool pool(Worker);
    QCOMPARE(SparePool::current(), &pool);
    pool.setRestartDelay(0);
    QSignalSpy ready(&pool, &SparePool::spareReady);
    pool.warm();
    pool.warm();
    QVERIFY(ready.wait(KitTimeout));
    const qint64 first = pool.spareProcessId();
    QCOMPARE(runningWorkers(), QList<qint64> {first});
    pool.warm();
    QCOMPARE(runningWorkers(), QList<qint64> {first});

    ViewerHarness harness;
    harness.open(copy(QStringLiteral("first.odt")), Worker);
    QCOMPARE(harness.view()->workerProcessId(), first);
    QCOMPARE(pool.spareProcessId(), 0);
    // While that document loads nobody starts another office beside it.
    QCOMPARE(runningWorkers(), QList<qint64> {first});
    QVERIFY(openedAndPainted(harness.view()));

    // After the load, the next spare.
    QVERIFY(ready.count() == 2 || ready.wait(KitTimeout));
    const qint64 second = pool.spareProcessId();
    QVERIFY(second != 0 && second != first);
    QCOMPARE(runningWorkers().size(), 2);

    ViewerHarness other;
    other.open(copy(QStringLiteral("second.odt")), Worker);
    QCOMPARE(other.view()->workerProcessId(), second);
    QVERIFY(openedAndPainted(other.view()));
    QVERIFY(ready.count() == 3 || ready.wait(KitTimeout));
    QCOMPARE(runningWorkers().size(), 3);
}

void TestViewerSpare::otherProgramStartsItsOwn()
{
    SparePool pool(Worker);
    QSignalSpy ready(&pool, &SparePool::spareReady);
    pool.warm();
    QVERIFY(ready.wait(KitTimeout));
    const qint64 spare = pool.spareProcessId();

    ViewerHarness harness;
    harness.open(copy(QStringLiteral("other.odt")), QStringLiteral(KELPIE_DOUBLE_PROGRAM));
    QVERIFY(harness.view()->workerProcessId() != spare);
    QCOMPARE(pool.spareProcessId(), spare);
}

void TestViewerSpare::spareEndsWithThePool()
{
    auto *pool = new SparePool(Worker);
    QSignalSpy ready(pool, &SparePool::spareReady);
    pool->warm();
    QVERIFY(ready.wait(KitTimeout));
    const qint64 spare = pool->spareProcessId();
    QVERIFY(!filesOf(spare).isEmpty());

    delete pool;
    QCOMPARE(SparePool::current(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!processExists(spare), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(filesOf(spare), QStringList(), 10000);
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TestViewerSpare test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_viewer_spare.moc"
