/*
 * Makes a uniquely named folder with two subfolders and records its path only once all three
 * exist, so an empty root means failure.
 */
#include "workerscratch.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

WorkerScratch::WorkerScratch(const QString &prefix)
{
    QByteArray pattern = QFile::encodeName(QStringLiteral("/tmp/%1-XXXXXX").arg(prefix));
    if (!::mkdtemp(pattern.data()))
        return;
    // mkdtemp() has replaced the X's in pattern itself, so this is the real name.
    const QString root = QFile::decodeName(pattern);
    if (QDir().mkpath(root + QStringLiteral("/home"))
        && QDir().mkpath(root + QStringLiteral("/tmp")))
        m_root = root;
    else
        QDir(root).removeRecursively();
}

WorkerScratch::~WorkerScratch()
{
    if (m_autoRemove)
        remove();
}

QProcessEnvironment WorkerScratch::environment(QProcessEnvironment base) const
{
    base.insert(QStringLiteral("HOME"), home());
    base.insert(QStringLiteral("TMPDIR"), tmp());
    return base;
}

void WorkerScratch::applyToThisProcess() const
{
    qputenv("HOME", QFile::encodeName(home()));
    qputenv("TMPDIR", QFile::encodeName(tmp()));
}

void WorkerScratch::remove()
{
    // An empty path would make QDir mean the current directory, and that would be deleted.
    if (!m_root.isEmpty())
        QDir(m_root).removeRecursively();
    m_root.clear();
}
