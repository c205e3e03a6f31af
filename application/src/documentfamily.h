#pragma once

#include <QObject>
#include <QString>

/*!
    \class DocumentFamily
    \brief The family a listed document belongs to, which picks its icon.

    The family is "text", "plaintext", "spreadsheet", "presentation", "drawing", "pdf" or
    "other", the names of the bundled pictures. The document class decides where it names a
    family; where it is unknown (templates, flat XML, drawings, older office formats) the MIME
    type does. QML reaches of() through the singleton "DocumentFamily" of Mirelle.Documents 1.0.

    \code
    ThemeIcon {
        fallback: "qrc:/mirelle/icons/" + DocumentFamily.of(fileDocumentClass, fileMimeType) +
   ".svg"
    }
    \endcode
*/
class DocumentFamily : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    /// The family of a document of class \a documentClass and MIME type \a mimeType.
    Q_INVOKABLE static QString of(int documentClass, const QString &mimeType);
};
