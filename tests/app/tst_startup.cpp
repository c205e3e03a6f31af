/*
 * Starts the built programs as child processes from a private tree and checks what they did from
 * outside. The root QML is replaced by one of two scripts: the probe prints a single "PROBE" line
 * of JSON about its window, application and types and then quits, while the resting one stays idle
 * so that the child processes can be counted through /proc. Most of the tests go through
 * runProbe(), which turns one run into a Run that the tests compare with their data rows. The
 * spare worker test drives its own process, because it has to look while the program is still
 * running.
 */
#include "programtree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

namespace {

// Reports what the program made of its window and its QML module, then asks to quit.
// Runs from a timer so that it sees the state after the event loop has started.
const QByteArray probeQml = R"(
import QtQuick 2.12
import QtQuick.Window 2.12

Item {
    id: probe

    function creatable(type) {
        try {
            Qt.createQmlObject("import Nimbra.Office.Files 1.0; " + type + " {}", probe).destroy()
            return true
        } catch (error) {
            return false
        }
    }

    Timer {
        interval: 200
        running: true
        onTriggered: {
            var types = {}
            var names = ["DocumentListModel", "FilterModel", "TrackerDocumentProvider",
                         "DocumentProvider", "Converter", "ConverterWorker", "DocumentListModelEntry"]
            for (var i = 0; i < names.length; ++i)
                types[names[i]] = creatable(names[i])
            var window = probe.Window.window
            console.log("PROBE " + JSON.stringify({
                visible: window.visible,
                fullScreen: window.visibility === Window.FullScreen,
                title: window.title,
                name: Qt.application.name,
                organization: Qt.application.organization,
                types: types
            }))
            Qt.quit()
        }
    }
}
)";

// Stays up for a few seconds without drawing anything new, as a list at rest does, then quits.
const QByteArray restingQml = R"(
import QtQuick 2.12

Rectangle {
    color: "white"
    Timer {
        interval: 6000
        running: true
        onTriggered: Qt.quit()
    }
}
)";

// The worker processes \a parent runs with the socket name alone: its spares.
QList<qint64> sparesOf(qint64 parent)
{
    QList<qint64> spares;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        // Entries of /proc that are not processes are dropped here when they lack these files, and
        // so is a process that ended after the folder was listed.
        if (!stat.open(QIODevice::ReadOnly) || !cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The name in parentheses may itself hold spaces or parentheses, so the split starts two
        // characters after the last closing one. "42 (Kelpie) S 17 ..." gives "S" as field 0, the
        // state, and "17" as field 1, the parent.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // A zombie has ended but keeps its /proc entry until its parent collects it, so it does
        // not count as a running spare.
        if (fields.size() < 2 || fields.at(0) == "Z" || fields.at(1).toLongLong() != parent)
            continue;
        // A spare's command line is "<path>/Kelpie", zero, socket name, zero, which splits into
        // three fields. A worker given one more argument has four and is not counted.
        const QList<QByteArray> arguments = cmdline.readAll().split('\0');
        // The arguments end with a zero byte, so the split leaves an empty last field.
        if (arguments.size() == 3 && arguments.at(0).endsWith("/Kelpie"))
            spares << entry.toLongLong();
    }
    return spares;
}

// The defaults describe a failed run, so a Run returned before the program was started cannot pass
// for a normal exit with code 0.
struct Run
{
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    // Empty when no "PROBE" line came or its JSON did not parse. Values read from an empty object
    // are false or empty strings, so tests check for emptiness first.
    QJsonObject probe;
    QByteArray log;
    /// Whether the program saw exactly the catalogues asked for, not the system's.
    bool isolated = false;
};

// The catalogue types of the QML module, and no other type of the application.
const QStringList catalogueTypes {QStringLiteral("DocumentListModel"), QStringLiteral("FilterModel"),
                                  QStringLiteral("TrackerDocumentProvider")};

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private:
    /// Starts \a program from a private tree whose root QML is the probe. Where a private mount
    /// namespace can be had, the program sees exactly \a catalogues as the system's catalogue
    /// folder, none by default; otherwise it sees the system's.
    Run runProbe(const QString &program, const QStringList &arguments,
                 const QStringList &catalogues = {}, const QString &locale = QStringLiteral("C"))
    {
        Run run;
        ProgramTree tree(program);
        if (!tree.isValid() || !tree.writeQml(program + QStringLiteral(".qml"), probeQml))
            return run;

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // On Unix, Qt takes the preferred interface languages from LANGUAGE too, so an inherited
        // value could compete with the locale asked for. LC_ALL in turn overrides LANG and the
        // single LC_ variables.
        env.remove(QStringLiteral("LANGUAGE"));
        env.insert(QStringLiteral("LC_ALL"), locale);
        env.insert(QStringLiteral("TMPDIR"), tree.scratch(QStringLiteral("tmp")));
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(tree.scratch(QStringLiteral("work")));
        // The catalogues are copied and used only in the isolated case. A caller whose expectation
        // depends on them has to look at this flag.
        run.isolated = canUseMountNamespace();
        if (run.isolated) {
            const QString folder = tree.scratch(QStringLiteral("catalogues"));
            for (const QString &name : catalogues)
                QFile::copy(QStringLiteral(APP_STAGE_DIR "/translations/") + name,
                            folder + '/' + name);
            process.start(QStringLiteral(WITH_USR_SHARE),
                          QStringList {QStringLiteral("translations=") + folder,
                                       QStringLiteral("--"), tree.executable()}
                                  + arguments);
        } else {
            process.start(tree.executable(), arguments);
        }
        // The probe quits by itself after a fraction of a second, so this limit is reached only
        // when something hangs. The second wait after the kill collects the process, so that its
        // exit status is known below.
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished();
        }
        run.exitCode = process.exitCode();
        run.exitStatus = process.exitStatus();
        // Both streams are joined because the probe's line may be on either. Standard error comes
        // first as a whole, so the order of lines between the two streams is lost.
        run.log = process.readAllStandardError() + process.readAllStandardOutput();
        const int at = run.log.indexOf("PROBE ");
        if (at >= 0) {
            const int end = run.log.indexOf('\n', at);
            // Skips the six characters of "PROBE " and stops before the line's end: with the
            // marker at 10 and the newline at 50, it takes 34 bytes from position 16.
            run.probe = QJsonDocument::fromJson(run.log.mid(at + 6, end - at - 6)).object();
        }
        return run;
    }

private slots:
    // The list shown and at rest, or a prestart: one spare worker, which ends with the program.
    void spareWorkerWhileIdle_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("window shown") << QStringList();
        QTest::newRow("-prestart") << QStringList {QStringLiteral("-prestart")};
    }

    void spareWorkerWhileIdle()
    {
        QFETCH(QStringList, arguments);
        ProgramTree tree(QStringLiteral("Inkvale"));
        QVERIFY(tree.isValid());
        QVERIFY(tree.writeQml(QStringLiteral("Inkvale.qml"), restingQml));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), tree.scratch(QStringLiteral("tmp")));
        env.insert(QStringLiteral("HOME"), tree.scratch(QStringLiteral("home")));
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(tree.scratch(QStringLiteral("work")));
        // The output goes straight to the test's own, as nothing here reads it.
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(tree.executable(), arguments);
        QVERIFY(process.waitForStarted());

        QList<qint64> spares;
        // Each poll overwrites the list, so after success it holds the process ids of the spares
        // found, which the later checks rely on.
        QVERIFY(QTest::qWaitFor(
                [&] {
                    spares = sparesOf(process.processId());
                    return !spares.isEmpty();
                },
                5000));
        // Still one a while later: the idle window does not start more.
        QTest::qWait(1000);
        // Compares process ids and not just their number, so a spare that was replaced by another
        // one fails as well as an additional one.
        QCOMPARE(sparesOf(process.processId()), spares);

        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        // Checked at once, without polling: the spare has to be gone by the time the program
        // itself has ended.
        QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(spares.constFirst())));
        // QDir::System is needed for sockets to be listed, as they are not regular files and
        // AllEntries alone leaves them out.
        const QStringList left = QDir(tree.scratch(QStringLiteral("tmp")))
                                         .entryList({QStringLiteral("kelpie-*"),
                                                     QStringLiteral("qipc_*"),
                                                     QStringLiteral("lu*")},
                                                    QDir::AllEntries | QDir::System);
        QCOMPARE(left, QStringList());
    }

    void prestartKeepsTheWindowHidden_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("shown");

        QTest::newRow("no argument") << QStringList() << true;
        QTest::newRow("-prestart") << QStringList {"-prestart"} << false;
        // Expected hidden like the exact option: the first argument counts by its beginning.
        // "-prestar" in the next row is too short to match, and "-prestart" as the second argument
        // has no effect.
        QTest::newRow("-prestartX") << QStringList {"-prestartX"} << false;
        QTest::newRow("-prestar") << QStringList {"-prestar"} << true;
        QTest::newRow("prestart") << QStringList {"prestart"} << true;
        QTest::newRow("-prestart second") << QStringList {"notes.odt", "-prestart"} << true;
        // Qt takes its own options out before the program looks at its first argument.
        QTest::newRow("-prestart behind -platform offscreen")
                << QStringList {"-platform", "offscreen", "-prestart"} << false;
    }

    void prestartKeepsTheWindowHidden()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, shown);

        const Run run = runProbe(QStringLiteral("Inkvale"), arguments);
        // Without this check a run that reported nothing would read as "not visible" and pass the
        // rows that expect a hidden window.
        QVERIFY2(!run.probe.isEmpty(), run.log.constData());
        QCOMPARE(run.probe.value("visible").toBool(), shown);
        // A hidden window has the visibility Hidden, not FullScreen, so both values follow the
        // same expectation.
        QCOMPARE(run.probe.value("fullScreen").toBool(), shown);
    }

    // What each build's start-up did, seen from inside the one run that Qt.quit() then ends.
    void startUpThenQuit_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("organization");
        QTest::addColumn<bool>("titled");

        const QStringList prestart {QStringLiteral("-prestart")};
        // The plain literals are stored as QString by QTest's stream operator, which is why they
        // fit the QString columns.
        QTest::newRow("Inkvale") << "Inkvale" << QStringList() << true << "Mirelle"
                                 << "org.mirelle" << true;
        QTest::newRow("Inkvale -prestart")
                << "Inkvale" << prestart << false << "Mirelle" << "org.mirelle" << true;
        QTest::newRow("Ravelin") << "Ravelin" << QStringList() << true << "Ravelin"
                                 << "io.mirelle" << false;
        QTest::newRow("Ravelin -prestart")
                << "Ravelin" << prestart << false << "Ravelin" << "io.mirelle" << false;
    }

    void startUpThenQuit()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(bool, shown);
        QFETCH(QString, name);
        QFETCH(QString, organization);
        QFETCH(bool, titled);

        const Run run = runProbe(program, arguments);
        QVERIFY2(!run.probe.isEmpty(), run.log.constData());
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);

        QCOMPARE(run.probe.value("name").toString(), name);
        QCOMPARE(run.probe.value("organization").toString(), organization);
        QCOMPARE(run.probe.value("visible").toBool(), shown);
        QCOMPARE(run.probe.value("fullScreen").toBool(), shown);

        const QJsonObject types = run.probe.value("types").toObject();
        // An empty object would let the loop below pass without comparing anything.
        QVERIFY2(!types.isEmpty(), run.log.constData());
        // Tests both directions: "FilterModel" has to be creatable, and "Converter", which is not
        // in the list, must not be.
        for (auto it = types.begin(); it != types.end(); ++it)
            QVERIFY2(it.value().toBool() == catalogueTypes.contains(it.key()), qPrintable(it.key()));

        // Without a catalogue the title is the id itself; with the system's, whatever text
        // they give it, but a title all the same. Ravelin leaves Qt's default, none.
        const QString title = run.probe.value("title").toString();
        // The untitled case comes first because it holds with or without isolation; only a titled
        // program depends on which catalogues it saw.
        if (!titled)
            QCOMPARE(title, QString());
        else if (run.isolated)
            QCOMPARE(title, QStringLiteral("mirelle-ap-name"));
        else
            QVERIFY(!title.isEmpty());
    }

    void windowTitle_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("catalogues");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("title");

        const QString english = QStringLiteral("mirelle_eng_en.qm");
        const QString german = QStringLiteral("mirelle-de.qm");
        QTest::newRow("no catalogue: the id") << "Inkvale" << QStringList() << "de_DE.UTF-8"
                                              << "mirelle-ap-name";
        QTest::newRow("English") << "Inkvale" << QStringList {english} << "C"
                                 << "Mirelle Documents";
        // Both catalogues are present here and in the next row, so only the locale decides: German
        // for de_DE, English as the fallback for fi_FI.
        QTest::newRow("locale catalogue wins")
                << "Inkvale" << QStringList {english, german} << "de_DE.UTF-8"
                << "Mirelle Dokumente";
        QTest::newRow("English for a locale without catalogue")
                << "Inkvale" << QStringList {english, german} << "fi_FI.UTF-8"
                << "Mirelle Documents";
        // A matching catalogue is there, yet the title has to stay empty.
        QTest::newRow("Ravelin keeps Qt's default")
                << "Ravelin" << QStringList {english, german} << "de_DE.UTF-8" << QString();
    }

    void windowTitle()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, catalogues);
        QFETCH(QString, locale);
        QFETCH(QString, title);

        const Run run = runProbe(program, {}, catalogues, locale);
        // Whether the run was isolated is known only from its result, so the skip comes after it.
        // Without isolation the title would depend on the catalogues installed on the system.
        if (!run.isolated)
            QSKIP("no private mount namespace here for a view of /usr/share/translations");
        QVERIFY2(!run.probe.isEmpty(), run.log.constData());
        QCOMPARE(run.probe.value("title").toString(), title);
    }
};

// The test process needs no GUI application of its own, since the windows belong to the programs
// it starts.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
