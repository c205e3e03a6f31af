/*
 * Runs a tree's program in a real window on an Xvfb display of its own and gathers what it prints
 * and shows. The name a VirtualDisplay gets goes through programEnvironment() into both
 * startProgram() and grabScreen(), so the program and the screenshot meet on one display. Reading
 * a process takes the output out of it, so waitForLine(), endProgram() and FailureReport append to
 * a log the caller owns. A wrapped QML root has to be in place before the program starts.
 */
#include "windowrun.h"

#include "timefactor.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

VirtualDisplay::~VirtualDisplay()
{
    m_process.terminate();
    m_process.waitForFinished();
}

bool VirtualDisplay::start(const QSize &screen)
{
    const QString geometry = QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height());
    // With -displayfd 1 the server picks a free display number itself and writes it to standard
    // output, so parallel runs do not collide.
    m_process.start(QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                     QStringLiteral("0"), geometry, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!m_process.waitForStarted())
        return false;
    QDeadlineTimer deadline(15000);
    while (!m_process.canReadLine() && !deadline.hasExpired())
        m_process.waitForReadyRead(100);
    // A server that reports 99 gives ":99"; without a line in time only the colon is left, hence
    // the size test.
    m_name = QLatin1Char(':') + QString::fromLatin1(m_process.readLine().trimmed());
    return m_name.size() > 1;
}

QProcessEnvironment programEnvironment(const ProgramTree &tree, const QString &display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("HOME"), tree.scratch(QStringLiteral("home")));
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    // Where documents were left goes into that home too.
    env.remove(QStringLiteral("XDG_STATE_HOME"));
    // An inherited value such as "offscreen" would keep the program's windows off the virtual
    // display.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    env.remove(QStringLiteral("LANGUAGE"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("TMPDIR"), tree.scratch(QStringLiteral("tmp")));
    // A socket that is not there: the bus cannot be reached, and no other is looked for.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + tree.scratch(QStringLiteral("no-bus")) + QStringLiteral("/socket"));
    return env;
}

void startProgram(QProcess &app, const ProgramTree &tree, const QProcessEnvironment &env,
                  const QString &work, const QStringList &arguments)
{
    app.setProcessEnvironment(env);
    app.setWorkingDirectory(work);
    // Qt's messages usually go to standard error; merged, they reach the same log and can serve as
    // markers.
    app.setProcessChannelMode(QProcess::MergedChannels);
    if (canUseMountNamespace())
        app.start(QStringLiteral(WITH_USR_SHARE),
                  QStringList {QStringLiteral("translations=" APP_STAGE_DIR "/translations"),
                               QStringLiteral("--"), tree.executable()}
                          + arguments);
    else
        app.start(tree.executable(), arguments);
}

bool waitForLine(QProcess &app, QByteArray &log, const QByteArray &marker, int budget)
{
    // The marker is sought in the whole log: one split over two reads is found, and one left from
    // an earlier wait matches at once.
    QDeadlineTimer deadline(TimeFactor::scaled(budget));
    // A program that has ended says nothing more: waiting on would only hide how it ended.
    while (!(log += app.readAll()).contains(marker) && !deadline.hasExpired()
           && app.state() != QProcess::NotRunning)
        app.waitForReadyRead(100);
    // Catches what came between the last read and the program's end.
    log += app.readAll();
    return log.contains(marker);
}

bool endProgram(QProcess &app, QByteArray &log)
{
    app.terminate();
    // On a timeout the program is left running, and the caller still owns it.
    const bool ended = app.waitForFinished(TimeFactor::scaled(10000));
    log += app.readAll();
    return ended;
}

bool grabScreen(const QProcessEnvironment &env, const QString &shot)
{
    QDir().mkpath(QFileInfo(shot).absolutePath());
    // An old shot would pass the size test below even when nothing was grabbed.
    QFile::remove(shot);
    QProcess grab;
    grab.setProcessEnvironment(env);
    grab.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), shot});
    return grab.waitForFinished(20000) && QFileInfo(shot).size() > 0;
}

QByteArray probeRoot(const QString &realRoot, const QSize &size)
{
    // The text ends with the Item still open. The root's name goes into the quoted source as it
    // is, so a bare file name is looked up beside the probe.
    return QByteArray(R"(
import QtQuick 2.12

Item {
    width: )") + QByteArray::number(size.width()) + R"(
    height: )" + QByteArray::number(size.height()) + R"(

    Loader {
        id: app
        anchors.fill: parent
        source: ")"
            + realRoot.toUtf8() + R"("
    }

    function find(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        // Popups are no visual children; they sit among the resources.
        for (var list of [item.children, item.resources]) {
            for (var i = 0; list && i < list.length; ++i) {
                var found = find(list[i], name)
                if (found)
                    return found
            }
        }
        return null
    }
)";
}

QString realRootName(const ProgramTree &tree)
{
    return tree.program() + QStringLiteral("Real.qml");
}

bool wrapRealRoot(const ProgramTree &tree, const QByteArray &probe)
{
    const QString qml = tree.dataDirectory() + QStringLiteral("/qml/");
    // The order matters: the copy brings the root, the rename frees its name, the probe takes it.
    // For a program Foo, Foo.qml becomes FooReal.qml; the rename does not overwrite, so a
    // FooReal.qml already there gives false.
    return tree.copyStagedQml()
            && QFile::rename(qml + tree.program() + QStringLiteral(".qml"), qml + realRootName(tree))
            && tree.writeQml(tree.program() + QStringLiteral(".qml"), probe);
}

// Declare the report after the process and the log it refers to, so that it is destroyed before
// them.
FailureReport::~FailureReport()
{
    if (!QTest::currentTestFailed())
        return;
    m_log += m_app.readAll();
    // The exit code means something only when the state is NotRunning.
    qWarning().noquote() << "program state" << m_app.state() << "exit code" << m_app.exitCode()
                         << "output:\n"
                         << QString::fromLocal8Bit(m_log);
}
