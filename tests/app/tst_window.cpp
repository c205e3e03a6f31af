#include "programtree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

namespace {

// A root file that loads the build's own root file unchanged as "app" and offers find(item,
// objectName); \a body adds what drives and reports on it.
QByteArray probeRoot(const QString &realRoot, const QByteArray &body)
{
    return QByteArray(R"(
import QtQuick 2.12

Item {
    width: 480
    height: 800

    Loader {
        id: app
        anchors.fill: parent
        source: ")")
            + realRoot.toUtf8() + R"("
    }

    function find(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = find(item.children[i], name)
            if (found)
                return found
        }
        return null
    }
)" + body + "}\n";
}

// Reports the rows of the document list, top to bottom, once the provider has listed the
// folder.
QByteArray rowReporter(const QString &realRoot)
{
    return probeRoot(realRoot, R"(
    Timer {
        interval: 100
        repeat: true
        running: true
        onTriggered: {
            var list = find(app.item, "documentList")
            if (!list || list.count < 3)
                return
            var names = []
            for (var i = 0; i < list.count; ++i)
                names.push(list.itemAtIndex(i).fileName)
            console.log("ROWS " + JSON.stringify(names))
            running = false
        }
    }
)");
}

// Goes through a document as a user would:
// taps the row of Report.odt, waits for its first page, goes to page 2, then back. Each step
// is announced with a "VIEWER" line and held for a moment so that a screenshot can be taken.
QByteArray viewerDriver(const QString &realRoot)
{
    return probeRoot(realRoot, R"(
    property int step: 0
    property int hold: 0

    Timer {
        interval: 100
        repeat: true
        running: true
        onTriggered: {
            if (hold > 0) {
                --hold
                return
            }
            var view = find(app.item, "documentView")
            if (step === 0) {
                var list = find(app.item, "documentList")
                if (!list)
                    return
                for (var i = 0; i < list.count; ++i) {
                    var row = list.itemAtIndex(i)
                    if (row && row.fileName === "Report.odt") {
                        row.clicked()
                        step = 1
                    }
                }
            } else if (step === 1) {
                // DocumentView.Ready is 2.
                if (!view || view.status !== 2 || !view.complete)
                    return
                console.log("VIEWER OPEN " + view.pageCount + " " + view.workerProcessId)
                step = 2
                hold = 15
            } else if (step === 2) {
                view.goToPage(2)
                step = 3
                hold = 2
            } else if (step === 3) {
                if (!view.complete)
                    return
                console.log("VIEWER PAGE " + view.currentPage)
                step = 4
                hold = 15
            } else if (step === 4) {
                find(app.item, "backButton").clicked()
                step = 5
            } else if (step === 5) {
                var back = find(app.item, "documentList")
                if (view || !back || !back.visible)
                    return
                console.log("VIEWER BACK " + back.count)
                running = false
            }
        }
    }
)");
}

} // namespace

/*!
    Each build as a user starts it: the installed layout, a real X window on a virtual
    display, the build's own documents folder.
*/
class TestWindow : public QObject
{
    Q_OBJECT

private:
    QProcess m_display;
    QString m_displayName;

    // The environment of a program started as a user would on the virtual display.
    QProcessEnvironment userEnvironment(const ProgramTree &tree, const QString &home) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_displayName);
        env.insert(QStringLiteral("HOME"), home);
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("LANGUAGE"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("TMPDIR"), tree.scratch(QStringLiteral("tmp")));
        return env;
    }

    void startProgram(QProcess &app, const ProgramTree &tree) const
    {
        app.setProcessChannelMode(QProcess::MergedChannels);
        // With root rights the program sees the build's catalogues as the installed ones, as
        // on a user's device; otherwise it shows the ids.
        if (canUseMountNamespace())
            app.start(QStringLiteral(WITH_CATALOGUES),
                      {QStringLiteral(APP_STAGE_DIR "/translations"), tree.executable()});
        else
            app.start(tree.executable(), QStringList());
    }

    // A picture of the whole virtual screen, kept beside the other window tests' pictures.
    bool screenshot(const QProcessEnvironment &env, const QString &name) const
    {
        QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
        const QString shot = QStringLiteral(SCREENSHOT_DIR "/") + name + QStringLiteral(".png");
        QFile::remove(shot);
        QProcess grab;
        grab.setProcessEnvironment(env);
        grab.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), shot});
        if (!grab.waitForFinished(20000) || QFileInfo(shot).size() <= 0)
            return false;
        qInfo().noquote() << "screenshot" << name << "at" << shot;
        return true;
    }

private slots:
    void initTestCase()
    {
        m_display.start(QStringLiteral("Xvfb"),
                        {QStringLiteral("-displayfd"), QStringLiteral("1"),
                         QStringLiteral("-screen"), QStringLiteral("0"),
                         QStringLiteral("1280x900x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp")});
        QVERIFY2(m_display.waitForStarted(), "Xvfb did not start");
        QTRY_VERIFY_WITH_TIMEOUT(m_display.canReadLine(), 15000);
        m_displayName = QLatin1Char(':') + QString::fromLatin1(m_display.readLine().trimmed());
        qInfo() << "virtual display" << m_displayName;
    }

    void cleanupTestCase()
    {
        m_display.terminate();
        m_display.waitForFinished();
    }

    void listsNewestFirst_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("Inkvale") << QStringLiteral("Inkvale");
        QTest::newRow("Ravelin") << QStringLiteral("Ravelin");
    }

    void listsNewestFirst()
    {
        QFETCH(QString, program);

        ProgramTree tree(program);
        QVERIFY(tree.isValid());
        QVERIFY(tree.copyStagedQml());
        const QString qml = tree.dataDirectory() + QStringLiteral("/qml/");
        const QString realRoot = program + QStringLiteral("Real.qml");
        QVERIFY(QFile::rename(qml + program + QStringLiteral(".qml"), qml + realRoot));
        QVERIFY(tree.writeQml(program + QStringLiteral(".qml"), rowReporter(realRoot)));

        // Inkvale lists "Documents" in its working folder, Ravelin the user's documents
        // location; each finds the three samples in its own folder and a stray file in the other.
        const QString work = tree.scratch(QStringLiteral("work"));
        const QString home = tree.scratch(QStringLiteral("home"));
        const bool inWork = program == QLatin1String("Inkvale");
        const QString own = (inWork ? work : home) + QStringLiteral("/Documents");
        const QString other = (inWork ? home : work) + QStringLiteral("/Documents");
        QVERIFY(QDir().mkpath(own) && QDir().mkpath(other));
        const QStringList samples {QStringLiteral("Budget.ods"), QStringLiteral("Welcome.odt"),
                                   QStringLiteral("Release-plan.odp")};
        for (int i = 0; i < samples.size(); ++i) {
            const QString target = own + QLatin1Char('/') + samples.at(i);
            QVERIFY(QFile::copy(QStringLiteral(SAMPLES_DIR "/") + samples.at(i), target));
            QVERIFY(setLastRead(target, samples.size() - i));
        }
        QFile stray(other + QStringLiteral("/stray.txt"));
        QVERIFY(stray.open(QIODevice::WriteOnly) && stray.write("not here") > 0);
        stray.close();

        const QProcessEnvironment env = userEnvironment(tree, home);
        QProcess app;
        app.setProcessEnvironment(env);
        app.setWorkingDirectory(work);
        startProgram(app, tree);
        QVERIFY(app.waitForStarted());

        QByteArray log;
        QTRY_VERIFY_WITH_TIMEOUT((log += app.readAll()).contains("ROWS "), 20000);
        const int at = log.indexOf("ROWS ");
        const QJsonArray rows = QJsonDocument::fromJson(
                                        log.mid(at + 5, log.indexOf('\n', at) - at - 5))
                                        .array();
        QCOMPARE(rows.toVariantList(), QVariantList(samples.begin(), samples.end()));

        // The window is a real one on the display: the root window's tree names the program.
        QProcess windows;
        windows.setProcessEnvironment(env);
        windows.start(QStringLiteral("xwininfo"),
                      {QStringLiteral("-root"), QStringLiteral("-tree")});
        QVERIFY(windows.waitForFinished());
        QVERIFY2(
                windows.readAllStandardOutput().contains(QByteArray("\"") + program.toUtf8() + '"'),
                "no window of the program on the display");

        QVERIFY2(screenshot(env, program), "no screenshot");

        app.terminate();
        QVERIFY(app.waitForFinished(10000));
    }

    void opensADocumentAndGoesBack_data()
    {
        listsNewestFirst_data();
    }

    void opensADocumentAndGoesBack()
    {
        QFETCH(QString, program);

        ProgramTree tree(program);
        QVERIFY(tree.isValid());
        QVERIFY(tree.copyStagedQml());
        const QString qml = tree.dataDirectory() + QStringLiteral("/qml/");
        const QString realRoot = program + QStringLiteral("Real.qml");
        QVERIFY(QFile::rename(qml + program + QStringLiteral(".qml"), qml + realRoot));
        QVERIFY(tree.writeQml(program + QStringLiteral(".qml"), viewerDriver(realRoot)));

        const QString work = tree.scratch(QStringLiteral("work"));
        const QString home = tree.scratch(QStringLiteral("home"));
        const QString own = (program == QLatin1String("Inkvale") ? work : home)
                + QStringLiteral("/Documents");
        QVERIFY(QDir().mkpath(own));
        // Three pages, "Kelpie fixture page N" on page N.
        QVERIFY(QFile::copy(QStringLiteral(FIXTURES_DIR "/text.odt"), own + QStringLiteral("/Report.odt")));
        QVERIFY(QFile::copy(QStringLiteral(SAMPLES_DIR "/Budget.ods"), own + QStringLiteral("/Budget.ods")));

        const QProcessEnvironment env = userEnvironment(tree, home);
        QProcess app;
        app.setProcessEnvironment(env);
        app.setWorkingDirectory(work);
        startProgram(app, tree);
        QVERIFY(app.waitForStarted());

        QByteArray log;
        QTRY_VERIFY_WITH_TIMEOUT((log += app.readAll()).contains("VIEWER OPEN "), 60000);
        const int at = log.indexOf("VIEWER OPEN ");
        const QList<QByteArray> opened = log.mid(at, log.indexOf('\n', at) - at).split(' ');
        QCOMPARE(opened.value(2), QByteArray("3"));
        const qint64 worker = opened.value(3).toLongLong();
        QVERIFY(worker > 0);
        QVERIFY(QFileInfo::exists(QStringLiteral("/proc/%1").arg(worker)));
        QVERIFY2(screenshot(env, program + QStringLiteral("-viewer")), "no screenshot");

        QTRY_VERIFY_WITH_TIMEOUT((log += app.readAll()).contains("VIEWER PAGE "), 30000);
        QVERIFY2(log.contains("VIEWER PAGE 2"), log.constData());
        QVERIFY2(screenshot(env, program + QStringLiteral("-viewer-page2")), "no screenshot");

        QTRY_VERIFY_WITH_TIMEOUT((log += app.readAll()).contains("VIEWER BACK "), 30000);
        QVERIFY2(screenshot(env, program + QStringLiteral("-back")), "no screenshot");
        // Back at the list, the document's worker has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(worker)), 10000);

        app.terminate();
        QVERIFY(app.waitForFinished(10000));
        QVERIFY2(!log.contains("ReferenceError") && !log.contains("TypeError"), log.constData());
    }
};

QTEST_GUILESS_MAIN(TestWindow)
#include "tst_window.moc"
