#pragma once

// Compiled into each build's tests: the documents folder follows the build's configuration.
#include "buildconfig.h"

#include <QDir>
#include <QStandardPaths>
#include <QString>

/*!
    Makes the build's documents folder lie in \a root, an empty scratch folder: the user's
    documents location through HOME and XDG_CONFIG_HOME, or the working folder. Returns the
    folder's absolute path (not made yet), or an empty string when Qt would look elsewhere.
*/
inline QString placeDocumentsFolderIn(const QString &root)
{
    if (BuildConfig::documentsInStandardLocation) {
        // Qt finds the documents location through the XDG user folders, else under $HOME.
        qputenv("HOME", QFile::encodeName(root));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/.config")));
        const QString documents = root + QStringLiteral("/Documents");
        if (QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) != documents)
            return QString();
        return documents;
    }
    if (!QDir::setCurrent(root))
        return QString();
    return QDir::current().absoluteFilePath(QString::fromUtf8(BuildConfig::documentsDirectory));
}
