/*
 * Works out where the application keeps its state and creates folders level by level;
 * stateFolder() only builds the path, makeStateFolder() touches the disk.
 */
#include "statefolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

Q_DECLARE_LOGGING_CATEGORY(lcViewer)

namespace Viewer {

QString stateFolder()
{
    QString folder = qEnvironmentVariable("XDG_STATE_HOME");
    // An unset variable reads as an empty string, which is not absolute either.
    if (!QDir::isAbsolutePath(folder))
        folder = QDir::homePath() + QStringLiteral("/.local/state");
    for (const QString &name :
         {QCoreApplication::organizationName(), QCoreApplication::applicationName()}) {
        // Skipping an empty name avoids a doubled slash.
        if (!name.isEmpty())
            folder += QLatin1Char('/') + name;
    }
    return folder;
}

bool makeStateFolder(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    const QString parent = info.absolutePath();
    // Parents come first because mkdir() makes a single level; at the root the parent equals the
    // path, which ends the recursion.
    if (parent != info.absoluteFilePath() && !makeStateFolder(parent))
        return false;
    if (::mkdir(QFile::encodeName(path).constData(), 0700) == 0 || errno == EEXIST)
        return true;
    qCWarning(lcViewer, "Cannot make the folder %s: %s", qPrintable(path), std::strerror(errno));
    return false;
}

} // namespace Viewer
