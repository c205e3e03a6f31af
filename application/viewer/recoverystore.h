#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class KelpieLink;

namespace Viewer {

class RecoveryCopyRun;

/*!
    \brief The recovery copies of documents with unsaved changes, one per document, in the
    user's state folder.

    A copy is the whole document as the worker held it, in the OpenDocument format of its kind
    (so that nothing the kit holds is lost on the way), named by the SHA-1 of the document's
    canonical path: \c $XDG_STATE_HOME/<organization>/<application>/recovery/<sha1>.odt. The
    folder is the user's alone. A copy that is there when a document is opened was left by a
    worker or an application that ended before the changes were saved or discarded.

    \code
    RecoveryStore store;
    const QString copy = store.copyOf(path);
    if (!copy.isEmpty())
        offerRecovery(copy); // "Recover unsaved changes"
    \endcode

    Every call looks at the folder afresh; the class holds nothing but the folder's name.
*/
class RecoveryStore
{
public:
    /// The copies kept in \a folder.
    explicit RecoveryStore(const QString &folder = defaultFolder());

    /// \c recovery in the application's state folder (see stateFolder()).
    static QString defaultFolder();

    QString folder() const { return m_folder; }

    /// The copy kept of \a document (a path; links are followed), or an empty string.
    QString copyOf(const QString &document) const;
    /*!
        Where a copy of \a document of the kit's document type \a documentType
        (LOK_DOCTYPE_TEXT ...) is kept.
    */
    QString copyPath(const QString &document, int documentType) const;
    /// The kit's name of the format the copies of \a documentType are written in.
    static QString formatFor(int documentType);

    /*!
        Makes \a written, a file in the store's folder, the copy of \a document of
        \a documentType, in place of any earlier copy. Returns whether it is.
    */
    bool keep(const QString &document, int documentType, const QString &written) const;
    /// Removes every copy of \a document; returns whether none is left.
    bool remove(const QString &document) const;

private:
    QString keyOf(const QString &document) const;

    QString m_folder;
};

/*!
    \brief Writes the recovery copy of one document while it has unsaved changes.

    The document's session tells of each change with noteChange(); the first change after a
    copy (or since the document was opened) writes the next one interval() later, so that
    copies follow the editing at most every interval() and not at all while nothing changes.
    The copy is written by the worker through SaveAs into a private folder beside the copies
    and then renamed in place (see WorkerWrite): an earlier copy stays whole until the new one
    is complete. clear() (the document was saved or its changes discarded) removes the copy and
    stops the writing; a write under way is then thrown away when it ends.

    A worker or an application that ends unexpectedly leaves the last copy; RecoveryStore
    finds it at the next opening.
*/
class RecoveryWriter : public QObject
{
    Q_OBJECT
public:
    /// How long after a change the copy is written, at the earliest after the last one (ms).
    static constexpr int DefaultInterval = 30000;

    explicit RecoveryWriter(QObject *parent = nullptr);
    /// Throws away a write under way; a copy that is there stays.
    ~RecoveryWriter() override;

    /// Where the copies go; RecoveryStore's default folder unless set.
    void setStore(const RecoveryStore &store) { m_store = store; }
    RecoveryStore store() const { return m_store; }

    void setInterval(int milliseconds) { m_timer.setInterval(milliseconds); }
    int interval() const { return m_timer.interval(); }

    /*!
        The copies are of \a document, of the kit's \a documentType, held by the worker on
        \a link. Stops the writing for an earlier document (its copy stays).
    */
    void setDocument(const QString &document, int documentType, KelpieLink *link);
    QString document() const { return m_document; }

    /// The document has unsaved changes that are newer than its copy.
    void noteChange();
    /// The document's changes were saved or discarded: no copy of it is left.
    void clear();

    /// Whether a copy is being written now.
    bool isWriting() const { return m_run; }

Q_SIGNALS:
    /// A copy of the document is complete at \a path.
    void copyWritten(const QString &path);

private:
    void write();
    void abandonRun();

    RecoveryStore m_store;
    QString m_document;
    int m_documentType = 0;
    // A KelpieLink; as a QObject so that the header does without the link's.
    QPointer<QObject> m_link;
    QTimer m_timer;
    RecoveryCopyRun *m_run = nullptr;
    // A change came while the copy was written: it is not in that copy.
    bool m_changedDuringWrite = false;
};

} // namespace Viewer
