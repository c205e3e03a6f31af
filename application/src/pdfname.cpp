/*
 * Finds an unused PDF path by testing candidates on disk.
 */
#include "pdfname.h"

#include <QDir>
#include <QFileInfo>

QString freePdfPath(const QString &folder, const QString &document)
{
    // Drops only the last suffix: "a.tar.gz" gives "a.tar".
    const QString base = QFileInfo(document).completeBaseName();
    const QDir dir(folder);
    QString name = base + QStringLiteral(".pdf");
    for (int n = 2; QFileInfo::exists(dir.filePath(name)); ++n)
        name = QStringLiteral("%1 (%2).pdf").arg(base).arg(n);
    return dir.filePath(name);
}
