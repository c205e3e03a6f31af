/*
 * Works out which file a local socket name leads to and measures its encoded path against the room
 * in sockaddr_un, turning a misfit into a readable message.
 */
#include "socketpath.h"

#include <QDir>
#include <QFile>

#include <sys/un.h>

namespace LocalSocketPath {

int maxBytes()
{
    // Where sun_path has 108 bytes, as on Linux, this gives 107.
    return int(sizeof(sockaddr_un::sun_path)) - 1;
}

QString tempPathOf(const QProcessEnvironment &environment)
{
    // What QDir::tempPath() answers in that process.
    const QString tmp = environment.value(QStringLiteral("TMPDIR"));
    return QDir::cleanPath(tmp.isEmpty() ? QStringLiteral("/tmp") : tmp);
}

QString resolve(const QString &name, const QString &tempPath)
{
    if (name.startsWith(QLatin1Char('/')))
        return name;
    // Cleaning drops a trailing slash, so /tmp/ and kelpie-1-1 give /tmp/kelpie-1-1.
    return QDir::cleanPath(tempPath) + QLatin1Char('/') + name;
}

QString problem(const QString &name, const QString &tempPath)
{
    const QString path = resolve(name, tempPath);
    // The limit is on the bytes the file system sees, not on characters.
    const int bytes = QFile::encodeName(path).size();
    if (bytes <= maxBytes())
        return QString();
    return QStringLiteral("The local socket path %1 is %2 bytes long, more than the %3 a socket "
                          "address holds: use a shorter TMPDIR")
            .arg(path)
            .arg(bytes)
            .arg(maxBytes());
}

} // namespace LocalSocketPath
