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

/// The most trailing bytes cutShort() looks at: a zip's end record and its longest comment.
constexpr int TailSize = 22 + 0xFFFF;

/*!
    True when the extension of \a fileName names a zip-based or compound-file format and the
    file starts as a zip (\a head) whose end record is not in \a tail, the file's last bytes
    (up to TailSize): a package cut short, which the office would also read as plain text.
*/
bool cutShort(const QString &fileName, const QByteArray &head, const QByteArray &tail);

} // namespace DocumentContainer
