// The stand-in office kit, loaded in-process through the kit's own loader and C++ wrapper, the
// way the worker loads the real one.

#include "lokdoublecontrol.h"

#include <LibreOfficeKit/LibreOfficeKit.hxx>

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cstdlib>
#include <memory>

namespace {

// What a kit callback delivered, and on which thread.
struct Report
{
    // The number is kept as the kit passed it, so a test can also script types that have no named
    // constant, such as 99.
    int type;
    // Null when the kit passed a null pointer, empty when it passed an empty string; the tests
    // check the difference.
    QByteArray payload;
    Qt::HANDLE thread;
};

// Collects kit callbacks for a test to check afterwards. The mutex is needed because callbacks can
// arrive on another thread while the test thread polls count().
class Recorder
{
public:
    static void callback(int type, const char *payload, void *data)
    {
        auto *self = static_cast<Recorder *>(data);
        QMutexLocker lock(&self->m_mutex);
        self->m_reports.append(
                {type, payload ? QByteArray(payload) : QByteArray(), QThread::currentThreadId()});
    }

    QVector<Report> reports() const
    {
        // The returned vector is a snapshot, so the caller may index it without the lock while
        // further callbacks append to the member.
        QMutexLocker lock(&m_mutex);
        return m_reports;
    }

    int count() const { return reports().size(); }

private:
    mutable QMutex m_mutex;
    QVector<Report> m_reports;
};

// Takes over a text the kit returned, which is the caller's to free.
QByteArray take(char *text)
{
    // A null result stays a null QByteArray, so a test can tell a missing text from an empty one
    // with isNull().
    if (!text)
        return QByteArray();
    QByteArray copy(text);
    free(text);
    return copy;
}

} // namespace

class TestLokDouble : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void startFailsWhenScripted_data();
    void startFailsWhenScripted();
    void loadsScriptedDocument();
    void failedLoadKeepsScriptedError_data();
    void failedLoadKeepsScriptedError();
    void progressCallbacksDuringLoad();
    void paintWaitsForItsGate();
    void callbacksComeFromTheirTriggers();
    void passwordRequestBlocksUntilAnswered_data();
    void passwordRequestBlocksUntilAnswered();

private:
    // Writes the script, loads the document and keeps it in m_document; the returned pointer is
    // borrowed and is null when either step failed.
    lok::Document *load(const LokDoubleScript &script, const char *url = "file:///tmp/doc.ods");

    lok::Office *m_office = nullptr; // one kit per process, never shut down
    std::unique_ptr<LokDoubleSandbox> m_sandbox;
    std::unique_ptr<lok::Document> m_document;
};

void TestLokDouble::initTestCase()
{
    // init() has not run yet at this point, so the start gets a sandbox of its own; the script is
    // written before the kit is loaded.
    LokDoubleSandbox sandbox;
    sandbox.applyToThisProcess();
    QVERIFY(sandbox.writeScript(LokDoubleScript()));
    const QByteArray dir = QFile::encodeName(LokDouble::programDir());
    QVERIFY(QFile::exists(LokDouble::programDir() + QStringLiteral("/libsofficeapp.so")));

    m_office = lok::lok_cpp_init(dir.constData(), nullptr);
    QVERIFY(m_office);
    QCOMPARE(sandbox.log().lines(),
             QStringList {QStringLiteral("libreofficekit_hook_2 path=%1 profile=<null>")
                                  .arg(LokDouble::programDir())});
}

void TestLokDouble::init()
{
    m_sandbox = std::make_unique<LokDoubleSandbox>();
    QVERIFY(m_sandbox->isValid());
    m_sandbox->applyToThisProcess();
}

void TestLokDouble::cleanup()
{
    // The document goes first, while its office and sandbox still exist. The office outlives the
    // test, so its callback is cleared too: the Recorder it was given is a local of the test
    // function.
    m_document.reset();
    m_office->registerCallback(nullptr, nullptr);
    m_sandbox.reset();
}

lok::Document *TestLokDouble::load(const LokDoubleScript &script, const char *url)
{
    if (!m_sandbox->writeScript(script))
        return nullptr;
    m_document.reset(m_office->documentLoad(url, ""));
    return m_document.get();
}

void TestLokDouble::startFailsWhenScripted_data()
{
    QTest::addColumn<bool>("nullKit");

    QTest::newRow("null kit") << true;
    QTest::newRow("empty class table") << false;
}

void TestLokDouble::startFailsWhenScripted()
{
    QFETCH(bool, nullKit);

    QVERIFY(m_sandbox->writeScript(LokDoubleScript().setStartFails(nullKit)));
    const QByteArray dir = QFile::encodeName(LokDouble::programDir());
    // Calls the C loader directly: lok_cpp_init() returns null both for a null kit and for a class
    // table of size 0, so the two rows would look alike through the wrapper.
    LibreOfficeKit *kit = lok_init_2(dir.constData(), nullptr);
    QCOMPARE(kit == nullptr, nullKit);
    if (kit)
        QCOMPARE(kit->pClass->nSize, size_t(0));
    QCOMPARE(m_sandbox->log().calls(QStringLiteral("libreofficekit_hook_2")).size(), 1);
}

void TestLokDouble::loadsScriptedDocument()
{
    const QString saved = m_sandbox->logPath() + QStringLiteral(".saved");
    lok::Document *doc = load(LokDoubleScript()
                                      .setDocumentType(7)
                                      .setPageRectangles("0, 0, 100, 200; 0, 200, 100, 200")
                                      .addPart(QSize(3840, 2560), "Sheet1")
                                      .addPart(QSize(5000, 100), "Zweites \"Blatt\"")
                                      .setCommandValues("{\"commandName\":\".uno:Foo\"}")
                                      .setSaveAsResult(LokDoubleScript::SaveWritesFile));
    QVERIFY(doc);

    QCOMPARE(doc->getDocumentType(), 7);
    QCOMPARE(take(doc->getPartPageRectangles()), QByteArray("0, 0, 100, 200; 0, 200, 100, 200"));
    QCOMPARE(doc->getParts(), 2);
    QCOMPARE(doc->getPart(), 0);
    doc->setPart(1);
    QCOMPARE(doc->getPart(), 1);
    long width = 0;
    long height = 0;
    // The size is that of the current part: after setPart(1) it is the second part's 5000 by 100,
    // not the first's 3840 by 2560.
    doc->getDocumentSize(&width, &height);
    QCOMPARE(width, 5000L);
    QCOMPARE(height, 100L);
    QCOMPARE(take(doc->getPartName(1)), QByteArray("Zweites \"Blatt\""));
    // With two parts the valid indexes are 0 and 1, so 2 gives null; the call is still logged, as
    // checked below.
    QVERIFY(take(doc->getPartName(2)).isNull());
    QVERIFY(take(doc->getTextSelection("text/plain;charset=utf-8")).isNull());
    QCOMPARE(take(doc->getCommandValues(".uno:Foo")), QByteArray("{\"commandName\":\".uno:Foo\"}"));
    QVERIFY(doc->saveAs(QFile::encodeName(saved).constData()));
    QVERIFY(QFile::exists(saved));

    const QStringList lines = m_sandbox->log().lines();
    // The wrapper's documentLoad() calls documentLoadWithOptions when the kit's class table has
    // it, hence the name in the log.
    QCOMPARE(lines.value(0),
             QStringLiteral("documentLoadWithOptions url=file:///tmp/doc.ods options=''"));
    QVERIFY(lines.contains(QStringLiteral("setPart 1")));
    QVERIFY(lines.contains(QStringLiteral("getPartName 2")));
    QVERIFY(lines.contains(QStringLiteral("getCommandValues command=.uno:Foo")));
    QVERIFY(lines.contains(QStringLiteral("saveAs url=%1 format=<null> filter=<null>").arg(saved)));
    QVERIFY(m_sandbox->log().calls(QStringLiteral("scriptError")).isEmpty());
}

void TestLokDouble::failedLoadKeepsScriptedError_data()
{
    QTest::addColumn<QByteArray>("error");

    QTest::newRow("text") << QByteArray("ComponentLoader is not available");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("null") << QByteArray();
}

void TestLokDouble::failedLoadKeepsScriptedError()
{
    QFETCH(QByteArray, error);

    QVERIFY(!load(LokDoubleScript().setLoadFails(error)));
    const QByteArray got = take(m_office->getError());
    QCOMPARE(got, error);
    // QByteArray compares null and empty as equal, so the line above cannot separate those two
    // rows; isNull() does.
    QCOMPARE(got.isNull(), error.isNull());
}

void TestLokDouble::progressCallbacksDuringLoad()
{
    Recorder recorder;
    // Registered on the office and before load(): these reports arrive while documentLoad() is
    // still running, when there is no document to register on.
    m_office->registerCallback(&Recorder::callback, &recorder);
    QVERIFY(load(LokDoubleScript()
                         .addProgress(LOK_CALLBACK_STATUS_INDICATOR_START, "")
                         .addProgress(LOK_CALLBACK_STATUS_INDICATOR_SET_VALUE, "37")
                         .addProgress(99, QByteArray())));

    // No wait is needed, since the callbacks run inside the load on the calling thread, as the
    // loop below confirms.
    const QVector<Report> reports = recorder.reports();
    QCOMPARE(reports.size(), 3);
    QCOMPARE(reports[0].type, int(LOK_CALLBACK_STATUS_INDICATOR_START));
    QVERIFY(!reports[0].payload.isNull() && reports[0].payload.isEmpty());
    QCOMPARE(reports[1].type, int(LOK_CALLBACK_STATUS_INDICATOR_SET_VALUE));
    QCOMPARE(reports[1].payload, QByteArray("37"));
    QCOMPARE(reports[2].type, 99);
    QVERIFY(reports[2].payload.isNull());
    for (const Report &report : reports)
        QCOMPARE(report.thread, QThread::currentThreadId());
    const LokDoubleLog log = m_sandbox->log();
    QVERIFY(log.contains(QStringLiteral("registerCallback office callback=<set> data=<set>")));
    // The log gives the type as a number: 10 is LOK_CALLBACK_STATUS_INDICATOR_SET_VALUE, followed
    // by its payload 37.
    QVERIFY(log.contains(QStringLiteral("callback office 10 37")));
}

void TestLokDouble::paintWaitsForItsGate()
{
    // Each paint blocks at the gate until its own number is released. The numbers run across both
    // paint calls: paintTile() is #1 and paintPartTile() #2.
    const LokDoubleGate gate = m_sandbox->gate();
    lok::Document *doc = load(
            LokDoubleScript()
                    .setGate(gate.directory())
                    .setFill(0x11223344)
                    .addCallback(LokDoubleScript::DuringPaint, 0, "0, 0, 10, 10"));
    QVERIFY(doc);
    Recorder recorder;
    doc->registerCallback(&Recorder::callback, &recorder);

    // One quint32 per pixel, so the 4 by 4 canvas gets 16 values, 64 bytes; the buffers must
    // outlive the painter thread that writes to them.
    QVector<quint32> tile(4 * 4);
    QVector<quint32> part(2 * 2);
    Qt::HANDLE painter = nullptr;
    // Set last by the painter; reading it after the wait also orders the buffers' reads
    // after the painter's writes where a thread checker can see it.
    std::atomic<bool> painted {false};
    // Painting needs a thread of its own: the calls block until this thread opens the gate, so
    // calling them here would leave nobody to open it.
    std::unique_ptr<QThread> thread(QThread::create([&] {
        painter = QThread::currentThreadId();
        doc->paintTile(reinterpret_cast<unsigned char *>(tile.data()), 4, 4, 0, 0, 3840, 3840);
        doc->paintPartTile(reinterpret_cast<unsigned char *>(part.data()), 1, 2, 2, 10, 20, 30, 40);
        painted.store(true, std::memory_order_release);
    }));
    thread->start();

    const LokDoubleLog log = m_sandbox->log();
    QVERIFY(log.waitFor(QRegularExpression(
            QStringLiteral("^paintTile begin #1 canvas=4x4 tile=0,0,3840,3840 buffer=<set>$"))));
    // Gives a paint that ignored the gate time to finish, so the two checks after it can catch it.
    QTest::qWait(50);
    QVERIFY(!thread->isFinished());
    QVERIFY(log.calls(QStringLiteral("paintPartTile")).isEmpty());
    // The buffers are read only once the painter has ended: until then only the files order
    // the two threads, which a thread checker cannot see. The log tells where the paint is.
    QCOMPARE(log.calls(QStringLiteral("paintTile")).size(), 1);

    // Opens the gate for the first paint alone; the second call then begins and stops at its own
    // number.
    QVERIFY(gate.release(1));
    QVERIFY(log.waitFor(QRegularExpression(
            QStringLiteral("^paintPartTile begin #2 part=1 canvas=2x2 tile=10,20,30,40 "))));
    QCOMPARE(log.calls(QStringLiteral("paintTile")).value(1),
             QStringLiteral("paintTile end #1 canvas=4x4 tile=0,0,3840,3840 buffer=<set>"));
    QTest::qWait(50);
    QVERIFY(!thread->isFinished());

    QVERIFY(gate.release(2));
    // Joining the thread comes before the buffers and painter are read, since the thread writes
    // them without a lock.
    QVERIFY(thread->wait(5000));
    QVERIFY(painted.load(std::memory_order_acquire));
    QCOMPARE(tile.count(0x11223344), tile.size());
    QCOMPARE(part.count(0x11223344), part.size());
    QCOMPARE(
            log.calls(QStringLiteral("paintPartTile")).value(1),
            QStringLiteral("paintPartTile end #2 part=1 canvas=2x2 tile=10,20,30,40 buffer=<set>"));

    const QVector<Report> reports = recorder.reports();
    // One DuringPaint callback was scripted and two paints ran, so it is delivered once per paint,
    // on the painting thread.
    QCOMPARE(reports.size(), 2);
    for (const Report &report : reports) {
        QCOMPARE(report.payload, QByteArray("0, 0, 10, 10"));
        QCOMPARE(report.thread, painter);
    }
}

void TestLokDouble::callbacksComeFromTheirTriggers()
{
    lok::Document *doc = load(
            LokDoubleScript()
                    .addCallback(LokDoubleScript::AfterRegistration, 0, "0, 0, 1, 1")
                    .addCallback(LokDoubleScript::AfterRegistration, 8, QByteArray())
                    .addCallback(LokDoubleScript::AfterRegistration, 53, "")
                    .addCallback(LokDoubleScript::OnKeyEvent, 1, "key"));
    QVERIFY(doc);
    Recorder recorder;
    doc->registerCallback(&Recorder::callback, &recorder);
    // These callbacks arrive from another thread after registerCallback(), so the test polls; they
    // are expected in script order, and the OnKeyEvent one must not be among them.
    QTRY_COMPARE(recorder.count(), 3);

    QVector<Report> reports = recorder.reports();
    QCOMPARE(reports[0].type, 0);
    QCOMPARE(reports[0].payload, QByteArray("0, 0, 1, 1"));
    QCOMPARE(reports[1].type, 8);
    QVERIFY(reports[1].payload.isNull());
    QCOMPARE(reports[2].type, 53);
    QVERIFY(!reports[2].payload.isNull() && reports[2].payload.isEmpty());
    QVERIFY(reports[0].thread != QThread::currentThreadId());
    QCOMPARE(reports[1].thread, reports[0].thread);

    doc->postKeyEvent(0, 65, 0);
    // The key callback is made inside postKeyEvent() on the calling thread, so the fourth report
    // is there without waiting.
    reports = recorder.reports();
    QCOMPARE(reports.size(), 4);
    QCOMPARE(reports[3].type, 1);
    QCOMPARE(reports[3].thread, QThread::currentThreadId());
    QVERIFY(m_sandbox->log().contains(QStringLiteral("postKeyEvent 0 65 0")));
}

void TestLokDouble::passwordRequestBlocksUntilAnswered_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<bool>("loads");

    QTest::newRow("refused") << QByteArray() << false;
    QTest::newRow("given") << QByteArray("secret") << true;
}

void TestLokDouble::passwordRequestBlocksUntilAnswered()
{
    QFETCH(QByteArray, password);
    QFETCH(bool, loads);

    const char *url = "file:///tmp/locked.odt";
    // load() is not used because it would block this thread, which has to answer the request.
    QVERIFY(m_sandbox->writeScript(LokDoubleScript().requestPassword()));
    Recorder recorder;
    m_office->registerCallback(&Recorder::callback, &recorder);
    // In LibreOfficeKit the password callback is opt-in, through this feature flag.
    m_office->setOptionalFeatures(LOK_FEATURE_DOCUMENT_PASSWORD);

    // As in paintWaitsForItsGate: the flag orders the document's read after the load.
    std::atomic<bool> returned {false};
    // m_document is set from the loader thread and must be left alone here until wait() has
    // succeeded.
    std::unique_ptr<QThread> loader(QThread::create([&] {
        m_document.reset(m_office->documentLoad(url, ""));
        returned.store(true, std::memory_order_release);
    }));
    loader->start();
    QTRY_COMPARE(recorder.count(), 1);
    QCOMPARE(recorder.reports()[0].type, int(LOK_CALLBACK_DOCUMENT_PASSWORD));
    QCOMPARE(recorder.reports()[0].payload, QByteArray(url));
    QTest::qWait(50);
    QVERIFY(!loader->isFinished());

    // constData() of a null QByteArray points to an empty string, not to null, so a refusal has to
    // be passed as nullptr explicitly.
    m_office->setDocumentPassword(url, password.isNull() ? nullptr : password.constData());
    QVERIFY(loader->wait(5000));
    QVERIFY(returned.load(std::memory_order_acquire));
    QCOMPARE(bool(m_document), loads);
    if (!loads) {
        QCOMPARE(take(m_office->getError()),
                 QByteArray("loadComponentFromURL returned an empty reference"));
    }
}

QTEST_GUILESS_MAIN(TestLokDouble)
#include "tst_lokdouble.moc"
