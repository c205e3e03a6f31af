/*
 * Builds a throwaway install tree around a copy of a built program and helps to fill it and to age
 * files. The constructor lays out the folders and copies the executable, and isValid() tells
 * whether all of that worked, so check it first. QML then comes from the staged build through
 * copyTree or from writeQml, which relies on the qml folder made at construction. QTemporaryDir
 * removes the tree with the object.
 */
#include "programtree.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

ProgramTree::ProgramTree(const QString &program)
    : m_program(program)
{
    const QString built = QStringLiteral(APP_STAGE_DIR "/bin/") + program;
    // The order matters: QFile::copy creates no folders, so bin must exist before the program goes
    // in.
    m_valid = m_dir.isValid() && QDir().mkpath(m_dir.filePath(QStringLiteral("bin")))
            && QDir().mkpath(dataDirectory() + QStringLiteral("/qml"))
            && QFile::copy(built, executable());
}

QString ProgramTree::executable() const
{
    return m_dir.filePath(QStringLiteral("bin/") + m_program);
}

QString ProgramTree::dataDirectory() const
{
    return m_dir.filePath(QStringLiteral("share/") + m_program);
}

QString ProgramTree::scratch(const QString &name) const
{
    const QString path = m_dir.filePath(QStringLiteral("scratch/") + name);
    QDir().mkpath(path);
    return path;
}

bool ProgramTree::copyStagedQml() const
{
    return copyTree(QStringLiteral(APP_STAGE_DIR "/share/") + m_program, dataDirectory());
}

bool ProgramTree::writeQml(const QString &name, const QByteArray &text) const
{
    QFile file(dataDirectory() + QStringLiteral("/qml/") + name);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

bool copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
        QDir().mkpath(QFileInfo(target).absolutePath());
        // QFile::copy refuses to overwrite, so an older target has to go first.
        QFile::remove(target);
        if (!QFile::copy(source, target))
            return false;
    }
    return true;
}

bool canUseMountNamespace()
{
    // Tried once per process by running a harmless command; later calls reuse the answer.
    static const bool works = QProcess::execute(QStringLiteral(WITH_USR_SHARE),
                                                {QStringLiteral("--"), QStringLiteral("true")})
            == 0;
    return works;
}

bool setLastRead(const QString &path, int hoursAhead)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    // Under relatime a read moves the access time if it is no later than the modification time or
    // over a day old. Neither holds here.
    const QDateTime now = QDateTime::currentDateTime();
    return file.setFileTime(now.addDays(-30), QFileDevice::FileModificationTime)
            && file.setFileTime(now.addSecs(3600 * hoursAhead), QFileDevice::FileAccessTime);
}
