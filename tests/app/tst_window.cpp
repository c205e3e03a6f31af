#include "programtree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

namespace {

// Loads the build's own root file unchanged and reports the rows of its document list, top
// to bottom, once the provider has listed the folder.
QByteArray rowReporter(const QString &realRoot)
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
}
)";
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

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_displayName);
        env.insert(QStringLiteral("HOME"), home);
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("LANGUAGE"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("TMPDIR"), tree.scratch(QStringLiteral("tmp")));
        QProcess app;
        app.setProcessEnvironment(env);
        app.setWorkingDirectory(work);
        app.setProcessChannelMode(QProcess::MergedChannels);
        // With root rights the program sees the build's catalogues as the installed ones, as
        // on a user's device; otherwise it shows the ids.
        if (canUseMountNamespace())
            app.start(QStringLiteral(WITH_CATALOGUES),
                      {QStringLiteral(APP_STAGE_DIR "/translations"), tree.executable()});
        else
            app.start(tree.executable(), QStringList());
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

        QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
        const QString shot = QStringLiteral(SCREENSHOT_DIR "/") + program + QStringLiteral(".png");
        QFile::remove(shot);
        QProcess grab;
        grab.setProcessEnvironment(env);
        grab.start(QStringLiteral("import"),
                   {QStringLiteral("-window"), QStringLiteral("root"), shot});
        QVERIFY(grab.waitForFinished(20000));
        QVERIFY2(QFileInfo(shot).size() > 0, "no screenshot");
        qInfo().noquote() << "screenshot of" << program << "at" << shot;

        app.terminate();
        QVERIFY(app.waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(TestWindow)
#include "tst_window.moc"
