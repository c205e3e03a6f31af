#pragma once

#include "workerwrite.h"

#include <QString>

class KelpieLink;

namespace Viewer {

/*!
    \brief One save of the worker's document over a file, in the file's own format, that
    leaves the file as it was unless the whole new content is in its place.

    The worker stores the document into a hidden folder of the run's own beside the file
    (".Report.docx.<pid>.save-XXXXXX", on the file's file system), where the office's own
    temporary files land too. Once the worker has answered, the new file is flushed to disk,
    given the old file's permissions (and owner, when the program runs as root) and renamed
    over it, and the folder holding the rename is flushed. Whatever fails on the way (the
    folder full or not writable, the file protected, the kit's SaveAs, the worker ending),
    the file keeps every byte it had, the hidden folder goes, and finished() says why in a
    sentence for the user.

    The format is the one the file's name says (formatFor()): a ".docx" stays Office Open
    XML, a ".doc" Word 97. Names the kit cannot save (Editability::canSaveFormat(): templates
    of Office Open XML and the older binary formats, drawing templates, ...) are not saved.

    The kit takes the stored file for the document's own, as a save does, so that it counts the
    document as unchanged (its ".uno:ModifiedStatus") from the store on: what is typed after the
    save was asked for still counts as a change. A save that fails after the kit stored the
    document may leave the kit counting it as unchanged all the same; its caller counts a
    document whose save failed as changed until a save succeeds.

    \code
    auto *run = new SaveRun(QStringLiteral("/home/me/Documents/Report.docx"), this);
    connect(run, &WorkerWrite::finished, this, [run](bool ok, const QString &why) {
        if (!ok)
            showNotice(why); // "The folder is full."
        run->deleteLater();
    });
    run->start(link);
    \endcode

    Folders that a run left because the application itself ended during a save are removed by
    the next run on that file, once the process named in them is gone.
*/
class SaveRun : public WorkerWrite
{
    Q_OBJECT
public:
    /// A save over \a document, a path; through a link, over the file it names.
    explicit SaveRun(const QString &document, QObject *parent = nullptr);

    /*!
        The kit's name of the format that keeps \a document's own ("docx" for "Report.docx"),
        or an empty string when the kit cannot save documents of that name.
    */
    static QString formatFor(const QString &document);
    /// The filter options the kit's filter of \a format needs to keep such a file as it reads it.
    static QString filterOptionsFor(const QString &format);

    /// The file the run replaces, links followed.
    QString document() const { return m_document; }

    /*!
        Asks the worker on \a link for the document, or fails at once (from the event loop)
        when the format cannot be saved or the file or its folder may not be written.
    */
    void start(KelpieLink *link);

protected:
    QString complete(bool saved, bool workerLost) override;

private:
    // What the kit's failure is most likely due to: the file system, else the office.
    QString reasonOfFailedStore() const;

    QString m_document;
    QString m_format;
};

} // namespace Viewer
