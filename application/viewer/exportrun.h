#pragma once

#include "workerwrite.h"

#include <QString>

namespace Viewer {

/*!
    \brief One export of a document as PDF, written where the user never sees it until it is
    complete.

    The worker writes the PDF, and the office its temporary files, into a private folder: the
    program's cache folder or the temporary folder, whichever lies on the file system of the
    target, so that the finished file reaches its place in one rename (see WorkerWrite).
    finish() moves it there; until then, and whatever becomes of the worker, nothing of the
    export is beside the user's files.
*/
class ExportRun : public WorkerWrite
{
    Q_OBJECT

public:
    /*!
        An export whose PDF is to become \a target. With \a document, a target taken by
        someone else meanwhile gives way to the next free name for that document; without,
        the PDF replaces it.
    */
    explicit ExportRun(const QString &target, const QString &document = QString(),
                       QObject *parent = nullptr);

    /// The PDF's path, once finished the one it has.
    QString target() const { return m_target; }

    /// Asks the worker on \a link for the PDF; finished() tells whether it reached target().
    void start(KelpieLink *link);

    /*!
        The worker has answered, \a saved telling whether it wrote the PDF: moves it to
        target() and returns whether it is there now.
    */
    bool finish(bool saved);

protected:
    QString complete(bool saved, bool workerLost) override;

private:
    QString m_target;
    QString m_document;
};

} // namespace Viewer
