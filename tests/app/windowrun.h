#pragma once

#include "programtree.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>

/*!
    What the tests that run the real programs in real windows share: a virtual X display,
    the environment and the start of a tree's program, its output, screenshots and a root
    of the test's own wrapped around the build's real one.
*/

/// An X server of its own on a virtual screen of the given size, for as long as it lives.
class VirtualDisplay
{
public:
    ~VirtualDisplay();
    bool start(const QSize &screen);
    QString name() const { return m_name; }

private:
    QProcess m_process;
    QString m_name;
};

/// What a program started by these tests sees: the display, a home and temporary folder of
/// the tree's own, the C locale, no platform or language chosen from outside, and no session
/// bus, so that each start runs on its own whatever bus the machine has.
QProcessEnvironment programEnvironment(const ProgramTree &tree, const QString &display);

/// Starts the tree's program in \a work with \a arguments; where a private mount namespace
/// can be had it sees the build's catalogues as the installed ones, as on a user's device,
/// otherwise the system's.
void startProgram(QProcess &app, const ProgramTree &tree, const QProcessEnvironment &env,
                  const QString &work, const QStringList &arguments = QStringList());

/// Reads the program's output until \a marker, for \a budget ms at most (scaled for the
/// sanitizer builds) or until the program ends; \a log keeps what came.
bool waitForLine(QProcess &app, QByteArray &log, const QByteArray &marker, int budget = 20000);

/// Asks the program to end and reads the rest of its output into \a log; false when it does
/// not end in time.
bool endProgram(QProcess &app, QByteArray &log);

/// Saves the whole screen of \a env's display as \a shot.
bool grabScreen(const QProcessEnvironment &env, const QString &shot);

/// The opening of a root that loads the build's own root file \a realRoot unchanged, as
/// "app", in a window of \a size, and offers find(item, objectName); the caller adds its body
/// and the closing brace.
QByteArray probeRoot(const QString &realRoot, const QSize &size);

/// The name the build's root file gets once wrapped, "<Program>Real.qml".
QString realRootName(const ProgramTree &tree);

/// Gives \a tree the build's QML with \a probe, which loads realRootName(), as its root.
bool wrapRealRoot(const ProgramTree &tree, const QByteArray &probe);

/// When the test function fails, what the program said and how it stands: most failures of
/// these tests are the program's, and its output is otherwise lost.
class FailureReport
{
public:
    FailureReport(QProcess &app, QByteArray &log) : m_app(app), m_log(log) { }
    ~FailureReport();

private:
    QProcess &m_app;
    QByteArray &m_log;
};
