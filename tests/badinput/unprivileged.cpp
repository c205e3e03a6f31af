/*
 * Runs the current test row a second time as the user nobody when the process is root.
 * unprivilegedPath() collects the paths a test needs in the list behind needed(), so it has to be
 * called before runsUnprivileged(), which copies them into a stage folder and passes their new
 * places on through environment variables. In the child, unprivilegedPath() finds those variables
 * and returns the staged copies, while runsUnprivileged() sees a user id other than root's and
 * lets the row go on. The verdict comes back to the parent as the child's exit code.
 */
#include "unprivileged.h"

#include "workerscratch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QVector>

#include <algorithm>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The copy may load a document with the office, whose first start in a new home takes a while.
constexpr int CopyTimeout = 240000;

struct Needed
{
    QByteArray variable;
    QString path;
};

// The list is a local static, built on the first call, so there is no dependence on the order in
// which globals are set up.
QVector<Needed> &needed()
{
    static QVector<Needed> paths;
    return paths;
}

// Copies the file or the folder \a source to \a target, readable and (where it was) runnable
// by everyone.
bool copyOpen(const QString &source, const QString &target)
{
    const QFileInfo info(source);
    // The mode is set separately because mkpath() creates folders under the umask, which may take
    // away the access nobody needs.
    if (info.isDir()) {
        if (!QDir().mkpath(target) || !setMode(target, 0755))
            return false;
        const QFileInfoList entries = QDir(source).entryInfoList(
                QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo &entry : entries) {
            if (!copyOpen(entry.filePath(), QDir(target).filePath(entry.fileName())))
                return false;
        }
        return true;
    }
    // QFile::copy() refuses to overwrite, so a target that already exists makes the whole copy
    // fail.
    return QFile::copy(source, target) && setMode(target, info.isExecutable() ? 0755 : 0644);
}

} // namespace

QString unprivilegedPath(const char *variable, const QString &path)
{
    const QString staged = qEnvironmentVariable(variable);
    if (!staged.isEmpty())
        return staged;
    // A variable keeps the path it was first given. Rows that ask again add no second entry, which
    // would be copied onto the same target and fail.
    const auto known = std::find_if(needed().cbegin(), needed().cend(),
                                    [variable](const Needed &n) { return n.variable == variable; });
    if (known == needed().cend())
        needed().append({QByteArray(variable), path});
    return path;
}

bool setMode(const QString &path, unsigned mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

bool runsUnprivileged(bool *passed, QString *output, QString *reason)
{
    // This also ends the recursion: the child is not root, so it returns here and runs the row
    // itself.
    if (::geteuid() != 0)
        return true;

    const passwd *nobody = ::getpwnam("nobody");
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (!nobody || setpriv.isEmpty()) {
        *reason = QStringLiteral("running as root without the user nobody or setpriv: "
                                 "permissions cannot be put to the test");
        return false;
    }

    const WorkerScratch scratch(QStringLiteral("badinput"));
    const QString home = scratch.home();
    const QString tmp = scratch.tmp();
    // Nobody must be able to pass through the root folder but owns just home and tmp; the stage
    // made below stays root's.
    if (!scratch.isValid() || !setMode(scratch.root(), 0755)
        || ::chown(QFile::encodeName(home).constData(), nobody->pw_uid, nobody->pw_gid) != 0
        || ::chown(QFile::encodeName(tmp).constData(), nobody->pw_uid, nobody->pw_gid) != 0) {
        *reason = QStringLiteral("cannot make a home for nobody in %1").arg(scratch.root());
        return false;
    }

    QProcessEnvironment environment = scratch.environment();

    // Wherever the build lies, nobody reaches the copies.
    const QString stage = scratch.root() + QStringLiteral("/stage");
    const QString program = QDir(stage).filePath(
            QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    bool staged = QDir().mkpath(stage) && setMode(stage, 0755)
            && copyOpen(QCoreApplication::applicationFilePath(), program);
    for (const Needed &need : qAsConst(needed())) {
        // The variable's name serves as a folder, so paths with equal last parts do not collide:
        // FIRST with /a/x.odt and SECOND with /b/x.odt become stage/FIRST/x.odt and
        // stage/SECOND/x.odt.
        const QString target = QDir(stage).filePath(QString::fromLatin1(need.variable) + '/'
                                                    + QFileInfo(need.path).fileName());
        staged = staged && QDir().mkpath(QFileInfo(target).path())
                && setMode(QFileInfo(target).path(), 0755) && copyOpen(need.path, target);
        environment.insert(QString::fromLatin1(need.variable), target);
    }
    if (!staged) {
        *reason = QStringLiteral("cannot copy what nobody needs into %1").arg(stage);
        return false;
    }
    // Root's runtime folder is of no use to nobody.
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));

    // QtTest takes function:tag as an argument and runs that one row, for example open:locked for
    // the row "locked" of open().
    const QString row = QString::fromLatin1(QTest::currentTestFunction()) + QLatin1Char(':')
            + QString::fromLatin1(QTest::currentDataTag());
    QProcess copy;
    copy.setProcessEnvironment(environment);
    copy.setProcessChannelMode(QProcess::MergedChannels);
    copy.setWorkingDirectory(tmp);
    // Without --clear-groups the child would keep root's supplementary groups and could read files
    // through their group bits. The -- ends setpriv's own options.
    copy.start(setpriv,
               {QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                QStringLiteral("--regid=%1").arg(nobody->pw_gid), QStringLiteral("--clear-groups"),
                QStringLiteral("--"), program, row});
    if (!copy.waitForStarted()) {
        *reason = QStringLiteral("cannot start %1: %2").arg(setpriv, copy.errorString());
        return false;
    }
    const bool finished = copy.waitForFinished(CopyTimeout);
    if (!finished) {
        // After the kill a second wait lets the process end, so that its remaining output can be
        // read.
        copy.kill();
        copy.waitForFinished();
    }
    *output = QString::fromLocal8Bit(copy.readAll());
    // setpriv's own codes for a program it could not run, as when /tmp itself is closed to
    // nobody.
    if (finished && copy.exitStatus() == QProcess::NormalExit
        && (copy.exitCode() == 126 || copy.exitCode() == 127)) {
        *reason = QStringLiteral("nobody cannot run this test: %1").arg(output->trimmed());
        return false;
    }
    *passed = finished && copy.exitStatus() == QProcess::NormalExit && copy.exitCode() == 0;
    if (!finished)
        output->prepend(QStringLiteral("the unprivileged copy did not finish\n"));
    // False even after a pass: the row has already run in the child, and the caller must not run
    // it again here.
    return false;
}
