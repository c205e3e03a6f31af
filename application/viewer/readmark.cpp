#include "readmark.h"

#include <QFile>
#include <QLoggingCategory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcReadMark, "mirelle.viewer.readmark")

namespace Viewer {

bool markRead(const QString &path)
{
    // Through a descriptor, so that the file checked is the file marked. Not blocking: the
    // name may meanwhile lead to a pipe.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        qCWarning(lcReadMark) << "Cannot mark" << path << "as read:" << std::strerror(errno);
        return false;
    }
    struct stat status;
    bool marked = false;
    if (::fstat(fd, &status) != 0) {
        qCWarning(lcReadMark) << "Cannot mark" << path << "as read:" << std::strerror(errno);
    } else if (S_ISREG(status.st_mode) && status.st_uid == ::geteuid()) {
        // Another user's file keeps its times: the read is theirs to record, not ours.
        const struct timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
        marked = ::futimens(fd, times) == 0;
        if (!marked)
            qCWarning(lcReadMark) << "Cannot mark" << path << "as read:" << std::strerror(errno);
    }
    ::close(fd);
    return marked;
}

} // namespace Viewer
