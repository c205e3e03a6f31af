#include "applicationservice.h"
#include "commandline.h"
#include "programtree.h"
#include "qmlwarnings.h"
#include "timefactor.h"
#include "windowrun.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

namespace {

// Loads the build's own root unchanged and says what it shows: "LIST" whenever the document
// list is shown without a viewer, "STATUS <n>" whenever the viewer's status changes,
// "OPENED <pages> <path as JSON>" once the worker has loaded a document, "PAINTED" once its
// pages on screen are painted ("UNPAINTED" when they are not within 20 seconds), and
// "FAILED <path>" when the viewer gives up on one. After the \a backAfter-th document has been
// shown so it presses Back.
QByteArray openReporter(const QString &realRoot, int backAfter)
{
    return probeRoot(realRoot, QSize(480, 800)) + R"(
    property string shownPath: ""
    property bool listShown: false
    property int opened: 0
    property int status: -1
    property bool painted: false
    property int waited: 0

    Timer {
        interval: 100
        repeat: true
        running: true
        onTriggered: {
            var view = find(app.item, "documentView")
            var page = find(app.item, "viewerPage")
            // What a failure report shows of a load that never ends.
            if (view && view.status !== status) {
                status = view.status
                console.log("STATUS " + status)
            }
            // DocumentView.Ready is 2, Error 3.
            if (view && page && page.path !== shownPath && view.status >= 2) {
                shownPath = page.path
                painted = false
                waited = 0
                if (view.status === 3) {
                    console.log("FAILED " + JSON.stringify(page.path))
                    return
                }
                console.log("OPENED " + view.pageCount + " " + JSON.stringify(page.path))
            }
            // Back once the pages are painted, for the screenshot, or after 20 seconds: how
            // soon the viewer paints is not what these tests are about.
            if (view && page && page.path === shownPath && !painted
                    && (view.complete || ++waited === 200)) {
                painted = true
                console.log(view.complete ? "PAINTED" : "UNPAINTED")
                if (++opened === )" + QByteArray::number(backAfter) + R"()
                    find(app.item, "backButton").clicked()
            }
            var list = find(app.item, "documentList")
            var atList = !view && list !== null && list.visible
            if (atList !== listShown) {
                listShown = atList
                if (atList) {
                    shownPath = ""
                    console.log("LIST")
                }
            }
        }
    }
}
)";
}

// The path of the \a nth document the program reported opened (from 1), with its page count.
QPair<int, QString> opened(const QByteArray &log, int nth)
{
    int at = -1;
    for (int i = 0; i < nth; ++i) {
        at = log.indexOf("OPENED ", at + 1);
        if (at < 0)
            return {};
    }
    const QByteArray line = log.mid(at, log.indexOf('\n', at) - at);
    const int json = line.indexOf(' ', 7);
    return {line.mid(7, json - 7).toInt(),
            QJsonDocument::fromJson('[' + line.mid(json + 1) + ']').array().at(0).toString()};
}

// Waits for the pages of the document opened last to be painted, then saves the screen as
// \a name; a viewer that does not paint in time is said, not failed: the tests here are about
// which document is shown.
bool shootPainted(QProcess &app, QByteArray &log, const QProcessEnvironment &env, const QString &name)
{
    const int at = log.lastIndexOf("OPENED ");
    QDeadlineTimer deadline(TimeFactor::scaled(25000));
    while (!(log += app.readAll()).mid(at).contains("PAINTED") && !deadline.hasExpired()
           && app.state() != QProcess::NotRunning)
        app.waitForReadyRead(100);
    if (log.mid(at).contains("UNPAINTED") || !log.mid(at).contains("PAINTED"))
        qWarning() << "the viewer had not painted the pages of" << name << "in time";
    return grabScreen(env, QStringLiteral(SCREENSHOT_DIR "/") + name);
}

// Waits until the program reports a document opened or failed; whether it opened.
bool waitForOpened(QProcess &app, QByteArray &log, int budget = 60000)
{
    QDeadlineTimer deadline(TimeFactor::scaled(budget));
    while (!(log += app.readAll()).contains("OPENED ") && !log.contains("FAILED ")
           && !deadline.hasExpired() && app.state() != QProcess::NotRunning)
        app.waitForReadyRead(100);
    return log.contains("OPENED ");
}

// A session bus of the test's own, for as long as it lives; with \a services, the bus starts
// the programs named there when a caller asks for their name.
class PrivateBus
{
public:
    ~PrivateBus()
    {
        m_process.terminate();
        m_process.waitForFinished();
    }

    bool start(const QString &folder, const QProcessEnvironment &env, const QString &services = QString())
    {
        const QString config = folder + QStringLiteral("/bus.conf");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QByteArray(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)") + folder.toUtf8() + R"(</listen>
)" + (services.isEmpty() ? QByteArray() : "  <servicedir>" + services.toUtf8() + "</servicedir>\n")
                   + R"(  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
        file.close();
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral("dbus-daemon"),
                        {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                         QStringLiteral("--print-address=1")});
        if (!m_process.waitForStarted())
            return false;
        QDeadlineTimer deadline(15000);
        while (!m_process.canReadLine() && !deadline.hasExpired())
            m_process.waitForReadyRead(100);
        m_address = QString::fromUtf8(m_process.readLine().trimmed());
        return !m_address.isEmpty();
    }

    QString address() const { return m_address; }

private:
    QProcess m_process;
    QString m_address;
};

// Runs gdbus on \a env's bus; its output, or a null array when it failed.
QByteArray gdbus(const QProcessEnvironment &env, const QStringList &arguments)
{
    QProcess call;
    call.setProcessEnvironment(env);
    call.setProcessChannelMode(QProcess::MergedChannels);
    call.start(QStringLiteral("gdbus"), QStringList {QStringLiteral("call"), QStringLiteral("--session")} + arguments);
    if (!call.waitForFinished(TimeFactor::scaled(40000)) || call.exitCode() != 0) {
        qWarning() << "gdbus" << arguments << "failed:" << call.readAll();
        return QByteArray();
    }
    return call.readAll() + ' ';
}

// Runs gdbus on \a env's bus expecting it to fail; what it said.
QByteArray gdbusRefused(const QProcessEnvironment &env, const QStringList &arguments)
{
    QProcess call;
    call.setProcessEnvironment(env);
    call.setProcessChannelMode(QProcess::MergedChannels);
    call.start(QStringLiteral("gdbus"), QStringList {QStringLiteral("call"), QStringLiteral("--session")} + arguments);
    return call.waitForFinished(TimeFactor::scaled(40000)) && call.exitCode() != 0 ? call.readAll() : QByteArray();
}

// org.freedesktop.Application.Open of \a uris on the build's name.
bool callOpen(const QProcessEnvironment &env, const QString &program, const QStringList &uris)
{
    QStringList quoted;
    for (const QString &uri : uris)
        quoted << QLatin1Char('\'') + uri + QLatin1Char('\'');
    const QString id = QStringLiteral("io.mirelle.") + program;
    return !gdbus(env, {QStringLiteral("--dest"), id, QStringLiteral("--object-path"),
                        ApplicationService::objectPath(id), QStringLiteral("--method"),
                        QStringLiteral("org.freedesktop.Application.Open"),
                        QLatin1Char('[') + quoted.join(QLatin1Char(',')) + QLatin1Char(']'),
                        QStringLiteral("{}")})
                    .isNull();
}

// Whether the display shows a window of the program.
bool showsWindowOf(const QProcessEnvironment &env, const QString &program)
{
    QProcess windows;
    windows.setProcessEnvironment(env);
    windows.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    return windows.waitForFinished()
            && windows.readAllStandardOutput().contains(QByteArray("\"") + program.toUtf8() + '"');
}

// A program of the test, ended when the test is.
struct Instance
{
    QProcess app;
    QByteArray log;

    ~Instance()
    {
        app.terminate();
        app.waitForFinished(TimeFactor::scaled(10000));
    }
};

} // namespace

/*!
    Documents from outside the list, in the real programs on the real kit: named on the
    command line, handed by a second start to the first over the session bus, or asked for
    by a caller on the bus. Each program has a virtual display and a bus of the test's own.
*/
class TestOpenWith : public QObject
{
    Q_OBJECT

private:
    VirtualDisplay m_display;

    // A tree of \a program whose root reports what it shows, a text document of three pages
    // under each of \a names in its folder "inbox", and the environment with a bus of its own.
    bool prepare(ProgramTree &tree, const QStringList &names, int backAfter, PrivateBus *bus,
                 QProcessEnvironment &env)
    {
        if (!tree.isValid() || !wrapRealRoot(tree, openReporter(realRootName(tree), backAfter)))
            return false;
        const QString inbox = tree.scratch(QStringLiteral("inbox"));
        for (const QString &name : names) {
            if (!QFile::copy(QStringLiteral(FIXTURES_DIR "/text.odt"), inbox + QLatin1Char('/') + name))
                return false;
        }
        env = programEnvironment(tree, m_display.name());
        if (!bus)
            return true;
        if (!bus->start(tree.scratch(QStringLiteral("bus")), env))
            return false;
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->address());
        return true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_display.start(QSize(480, 800)), "Xvfb did not start");
    }

    // Every kind of name opens, from the command line as a path and as a URL and through
    // the bus, and Back leads to the list.
    void opensTheDocumentNamed_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("way");
        const QList<QPair<QString, QString>> names {
                {QStringLiteral("plain"), QStringLiteral("Report.odt")},
                {QStringLiteral("spaces"), QStringLiteral("My report 2026.odt")},
                {QStringLiteral("hash"), QStringLiteral("Q#1.odt")},
                {QStringLiteral("question"), QStringLiteral("What?.odt")},
                {QStringLiteral("percent"), QStringLiteral("100%.odt")},
                // Decoded twice, it would be "50%.odt".
                {QStringLiteral("percent25"), QStringLiteral("50%25.odt")},
                {QStringLiteral("non-ASCII"), QStringLiteral("Überblick – 日本.odt")},
                {QStringLiteral("dash"), QStringLiteral("-notes.odt")},
                // One of Qt's own options: after "--" Qt must not take it.
                {QStringLiteral("qt-option"), QStringLiteral("-reverse")}};
        const QStringList ways {QStringLiteral("path"), QStringLiteral("url"), QStringLiteral("bus")};
        for (const auto &[label, name] : names) {
            for (const QString &way : ways)
                QTest::addRow("Inkvale-%s-%s", qPrintable(label), qPrintable(way))
                        << QStringLiteral("Inkvale") << name << way;
        }
        for (const QString &way : ways)
            QTest::addRow("Ravelin-spaces-%s", qPrintable(way))
                    << QStringLiteral("Ravelin") << QStringLiteral("My report 2026.odt") << way;
        QTest::addRow("Ravelin-dash-path") << QStringLiteral("Ravelin") << QStringLiteral("-notes.odt")
                                           << QStringLiteral("path");
    }

    void opensTheDocumentNamed()
    {
        QFETCH(QString, program);
        QFETCH(QString, name);
        QFETCH(QString, way);

        ProgramTree tree(program);
        PrivateBus bus;
        QProcessEnvironment env;
        QVERIFY(prepare(tree, {name}, 1, &bus, env));
        const QString inbox = tree.scratch(QStringLiteral("inbox"));
        const QString document = inbox + QLatin1Char('/') + name;

        Instance run;
        const FailureReport report(run.app, run.log);
        if (way == QLatin1String("path")) {
            // As typed in the folder that holds it.
            startProgram(run.app, tree, env, inbox,
                         name.startsWith(QLatin1Char('-')) ? QStringList {QStringLiteral("--"), name}
                                                           : QStringList {name});
        } else if (way == QLatin1String("url")) {
            startProgram(run.app, tree, env, tree.scratch(QStringLiteral("work")), {documentUri(document)});
        } else {
            startProgram(run.app, tree, env, tree.scratch(QStringLiteral("work")));
            QVERIFY(waitForLine(run.app, run.log, "LIST"));
            QVERIFY(callOpen(env, program, {documentUri(document)}));
        }
        QVERIFY(waitForOpened(run.app, run.log));
        QCOMPARE(opened(run.log, 1), qMakePair(3, document));
        const QString tag = QString::fromUtf8(QTest::currentDataTag());
        QVERIFY2(shootPainted(run.app, run.log, env, QStringLiteral("openwith-") + tag + QStringLiteral(".png")),
                 "no screenshot");
        // Back from a document opened from outside leads to the list.
        run.log.clear();
        QVERIFY(waitForLine(run.app, run.log, "LIST", 20000));
        QVERIFY(run.app.state() == QProcess::Running);
        QVERIFY(endProgram(run.app, run.log));
        QVERIFY_NO_QML_WARNINGS_IN(run.log);
    }

    // A second start with a document hands it to the first, which shows it, and ends; a third
    // without any only brings the first forward. One process keeps the window.
    void aSecondStartHandsItsDocumentOver_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("Inkvale") << QStringLiteral("Inkvale");
        QTest::newRow("Ravelin") << QStringLiteral("Ravelin");
    }

    void aSecondStartHandsItsDocumentOver()
    {
        QFETCH(QString, program);

        ProgramTree tree(program);
        PrivateBus bus;
        QProcessEnvironment env;
        QVERIFY(prepare(tree, {QStringLiteral("First.odt"), QStringLiteral("Second (handed over).odt")}, 2, &bus, env));
        const QString inbox = tree.scratch(QStringLiteral("inbox"));
        const QString shots = QStringLiteral(SCREENSHOT_DIR "/") + program + QStringLiteral("-handover");

        Instance first;
        const FailureReport report(first.app, first.log);
        startProgram(first.app, tree, env, inbox, {QStringLiteral("First.odt")});
        QVERIFY(waitForLine(first.app, first.log, "OPENED ", 60000));
        QCOMPARE(opened(first.log, 1).second, inbox + QStringLiteral("/First.odt"));
        QVERIFY2(shootPainted(first.app, first.log, env, program + QStringLiteral("-handover-first.png")),
                 "no screenshot");

        // From another folder, by a relative path: the second start makes it absolute.
        Instance second;
        const QString elsewhere = tree.scratch(QStringLiteral("elsewhere"));
        startProgram(second.app, tree, env, elsewhere, {QStringLiteral("../inbox/Second (handed over).odt")});
        QVERIFY(second.app.waitForFinished(TimeFactor::scaled(20000)));
        QCOMPARE(second.app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.app.exitCode(), 0);
        QVERIFY2(!second.app.readAll().contains("OPENED"), "the second start showed the document itself");

        QVERIFY(waitForLine(first.app, first.log, "OPENED 3 \"" + inbox.toUtf8() + "/Second (handed over).odt", 60000));
        QCOMPARE(opened(first.log, 2), qMakePair(3, inbox + QStringLiteral("/Second (handed over).odt")));
        QVERIFY(first.app.state() == QProcess::Running);
        QVERIFY2(shootPainted(first.app, first.log, env, program + QStringLiteral("-handover-second.png")),
                 "no screenshot");

        // Back to the list; a start without documents only activates the running one.
        QVERIFY(waitForLine(first.app, first.log, "LIST", 20000));
        Instance third;
        startProgram(third.app, tree, env, elsewhere);
        QVERIFY(third.app.waitForFinished(TimeFactor::scaled(20000)));
        QCOMPARE(third.app.exitCode(), 0);
        QVERIFY(first.app.state() == QProcess::Running);
        QVERIFY2(grabScreen(env, shots + QStringLiteral("-back.png")), "no screenshot");
        QVERIFY(endProgram(first.app, first.log));
        QVERIFY_NO_QML_WARNINGS_IN(first.log + second.log + second.app.readAll() + third.log
                                   + third.app.readAll());
    }

    // A prestarted instance holds the name with its window hidden; a start with a document
    // makes it show the window with the document.
    void aPrestartedInstanceComesForward()
    {
        ProgramTree tree(QStringLiteral("Inkvale"));
        PrivateBus bus;
        QProcessEnvironment env;
        QVERIFY(prepare(tree, {QStringLiteral("Report.odt")}, 0, &bus, env));
        const QString inbox = tree.scratch(QStringLiteral("inbox"));

        Instance prestarted;
        const FailureReport report(prestarted.app, prestarted.log);
        startProgram(prestarted.app, tree, env, inbox, {QStringLiteral("-prestart")});
        QVERIFY(waitForLine(prestarted.app, prestarted.log, "LIST"));
        QVERIFY(!showsWindowOf(env, QStringLiteral("Inkvale")));

        Instance second;
        startProgram(second.app, tree, env, inbox, {QStringLiteral("Report.odt")});
        QVERIFY(second.app.waitForFinished(TimeFactor::scaled(20000)));
        QCOMPARE(second.app.exitCode(), 0);
        QVERIFY(waitForLine(prestarted.app, prestarted.log, "OPENED ", 60000));
        QCOMPARE(opened(prestarted.log, 1).second, inbox + QStringLiteral("/Report.odt"));
        QVERIFY(showsWindowOf(env, QStringLiteral("Inkvale")));
        QVERIFY2(shootPainted(prestarted.app, prestarted.log, env, QStringLiteral("Inkvale-prestarted-open.png")),
                 "no screenshot");
        QVERIFY(endProgram(prestarted.app, prestarted.log));
        QVERIFY_NO_QML_WARNINGS_IN(prestarted.log + second.log + second.app.readAll());
    }

    // Without a session bus each start shows its own document.
    void withoutABusEachStartRunsAlone()
    {
        ProgramTree tree(QStringLiteral("Inkvale"));
        QProcessEnvironment env;
        QVERIFY(prepare(tree, {QStringLiteral("First.odt"), QStringLiteral("Second.odt")}, 0, nullptr, env));
        const QString inbox = tree.scratch(QStringLiteral("inbox"));

        Instance first;
        const FailureReport report(first.app, first.log);
        startProgram(first.app, tree, env, inbox, {QStringLiteral("First.odt")});
        QVERIFY(waitForLine(first.app, first.log, "OPENED ", 60000));
        Instance second;
        const FailureReport secondReport(second.app, second.log);
        startProgram(second.app, tree, env, inbox, {QStringLiteral("Second.odt")});
        QVERIFY(waitForLine(second.app, second.log, "OPENED ", 60000));
        QCOMPARE(opened(second.log, 1).second, inbox + QStringLiteral("/Second.odt"));
        QVERIFY(first.app.state() == QProcess::Running);
        QVERIFY(!first.log.contains("Second.odt"));
        QVERIFY(endProgram(first.app, first.log) && endProgram(second.app, second.log));
        QVERIFY_NO_QML_WARNINGS_IN(first.log + second.log);
    }

    // What the program cannot do is refused with an error, and it goes on: it declares no
    // actions, and opens only local files.
    void refusesWhatItCannotServe()
    {
        ProgramTree tree(QStringLiteral("Inkvale"));
        PrivateBus bus;
        QProcessEnvironment env;
        QVERIFY(prepare(tree, {}, 0, &bus, env));
        Instance run;
        const FailureReport report(run.app, run.log);
        startProgram(run.app, tree, env, tree.scratch(QStringLiteral("work")));
        QVERIFY(waitForLine(run.app, run.log, "LIST"));

        const QStringList target {QStringLiteral("--dest"), QStringLiteral("io.mirelle.Inkvale"),
                                  QStringLiteral("--object-path"), QStringLiteral("/io/mirelle/Inkvale"),
                                  QStringLiteral("--method")};
        QVERIFY(gdbusRefused(env, target + QStringList {QStringLiteral("org.freedesktop.Application.ActivateAction"),
                                                        QStringLiteral("'print'"), QStringLiteral("[]"),
                                                        QStringLiteral("{}")})
                        .contains("org.freedesktop.DBus.Error.InvalidArgs"));
        QVERIFY(gdbusRefused(env, target + QStringList {QStringLiteral("org.freedesktop.Application.Open"),
                                                        QStringLiteral("['https://example.org/a.odt']"),
                                                        QStringLiteral("{}")})
                        .contains("org.freedesktop.DBus.Error.InvalidArgs"));
        QVERIFY(!gdbus(env, target + QStringList {QStringLiteral("org.freedesktop.Application.Activate"),
                                                  QStringLiteral("{}")})
                         .isNull());
        QTest::qWait(500);
        QVERIFY(run.app.state() == QProcess::Running);
        QVERIFY(!run.log.contains("OPENED"));
        QVERIFY(endProgram(run.app, run.log));
        QVERIFY_NO_QML_WARNINGS_IN(run.log);
    }

    // A caller on a bus that knows the build's service file starts the program by its name:
    // the build's own program with its real root, which opens the document in its worker.
    void theBusStartsTheProgramByItsName()
    {
        ProgramTree tree(QStringLiteral("Inkvale"));
        PrivateBus bus;
        QVERIFY(tree.isValid());
        const QString document = tree.scratch(QStringLiteral("inbox")) + QStringLiteral("/Started by the bus.odt");
        QVERIFY(QFile::copy(QStringLiteral(FIXTURES_DIR "/text.odt"), document));
        QProcessEnvironment env = programEnvironment(tree, m_display.name());
        QVERIFY(bus.start(tree.scratch(QStringLiteral("bus")), env,
                          QStringLiteral(APP_STAGE_DIR "/share/dbus-1/services")));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());

        QVERIFY(callOpen(env, QStringLiteral("Inkvale"), {documentUri(document)}));
        const QByteArray owner = gdbus(env, {QStringLiteral("--dest"), QStringLiteral("org.freedesktop.DBus"),
                                             QStringLiteral("--object-path"), QStringLiteral("/org/freedesktop/DBus"),
                                             QStringLiteral("--method"),
                                             QStringLiteral("org.freedesktop.DBus.GetConnectionUnixProcessID"),
                                             QStringLiteral("io.mirelle.Inkvale")});
        // "(uint32 1234,)"
        const qint64 pid = owner.mid(owner.indexOf("uint32 ") + 7).split(',').value(0).toLongLong();
        QVERIFY2(pid > 0, owner.constData());
        const auto ended = qScopeGuard([pid] { QProcess::execute(QStringLiteral("kill"), {QString::number(pid)}); });
        QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath(),
                 QFileInfo(QStringLiteral(APP_STAGE_DIR "/bin/Inkvale")).canonicalFilePath());

        // Its worker has the document.
        bool working = false;
        for (QDeadlineTimer deadline(TimeFactor::scaled(30000)); !working && !deadline.hasExpired(); QTest::qWait(200)) {
            for (const QString &child : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
                QFile status(QStringLiteral("/proc/%1/status").arg(child));
                QFile command(QStringLiteral("/proc/%1/cmdline").arg(child));
                if (status.open(QIODevice::ReadOnly) && command.open(QIODevice::ReadOnly)
                    && status.readAll().contains("\nPPid:\t" + QByteArray::number(pid) + '\n')
                    && command.readAll().contains("Started"))
                    working = true;
            }
        }
        QVERIFY2(working, "no worker of the started program has the document");
        QTest::qWait(3000);
        QVERIFY2(grabScreen(env, QStringLiteral(SCREENSHOT_DIR "/Inkvale-started-by-the-bus.png")), "no screenshot");
    }
};

QTEST_GUILESS_MAIN(TestOpenWith)
#include "tst_openwith.moc"
