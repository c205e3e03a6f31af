#include "officetemporarynames.h"

#include <QDir>

#include <cerrno>

#include <signal.h>
#include <time.h>

namespace {

// The office's count keeps six base-36 digits and wraps there.
constexpr int CountDigits = 6;
constexpr qint64 CountRange = qint64(36) * 36 * 36 * 36 * 36 * 36;
// Names after a process's first count on from it by one each, so they may run a little ahead
// of the clock.
constexpr qint64 LaterNames = 10000;
const QLatin1String Suffix(".tmp");

qint64 wrapped(qint64 count)
{
    return (count % CountRange + CountRange) % CountRange;
}

bool isCount(const QStringRef &count)
{
    if (count.isEmpty() || count.size() > CountDigits)
        return false;
    for (const QChar c : count) {
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            && !(c >= QLatin1Char('a') && c <= QLatin1Char('z')))
            return false;
    }
    return true;
}

// A zombie runs as far as its names go: it is not reaped yet.
bool runs(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

} // namespace

namespace OfficeTemporaryNames {

qint64 clockMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool isOfProcess(const QString &name, qint64 pid, qint64 startedAt, qint64 now)
{
    if (pid <= 0)
        return false;
    const QString digits = QString::number(pid);
    const QString prefix = QLatin1String("lu") + digits;
    if (name.size() <= prefix.size() + Suffix.size() || !name.startsWith(prefix)
        || !name.endsWith(Suffix))
        return false;
    const QStringRef count = name.midRef(prefix.size(),
                                         name.size() - prefix.size() - Suffix.size());
    if (!isCount(count))
        return false;
    if (startedAt != UnknownStart) {
        bool ok = false;
        const qint64 value = count.toLongLong(&ok, 36);
        if (!ok || wrapped(value - startedAt) > now - startedAt + LaterNames)
            return false;
    }
    // The name reads as one of a longer pid as well, whose process, while it runs, may be
    // using it.
    for (int more = 1; more < count.size() && count.at(more - 1).isDigit(); ++more) {
        if (runs((digits + count.left(more)).toLongLong()))
            return false;
    }
    return true;
}

QStringList ofProcess(qint64 pid, const QString &tempPath, qint64 startedAt)
{
    QStringList found;
    if (pid <= 0)
        return found;
    const QStringList named = QDir(tempPath).entryList(
            {QStringLiteral("lu%1*.tmp").arg(pid)},
            QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const qint64 now = clockMilliseconds();
    for (const QString &name : named) {
        if (isOfProcess(name, pid, startedAt, now))
            found.append(name);
    }
    return found;
}

QString nameAt(qint64 pid, qint64 milliseconds)
{
    return QStringLiteral("lu%1%2.tmp").arg(pid).arg(QString::number(wrapped(milliseconds), 36));
}

} // namespace OfficeTemporaryNames
