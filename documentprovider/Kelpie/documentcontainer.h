#pragma once

#include <QByteArray>
#include <QString>

/*!
    What a document's first bytes say about the container its name promises.

    Zip packages (OpenDocument, Office Open XML) and compound files (the older binary Office
    formats) announce themselves in their first bytes. Handed anything else, the office falls
    back to reading the bytes as plain text and shows garbage as a document.
*/
namespace DocumentContainer {

/// The most leading bytes contradictsName() looks at.
constexpr int HeadSize = 8;

/*!
    True when the extension of \a fileName names a zip-based or compound-file format and
    \a head, the file's first bytes (up to HeadSize), is not such a container. An empty file,
    which the office opens as a new document, and every other extension are never contradicted.
*/
bool contradictsName(const QString &fileName, const QByteArray &head);

} // namespace DocumentContainer
