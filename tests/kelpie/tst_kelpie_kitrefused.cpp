// Commands and key events that would close or replace the document, its window or frame, or the
// office, or run a macro, sent to the worker on the real office kit: refused with a Debug line,
// and the same worker goes on answering queries and painting the same document, and ends as
// usual when its client goes.

#include "commandcheck.h"
#include "inkpixels.h"
#include "kelpieclient.h"
#include "sysvsegments.h"

#include <QDebug>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

namespace {

const QString Worker = QStringLiteral(KELPIE_PROGRAM);
const QString Fixtures = QStringLiteral(FIXTURES_DIR);

constexpr int LoadTimeout = 90000;

// Page 0 from its top left, wide enough for a slide's title: ink on every fixture.
const QRect PaintedArea(0, 0, 28000, 16000);
const QSize PaintedCanvas(448, 256);

// How long after the first tile a document's load macro is still waited for.
constexpr int MacroGrace = 2000;

// The text of a Debug line the worker writes as QDebug(values...).
template<typename... Values>
QString debugLine(const Values &...values)
{
    QString line;
    QDebug debug(&line);
    (debug << ... << values);
    // QDebug ends what it wrote with a space; the line the worker sends comes without.
    return line.trimmed();
}

struct RunningWorker
{
    std::shared_ptr<KelpieClient> client;
    qint64 pid = 0;
    // What the document looked like right after loading.
    QImage painted;
    // The last command or key the worker was sent, named for a worker found gone later.
    QString last;
};

} // namespace

class TestKelpieKitRefused : public QObject
{
    Q_OBJECT

private:
    /*!
        The worker on a copy of \a fixture, started on first use and kept for later rows. One
        that has ended or no longer answers fails the row that finds it so, naming what it was
        sent last (an effect that came after that row's checks), and is replaced so that later
        rows still show their own command's effect.
    */
    RunningWorker *worker(const QString &fixture);
    /// Checks that \a worker is the one it was, connected, and paints its document unchanged.
    void checkStillAnswering(RunningWorker *worker);
    /// The worker of a row on \a fixture, its log cleared, named by the row as what it was sent.
    RunningWorker *rowWorker(const QString &fixture);
    void checkDebugLine(KelpieClient *client, const QString &line);
    QImage paint(KelpieClient *client);
    /// Kills the worker on \a fixture, if there is one, and forgets it.
    void retire(const QString &fixture);

    QTemporaryDir m_documents;
    QMap<QString, RunningWorker> m_workers;
    // The fixture of the row that runs.
    QString m_fixture;

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void refused_data();
    void refused();
    void refusedKeys_data();
    void refusedKeys();
    void workersEndAsUsual();
    void documentMacrosDoNotRun();
};

void TestKelpieKitRefused::initTestCase()
{
    QVERIFY(m_documents.isValid());
    // What the file and open commands would load into a worker's frame.
    QVERIFY(QFile::copy(Fixtures + QStringLiteral("/drawing.odg"),
                        m_documents.filePath(QStringLiteral("other.odg"))));
}

void TestKelpieKitRefused::cleanup()
{
    // A worker a row failed on may hang or be half gone: later rows get one of their own.
    if (QTest::currentTestFailed())
        retire(m_fixture);
}

void TestKelpieKitRefused::retire(const QString &fixture)
{
    if (!m_workers.contains(fixture))
        return;
    const RunningWorker gone = m_workers.take(fixture);
    gone.client->process()->kill();
    gone.client->waitForFinished(10000);
}

QImage TestKelpieKitRefused::paint(KelpieClient *client)
{
    const LoEvent::PayloadNewTile tile = client->renderTile(
            KelpieClient::renderRequest(0, PaintedArea, PaintedCanvas));
    if (tile.sharedMemKey.isEmpty())
        return QImage();
    return client->attachTile(tile);
}

RunningWorker *TestKelpieKitRefused::worker(const QString &fixture)
{
    m_fixture = fixture;
    auto found = m_workers.find(fixture);
    if (found != m_workers.end()) {
        KelpieClient *running = found->client.get();
        running->clearLog();
        running->getTextSelection(QStringLiteral("text/plain;charset=utf-8"));
        if (running->waitForMessages(LoEvent::CallbackTextSelection, 1, 10000)
            && running->processState() == QProcess::Running
            && running->process()->processId() == found->pid)
            return &*found;
        const QByteArray failure = QStringLiteral("the worker on %1 ended or stopped answering "
                                                  "after the checks of row \"%2\"")
                                           .arg(fixture, found->last)
                                           .toUtf8();
        retire(fixture);
        QTest::qFail(failure.constData(), __FILE__, __LINE__);
    }

    RunningWorker started;
    started.client = std::make_shared<KelpieClient>();
    KelpieClient *client = started.client.get();
    const QString path = m_documents.filePath(fixture);
    // A copy of its own each time: a worker that died leaves the office's lock on its file.
    QFile::remove(path);
    if (!QFile::copy(Fixtures + QLatin1Char('/') + fixture, path) || !client->start(Worker, path)
        || !client->waitForMessages(LoEvent::LoadStatus, 1, LoadTimeout)) {
        qWarning() << "no worker on" << fixture << client->errorString();
        return nullptr;
    }
    started.pid = client->process()->processId();
    started.painted = paint(client);
    if (inkPixels(started.painted) == 0) {
        qWarning() << "nothing painted on" << fixture;
        return nullptr;
    }
    return &*m_workers.insert(fixture, started);
}

RunningWorker *TestKelpieKitRefused::rowWorker(const QString &fixture)
{
    RunningWorker *running = worker(fixture);
    if (running) {
        running->client->clearLog();
        running->last = QString::fromLatin1(QTest::currentDataTag());
    }
    return running;
}

void TestKelpieKitRefused::checkStillAnswering(RunningWorker *worker)
{
    KelpieClient *client = worker->client.get();
    client->getTextSelection(QStringLiteral("text/plain;charset=utf-8"));
    QVERIFY(client->waitForMessages(LoEvent::CallbackTextSelection, 1, 30000));
    // Another document in the frame, or none, paints otherwise (or not at all).
    QCOMPARE(paint(client), worker->painted);
    QVERIFY(client->isConnected());
    QCOMPARE(client->processState(), QProcess::Running);
    QCOMPARE(client->process()->processId(), worker->pid);
}

void TestKelpieKitRefused::checkDebugLine(KelpieClient *client, const QString &line)
{
    QStringList debug;
    for (const LoEvent::Message &message : client->messages(LoEvent::Debug))
        debug << LoEvent::decode<QString>(message);
    QVERIFY2(debug.contains(line),
             qPrintable(line + QStringLiteral(" not in:\n") + debug.join(QLatin1Char('\n'))));
}

void TestKelpieKitRefused::refused_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<bool>("asQuery");

    const QByteArray other = QUrl::fromLocalFile(m_documents.filePath(QStringLiteral("other.odg")))
                                     .toEncoded();
    const QList<QByteArray> commands {
            // Closing the document, its window or the office, in any case and with arguments.
            ".uno:Quit",
            ".uno:ExitApp",
            ".uno:Exit",
            ".uno:Logout",
            ".uno:CloseDoc",
            ".uno:CloseDocs",
            ".uno:CloseWin",
            ".uno:CloseFrame",
            ".uno:SafeMode",
            ".uno:closedoc",
            ".uno:CLOSEWIN",
            ".uno:CloseDoc?Silent:bool=true",
            // What the kit reads past: a NUL, other control characters, URL parts of the name.
            QByteArray(".uno:CloseDoc\0", 14),
            QByteArray(".uno:CloseDoc\0.uno:Bold", 23),
            ".uno:CloseDoc\n",
            ".uno:CloseDoc#x",
            ".uno:CloseDoc/",
            // Other protocols: slot numbers of closing and quitting, macros, scripts, services,
            // and a file loaded into the frame.
            "slot:5503",
            "slot:5300",
            "macro:///Standard.Module1.Main",
            "vnd.sun.star.script:Standard.Module1.Main?language=Basic&location=application",
            "service:com.sun.star.frame.Desktop",
            other,
            // Other documents into the frame, this one again, new documents and windows.
            ".uno:Open?URL:string=" + other,
            ".uno:OpenUrl?Url:string=" + other,
            ".uno:OpenFromWriter",
            ".uno:Reload",
            ".uno:EditDoc",
            ".uno:NewDoc",
            ".uno:AddDirect",
            ".uno:NewWindow",
            ".uno:ShowCredits",
            // Macros.
            ".uno:RunMacro",
            ".uno:BasicIDEAppear",
            ".uno:MacroDialog",
    };
    for (const char *fixture : {"text.odt", "sheets.ods", "slides.odp"}) {
        for (const QByteArray &command : commands) {
            const QByteArray name = command.toPercentEncoding("/:.?=#&+");
            QTest::addRow("%s, %s", fixture, name.constData())
                    << QString::fromLatin1(fixture) << command << false;
            QTest::addRow("%s, values of %s", fixture, name.constData())
                    << QString::fromLatin1(fixture) << command << true;
        }
    }
}

void TestKelpieKitRefused::refused()
{
    QFETCH(QString, fixture);
    QFETCH(QByteArray, command);
    QFETCH(bool, asQuery);

    RunningWorker *running = rowWorker(fixture);
    QVERIFY(running);
    KelpieClient *client = running->client.get();
    if (asQuery)
        client->getUnoCommandValues(command);
    else
        client->postUnoCommand(command);
    checkStillAnswering(running);
    if (asQuery) {
        // The query is answered first, as by a kit that knows nothing of the command.
        QCOMPARE(client->count(LoEvent::CallbakUnoCommand), 1);
        const LoEvent::PayloadUnoEvent reply = LoEvent::decode<LoEvent::PayloadUnoEvent>(
                client->message(LoEvent::CallbakUnoCommand));
        QCOMPARE(reply.command, command);
        QVERIFY(reply.arguments.isNull());
    }

    checkDebugLine(client, debugLine("Refused UNO command", command));
}

void TestKelpieKitRefused::refusedKeys_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("charCode");
    QTest::addColumn<int>("keyCode");

    using namespace KitKey;
    const QList<std::tuple<const char *, int, int>> keys {
            {"Ctrl+Q", 'q', Control | letter('q')},
            {"Ctrl+W", 'w', Control | letter('w')},
            {"Ctrl+F4", 0, Control | function(4)},
            {"Alt+F4", 0, Alt | function(4)},
            {"Ctrl+O", 'o', Control | letter('o')},
            {"Ctrl+N", 'n', Control | letter('n')},
            {"Ctrl+Shift+N", 'N', Control | Shift | letter('n')},
            {"Ctrl+Shift+M", 'M', Control | Shift | letter('m')},
            {"Alt+F11", 0, Alt | function(11)},
            {"Open", 0, Open},
    };
    for (const char *fixture : {"text.odt", "sheets.ods", "slides.odp"}) {
        for (const auto &[name, charCode, keyCode] : keys)
            QTest::addRow("%s, %s", fixture, name)
                    << QString::fromLatin1(fixture) << charCode << keyCode;
    }
}

void TestKelpieKitRefused::refusedKeys()
{
    QFETCH(QString, fixture);
    QFETCH(int, charCode);
    QFETCH(int, keyCode);

    RunningWorker *running = rowWorker(fixture);
    QVERIFY(running);
    KelpieClient *client = running->client.get();
    // Down and up, as a keyboard sends them.
    client->postKeyEvent(0, charCode, keyCode);
    client->postKeyEvent(1, charCode, keyCode);
    checkStillAnswering(running);

    checkDebugLine(client, debugLine("Refused key event", 0, charCode, keyCode));
}

void TestKelpieKitRefused::workersEndAsUsual()
{
    QCOMPARE(m_workers.size(), 3);
    for (const RunningWorker &worker : qAsConst(m_workers)) {
        KelpieClient *client = worker.client.get();
        QCOMPARE(client->process()->processId(), worker.pid);
        client->close();
        QVERIFY(client->waitForFinished(30000));
        QCOMPARE(client->exitStatus(), QProcess::NormalExit);
        QCOMPARE(client->exitCode(), 0);
        QCOMPARE(SysVSegments::createdBy(worker.pid).size(), 0);
    }
}

void TestKelpieKitRefused::documentMacrosDoNotRun()
{
    // The fixture's macro, bound to the document's load event, writes this file; the office
    // that made the fixture saw it do so with macros allowed.
    const QString mark = m_documents.filePath(QStringLiteral("macro-ran"));
    qputenv("KELPIE_MACRO_MARK", QFile::encodeName(mark));
    const QString path = m_documents.filePath(QStringLiteral("macro.odt"));
    QVERIFY(QFile::copy(Fixtures + QStringLiteral("/macro.odt"), path));

    KelpieClient client;
    const bool started = client.start(Worker, path);
    qunsetenv("KELPIE_MACRO_MARK");
    QVERIFY2(started, qPrintable(client.errorString()));
    QVERIFY(client.waitForMessages(LoEvent::LoadStatus, 1, LoadTimeout));
    QCOMPARE(client.count(LoEvent::Error), 0);
    QVERIFY(inkPixels(paint(&client)) > 0);
    // With macros allowed the file is there before the first tile; give the office time anyway.
    QTest::qWait(MacroGrace);
    QVERIFY2(!QFile::exists(mark), "the document's load macro ran in the worker");
    QCOMPARE(client.processState(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestKelpieKitRefused)
#include "tst_kelpie_kitrefused.moc"
