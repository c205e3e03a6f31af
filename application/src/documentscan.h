#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

class DocumentListModel;

/*!
    The build's documents folder, which the local providers list: the user's documents
    location, or a folder relative to the working folder, as the build's configuration says.
*/
QDir documentsDirectory();

/*!
    The MIME type name of the file at \a filePath, as QMimeDatabase::mimeTypeForFile() gives it
    in its default mode: by the name, and by the content where the name leaves the type open.
    Reading the content leaves the file's access time as it was.
*/
QString documentMimeType(const QString &filePath);

/*!
    Adds to \a model, with DocumentListModel::addItem(), every file directly in \a directory
    whose MIME type (documentMimeType()) is one of \a mimeTypes: regular, visible files only,
    in the order the file system lists them. A row carries the file name, the absolute path,
    the suffix as its type, the size, the last-read time (taken before the content is looked
    at) and the MIME type name. A file gone since the listing is left out.
*/
void addDocumentsOfFolder(DocumentListModel *model, const QDir &directory,
                          const QStringList &mimeTypes);

/*!
    Removes the file at \a localPath and says whether it is gone afterwards. A failed removal
    writes a warning with the reason.
*/
bool removeDocumentFile(const QString &localPath);
