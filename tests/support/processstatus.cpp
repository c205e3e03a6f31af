/*
 * Reads a process's memory figures from Linux's /proc status file into a ProcessStatus; a file
 * that cannot be opened or a missing line leaves the defaults.
 */
#include "processstatus.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

ProcessStatus ProcessStatus::of(qint64 pid)
{
    ProcessStatus status;
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return status;
    const struct
    {
        const char *name;
        // A pointer to member, so one loop can fill whichever field goes with the matching label.
        qint64 ProcessStatus::*field;
    } fields[] = {{"VmRSS:", &ProcessStatus::residentKiB},
                  {"RssAnon:", &ProcessStatus::anonymousKiB},
                  {"RssShmem:", &ProcessStatus::sharedKiB},
                  {"VmHWM:", &ProcessStatus::peakResidentKiB}};
    for (const QByteArray &line : file.readAll().split('\n')) {
        for (const auto &field : fields) {
            if (line.startsWith(field.name)) {
                // "VmRSS:	   12345 kB"
                bool ok = false;
                // Cuts the label, then the padding, which leaves "12345 kB" in the example; its
                // first word parses as 12345.
                const qint64 value = line.mid(int(qstrlen(field.name)))
                                             .trimmed()
                                             .split(' ')
                                             .value(0)
                                             .toLongLong(&ok);
                if (ok)
                    status.*field.field = value;
            }
        }
    }
    return status;
}
