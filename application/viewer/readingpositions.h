#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace Viewer {

/// Where a reader left a document.
struct ReadingPosition
{
    /// The page of a text document, the part + 1 of the other kinds; from 1.
    int page = 1;
    /// The view's zoom, 1 being the fitted width.
    qreal zoom = 1;
};

/*!
    \brief The places where documents were left, kept in a small JSON file per user.

    Each record holds a document's canonical path, the size and modification time its file
    had when the record was made, and the ReadingPosition. A record whose file has since
    changed in size or modification time (or is gone) counts as none: the pages may no
    longer be where they were. The most recently recorded MaximumDocuments documents are
    kept.

    The file lives in the user's state folder, \c $XDG_STATE_HOME (by default
    \c ~/.local/state), under the organization's and the application's names, as
    \c reading-positions.json:

    \code
    {
        "documents": [
            { "path": "/home/me/Documents/Report.odt", "size": 18230,
              "modified": "2026-12-31T10:00:00.123Z", "page": 30, "zoom": 2 }
        ]
    }
    \endcode

    newest first. A missing, unreadable or damaged file reads as empty, a damaged record
    as absent; the next record written replaces the file. Every call reads the file afresh,
    so views and program instances that close one after another do not lose each other's
    records.

    \code
    ReadingPositions positions;
    if (const std::optional<ReadingPosition> left = positions.find(path))
        view->goToPage(left->page);
    ...
    positions.remember(path, {view->currentPage(), view->zoom()});
    \endcode
*/
class ReadingPositions
{
public:
    /// Documents kept at most; the one recorded longest ago goes first.
    static constexpr int MaximumDocuments = 100;

    /// The positions kept in \a fileName.
    explicit ReadingPositions(const QString &fileName = defaultFileName());

    /*!
        \c reading-positions.json in \c $XDG_STATE_HOME (ignored unless an absolute path,
        else \c ~/.local/state), followed by the application's organization and name as
        QStandardPaths lays out its own folders.
    */
    static QString defaultFileName();

    QString fileName() const { return m_fileName; }

    /*!
        Where \a document (a path; links are followed) was left, provided its file has the
        size and modification time it had then.
    */
    std::optional<ReadingPosition> find(const QString &document) const;

    /*!
        Records \a position for \a document as its file is now, replacing an earlier record,
        and writes the file (user-only, replaced at once, never half-written). Returns false,
        with a warning, when the document is gone or the file could not be written.
    */
    bool remember(const QString &document, const ReadingPosition &position);

private:
    QString m_fileName;
};

} // namespace Viewer
