/*
 * Runs the chattr program to set the immutable attribute in the constructor and clear it in the
 * destructor.
 */
#include "immutablefile.h"

#include <QProcess>

#include <unistd.h>

namespace {

// Returns an empty string on success, otherwise the reason; failing to start and exceeding ten
// seconds share the first message.
QString chattr(const QString &change, const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("chattr"), {change, path});
    if (!process.waitForFinished(10000))
        return QStringLiteral("chattr did not run: ") + process.errorString();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("chattr %1 failed: ").arg(change)
                + QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    return QString();
}

} // namespace

ImmutableFile::ImmutableFile(const QString &path)
    : m_path(path)
{
    if (geteuid() != 0) {
        m_errorString = QStringLiteral("only root may set the immutable attribute");
        return;
    }
    m_errorString = chattr(QStringLiteral("+i"), path);
    m_set = m_errorString.isEmpty();
}

ImmutableFile::~ImmutableFile()
{
    // Clears only what this object set, so a failed constructor leaves the path alone.
    if (m_set)
        chattr(QStringLiteral("-i"), m_path);
}
