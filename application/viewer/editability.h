#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

namespace Viewer {

/*!
    \brief Whether a document can be edited and, when it cannot, why, in words for the user.

    The office opens a document read-only, without a word, when the lock file beside it
    (".~lock.<name>#") names someone else, when it cannot write the file or the folder (where
    its lock file goes), and for reasons of the document's own (a password to modify that was
    not given). A document it opens editable may still be one it cannot save. What the office
    decided shows in its first state reports (kitOpenedReadOnly()); the rest is read from the
    file system (examine()). reason() turns the facts into the sentence the viewer shows
    instead of its Edit button.

    Everything here but examine(), removeLockFile(), systemUser() and workerProfileUrl() is a pure
    function
    of its arguments.

    \code
    Editability::Facts facts = Editability::examine(path);
    facts.openedReadOnly = Editability::kitOpenedReadOnly(stateReports).value_or(false);
    if (Editability::obstacle(facts) != Editability::Obstacle::None)
        showInsteadOfEdit(Editability::reason(facts)); // "Locked by Anna Berg since ..."
    if (Editability::obstacle(facts) == Editability::Obstacle::Lock && userAgreed)
        Editability::removeLockFile(path, facts.lockContent); // then reopen the document
    \endcode
*/
namespace Editability {

/// Who holds a document open, as the office's lock file says.
struct LockOwner
{
    /// The name the office user gave themselves ("Anna Berg"); often empty.
    QString name;
    /// The login name of that user.
    QString systemUser;
    QString host;
    /// Since when, in local time; invalid when the file does not say.
    QDateTime since;
    /// The office profile that wrote the lock, a file URL.
    QString profileUrl;

    /// Whether the content was a lock record at all (five fields).
    bool isValid() const { return !systemUser.isNull(); }
    /// The name to show: the user's own name, else the login name; empty when unknown.
    QString displayName() const { return name.isEmpty() ? systemUser : name; }
};

/// The lock file the office writes beside \a documentPath: ".~lock.<file name>#".
QString lockFilePath(const QString &documentPath);

/*!
    Reads the office's lock record from \a content: "name,user,host,DD.MM.YYYY HH:MM,profile
    URL;", a backslash escaping the next character. Returns an invalid owner for anything
    else.
*/
LockOwner parseLockFile(const QByteArray &content);

/*!
    Whether \a lock was written by an office of \a systemUser on \a host with the profile
    \a profileUrl: such a lock (one of an earlier worker of ours that was killed) the office
    takes over and opens the document editable; every other lock, or a file that is no lock
    record, makes it open the document read-only.
*/
bool isOwnLock(const LockOwner &lock, const QString &systemUser, const QString &host,
               const QString &profileUrl);

/// The login name of this process's user, as the office writes it in its lock files.
QString systemUser();

/*!
    The profile the workers of this process use, as the office writes it in its lock files:
    the file URL of "libreoffice/4" in the configuration folder ($XDG_CONFIG_HOME, else
    ~/.config).
*/
QString workerProfileUrl();

/*!
    Whether the office kit saves documents of \a fileName's format (by its extension, in any
    case) when asked to save under that name. Found by a save of each format the viewer
    opens: the templates of Word and Excel documents (.dot, .dotx, .dotm, .xlt, .xltx, .xltm),
    the PowerPoint 2007 templates and shows (.potx, .ppsx, .ppsm), master documents (.odm,
    .otm), drawing templates and flat drawings (.otg, .fodg) and every format not named here
    it refuses. A CSV file it saves given its filter's options (see SaveRun).
*/
bool canSaveFormat(const QString &fileName);

/*!
    Whether the office opened its document read-only, from the latest value of each state it
    reported (LOK_CALLBACK_STATE_CHANGED, "command=value", kept by command): in a read-only
    document it disables inserting a comment and pasting, in an editable one it enables both
    once the document is loaded, in every kind of document. No value until both are reported.
*/
std::optional<bool> kitOpenedReadOnly(const QHash<QByteArray, QByteArray> &states);

/// What keeps a document from being edited, the most telling first.
enum class Obstacle {
    None,
    Lock, ///< someone else's lock file
    FileNotWritable,
    FolderNotWritable,
    Format, ///< a format the office cannot save
    OpenedReadOnly, ///< the office opened it read-only for a reason of its own
};

/// What is known of a document and its file.
struct Facts
{
    QString fileName;
    /// A lock file that is not ours is beside the document.
    bool foreignLock = false;
    LockOwner lock;
    /// The lock file's bytes, for removeLockFile().
    QByteArray lockContent;
    bool fileWritable = true;
    bool folderWritable = true;
    bool formatSaveable = true;
    /// What the office said (kitOpenedReadOnly()), once it did.
    bool openedReadOnly = false;
};

/// The first obstacle of \a facts, in the order of Obstacle; None when it can be edited.
Obstacle obstacle(const Facts &facts);

/*!
    Why the document of \a facts cannot be edited, in words ("Locked by Anna Berg since
    1 January 2027 09:12"); empty when it can.
*/
QString reason(const Facts &facts);

/*!
    The facts of the file \a documentPath: its lock file (foreign unless isOwnLock() of this
    user, host and workerProfileUrl()), whether this process may write it and its folder, and
    its format. openedReadOnly stays false.
*/
Facts examine(const QString &documentPath);

/*!
    Removes the lock file beside \a documentPath, only while it still holds \a content (the
    lock the user agreed to break, not one written since). Returns whether it is gone.
*/
bool removeLockFile(const QString &documentPath, const QByteArray &content);

} // namespace Editability
} // namespace Viewer
