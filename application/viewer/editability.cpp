#include "editability.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QSet>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUrl>
#include <QVector>

#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcEditability, "nimbra.office.viewer.editability")

namespace Viewer {
namespace Editability {

namespace {

// The states the office reports for every kind of document, enabled while it may change it.
const QByteArray InsertComment(".uno:InsertAnnotation");
const QByteArray Paste(".uno:Paste");

// A lock record is small; a file much larger than one is none, and is not read whole.
constexpr qint64 MostLockBytes = 4096;

bool mayWrite(const QString &path)
{
    // access() asks the kernel, which also knows read-only mounts and immutable files.
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

} // namespace

QString lockFilePath(const QString &documentPath)
{
    const QFileInfo document(documentPath);
    return document.absoluteDir().filePath(QStringLiteral(".~lock.%1#").arg(document.fileName()));
}

LockOwner parseLockFile(const QByteArray &content)
{
    // The office writes one record, its fields split by commas and ended by a semicolon, and
    // escapes those two and the backslash with a backslash.
    QVector<QString> fields;
    QByteArray field;
    bool escaped = false;
    bool ended = false;
    for (const char byte : content) {
        if (escaped) {
            field += byte;
            escaped = false;
        } else if (byte == '\\') {
            escaped = true;
        } else if (byte == ',' || byte == ';') {
            fields.append(QString::fromUtf8(field));
            field.clear();
            if (byte == ';') {
                ended = true;
                break;
            }
        } else {
            field += byte;
        }
    }
    LockOwner owner;
    if (!ended || fields.size() != 5 || fields.at(1).isEmpty())
        return owner;
    owner.name = fields.at(0);
    owner.systemUser = fields.at(1);
    owner.host = fields.at(2);
    owner.since = QDateTime::fromString(fields.at(3), QStringLiteral("dd.MM.yyyy HH:mm"));
    owner.profileUrl = fields.at(4);
    return owner;
}

bool isOwnLock(const LockOwner &lock, const QString &systemUser, const QString &host,
               const QString &profileUrl)
{
    // The office names its host as the system gives it, which may be the full domain name.
    const bool sameHost = lock.host == host || lock.host.startsWith(host + QLatin1Char('.'));
    return lock.isValid() && !systemUser.isEmpty() && lock.systemUser == systemUser && sameHost
            && lock.profileUrl == profileUrl;
}

QString systemUser()
{
    const passwd *user = getpwuid(geteuid());
    return user ? QString::fromLocal8Bit(user->pw_name) : QString();
}

QString workerProfileUrl()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QUrl::fromLocalFile(config + QStringLiteral("/libreoffice/4")).toString();
}

bool canSaveFormat(const QString &fileName)
{
    // Each saved and read back by the kit under its own extension.
    static const QSet<QString> saveable {
            QStringLiteral("odt"),
            QStringLiteral("ott"),
            QStringLiteral("fodt"),
            QStringLiteral("doc"),
            QStringLiteral("docx"),
            QStringLiteral("docm"),
            QStringLiteral("rtf"),
            QStringLiteral("txt"),
            QStringLiteral("ods"),
            QStringLiteral("ots"),
            QStringLiteral("fods"),
            QStringLiteral("xls"),
            QStringLiteral("xlsx"),
            QStringLiteral("xlsm"),
            QStringLiteral("odp"),
            QStringLiteral("otp"),
            QStringLiteral("fodp"),
            QStringLiteral("ppt"),
            QStringLiteral("pps"),
            QStringLiteral("pot"),
            QStringLiteral("pptx"),
            QStringLiteral("pptm"),
            QStringLiteral("potm"),
            QStringLiteral("odg"),
            // With the options of its filter (SaveRun::filterOptionsFor()), which it asks for
            // otherwise.
            QStringLiteral("csv"),
    };
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const int slash = fileName.lastIndexOf(QLatin1Char('/'));
    return dot > slash + 1 && saveable.contains(fileName.mid(dot + 1).toLower());
}

std::optional<bool> kitOpenedReadOnly(const QHash<QByteArray, QByteArray> &states)
{
    if (!states.contains(InsertComment) || !states.contains(Paste))
        return std::nullopt;
    const QByteArray disabled("disabled");
    return states.value(InsertComment) == disabled && states.value(Paste) == disabled;
}

Obstacle obstacle(const Facts &facts)
{
    if (facts.foreignLock)
        return Obstacle::Lock;
    if (!facts.fileWritable)
        return Obstacle::FileNotWritable;
    if (!facts.folderWritable)
        return Obstacle::FolderNotWritable;
    if (!facts.formatSaveable)
        return Obstacle::Format;
    if (facts.openedReadOnly)
        return Obstacle::OpenedReadOnly;
    return Obstacle::None;
}

QString reason(const Facts &facts)
{
    switch (obstacle(facts)) {
    case Obstacle::None:
        return QString();
    case Obstacle::Lock: {
        const QString who = facts.lock.displayName();
        if (who.isEmpty()) {
            //% "Opened by someone else"
            return qtTrId("mirelle-vw-locked_unknown");
        }
        if (!facts.lock.since.isValid()) {
            //% "Locked by %1"
            return qtTrId("mirelle-vw-locked_by").arg(who);
        }
        //% "Locked by %1 since %2"
        return qtTrId("mirelle-vw-locked_by_since")
                .arg(who,
                     QLocale().toString(facts.lock.since, QStringLiteral("d MMMM yyyy HH:mm")));
    }
    case Obstacle::FileNotWritable:
        //% "You may not change this file."
        return qtTrId("mirelle-vw-readonly_file");
    case Obstacle::FolderNotWritable:
        //% "You may not change files in this folder."
        return qtTrId("mirelle-vw-readonly_folder");
    case Obstacle::Format: {
        const int dot = facts.fileName.lastIndexOf(QLatin1Char('.'));
        const QString format = dot < 0 ? QString() : facts.fileName.mid(dot + 1).toUpper();
        if (format.isEmpty()) {
            //% "Documents of this kind cannot be saved."
            return qtTrId("mirelle-vw-readonly_no_format");
        }
        //% "%1 documents cannot be saved."
        return qtTrId("mirelle-vw-readonly_format").arg(format);
    }
    case Obstacle::OpenedReadOnly:
        //% "The office opened this document read-only."
        return qtTrId("mirelle-vw-readonly_opened");
    }
    return QString();
}

Facts examine(const QString &documentPath)
{
    const QFileInfo document(documentPath);
    Facts facts;
    facts.fileName = document.fileName();
    facts.fileWritable = mayWrite(document.absoluteFilePath());
    facts.folderWritable = mayWrite(document.absolutePath());
    facts.formatSaveable = canSaveFormat(facts.fileName);

    QFile lock(lockFilePath(documentPath));
    if (lock.exists()) {
        if (lock.open(QIODevice::ReadOnly)) {
            facts.lockContent = lock.read(MostLockBytes);
        } else {
            qCWarning(lcEditability)
                    << "Cannot read the lock file" << lock.fileName() << ":" << lock.errorString();
        }
        facts.lock = parseLockFile(facts.lockContent);
        facts.foreignLock = !isOwnLock(facts.lock, systemUser(), QSysInfo::machineHostName(),
                                       workerProfileUrl());
    }
    return facts;
}

bool removeLockFile(const QString &documentPath, const QByteArray &content)
{
    QFile lock(lockFilePath(documentPath));
    if (!lock.exists())
        return true;
    if (!lock.open(QIODevice::ReadOnly) || lock.read(MostLockBytes) != content) {
        qCWarning(lcEditability) << "The lock file" << lock.fileName()
                                 << "changed since it was read; left in place";
        return false;
    }
    lock.close();
    if (::unlink(QFile::encodeName(lock.fileName()).constData()) != 0) {
        qCWarning(lcEditability) << "Cannot remove the lock file" << lock.fileName() << ":"
                                 << std::strerror(errno) << "errno" << errno;
        return false;
    }
    return true;
}

} // namespace Editability
} // namespace Viewer
