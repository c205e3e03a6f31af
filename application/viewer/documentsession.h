#pragma once

#include "editability.h"
#include "recoverystore.h"
#include "sheetgeometry.h"
#include "tilescheduler.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVector>

#include <deque>
#include <functional>
#include <optional>

class KelpieLink;

namespace Viewer {

struct KitKeyStroke;

class ExportRun;
class PdfSource;
class SaveRun;

/*!
    \brief One open document, without pixels on screen: the office worker (or, for a PDF,
    Poppler) behind it, the document's state as the worker reports it and the commands
    that go to it.

    A DocumentView holds one session and shows it; the session knows nothing of the screen.
    Setting \l source starts a \c Kelpie worker (a spare one when the SparePool has one) and
    follows its load: progress, type, parts and their sizes, password questions, errors and
    a load that goes silent for loadTimeout(). Once loaded it searches, copies, exports and
    passes on the links the kit reports; it answers a view's tile requests (TileRequests)
    with tileArrived(). It saves the document over its file (save(), see SaveRun), keeps a
    recovery copy while the document has unsaved changes (RecoveryWriter) and offers the copy
    an earlier run left (isRecoveryAvailable(), recover(), discardRecovery()).

    Positions and areas are in twips throughout; what a point of the screen is, is the
    view's business.

    Editing goes through the session too: once the document is editable() and editing() is
    on, text and keys reach the kit as key events, clicks place the cursor and select, and
    the kit's reports of the cursor, the selection and the state of its commands (undo,
    redo, modified, bold...) are kept here.

    \code
    auto *session = new DocumentSession(this);
    connect(session, &DocumentSession::statusChanged, this, [session] {
        if (session->status() == DocumentSession::Ready)
            session->findText(QStringLiteral("Summary"));
    });
    session->setSource(QUrl::fromLocalFile(QStringLiteral("/home/user/Documents/Report.odt")));
    \endcode
*/
class DocumentSession : public QObject, public TileRequests
{
    Q_OBJECT
public:
    /// As DocumentView::Status.
    enum Status { Null, Loading, Ready, Error };
    Q_ENUM(Status)
    /// As DocumentView::ErrorKind.
    enum ErrorKind {
        NoError,
        FileMissing,
        Damaged,
        Protected,
        WorkerStopped,
        UnknownError,
        NotResponding,
        Empty
    };
    Q_ENUM(ErrorKind)
    /// As DocumentView::DocumentType, the kit's LOK_DOCTYPE_* values.
    enum DocumentType { Text = 0, Spreadsheet = 1, Presentation = 2, Drawing = 3, Other = 4 };
    Q_ENUM(DocumentType)

    /// As DocumentView::DefaultLoadTimeout.
    static constexpr int DefaultLoadTimeout = 120000;
    /// As DocumentView::PasswordAttempts.
    static constexpr int PasswordAttempts = 3;

    explicit DocumentSession(QObject *parent = nullptr);
    /// Lets go of the worker (see stop()).
    ~DocumentSession() override;

    QUrl source() const { return m_source; }
    /// Starts the worker for \a source once started() allows it; see setStartAllowed().
    void setSource(const QUrl &source);
    /// The local path of the document loaded, empty until it is and once it is let go.
    QString loadedPath() const { return m_loadedPath; }
    /*!
        Whether setSource() starts the worker at once (the default). A QML item holds it
        back until it is complete, so that the properties set beside the source count.
    */
    void setStartAllowed(bool allowed);
    Status status() const { return m_status; }
    ErrorKind error() const { return m_error; }
    /// Why the status is Error, in words for the user.
    QString errorString() const;
    qreal progress() const { return m_progress; }
    DocumentType documentType() const { return m_documentType; }
    bool isPdf() const { return m_isPdf; }
    bool isBusy() const { return m_busy; }

    /// Page rectangles of a text document (and a PDF), in twips.
    QList<QRect> pageRectangles() const { return m_pageRects; }
    /// Sizes of the parts of the other types, in twips; empty for text.
    QVector<QSize> partSizes() const { return m_partSizes; }
    /*!
        The tile grid, as TileGrid::tileTwips(), at which the kit gave the size of part
        \a part: a sheet's size in twips is that of its cells laid out in whole pixels of the
        zoom the kit had, and so differs from one zoom to another.
    */
    int partSizeTileTwips(int part) const { return m_partSizeTileTwips.value(part, KitTileTwips); }
    /// The tile grid of the kit's own zoom, 1:1 at 96 dots an inch, which it loads at.
    static constexpr int KitTileTwips = 256 * 15;
    /// Whether the document shows one part at a time.
    bool hasParts() const { return !m_partSizes.isEmpty(); }
    int pageCount() const;
    int partCount() const { return m_partSizes.isEmpty() ? 1 : m_partSizes.size(); }
    int currentPart() const { return m_currentPart; }
    /// The part tiles and positions refer to: the current one, 0 for text.
    int shownPart() const { return hasParts() ? m_currentPart : 0; }
    /*!
        Switches to part \a part, in the worker too, and clears the search hit; false when
        there is no such part or it is shown already.
    */
    bool setCurrentPart(int part);
    QStringList partNames() const { return m_partNames; }

    /*!
        The columns and rows of the sheet shown, once the kit has described them; invalid
        until then and for the other kinds of document.
    */
    SheetGeometry sheetGeometry() const;
    /*!
        The last used cell (column, row) of the sheet shown; (-1, -1) while unknown. Known
        of the sheet a document opens at.
    */
    QPoint usedEnd() const;

    /// The last search hit, in twips, on highlightPart().
    QVector<QRect> highlightRectangles() const { return m_highlights; }
    int highlightPart() const { return m_highlightPart; }

    QString workerProgram() const { return m_workerProgram; }
    void setWorkerProgram(const QString &program);
    qint64 workerProcessId() const;
    int loadTimeout() const { return m_loadTimeout; }
    void setLoadTimeout(int milliseconds);
    /// Whether a worker or a PDF is there to paint.
    bool hasPainter() const { return m_link || m_pdf; }

    /// As DocumentView::defaultWorkerProgram().
    static QString defaultWorkerProgram();

    /// As DocumentView::findText().
    void findText(const QString &text, bool backward = false, int fromPage = 0);
    /// As DocumentView::exportPdf().
    void exportPdf(const QString &target = QString());
    /*!
        A click at \a twips on a text document as the kit takes one on a link (with Ctrl);
        false when nothing was sent (no text document, or not ready).
    */
    bool followLinkAt(const QPointF &twips);
    /// As DocumentView::copyAll().
    void copyAll();

    /*!
        Whether the document has changes that are not in its file: the kit's
        ".uno:ModifiedStatus", a recovered document until it is saved, and a document whose
        last save failed.
    */
    bool isModified() const { return m_modified || m_recovered || m_saveFailed; }
    /// Whether a save runs.
    bool isSaving() const { return m_save; }
    /*!
        Saves the document over its file, in its own format (see SaveRun); saveFinished() says
        how it went. A saved document leaves no recovery copy.
    */
    void save();
    /*!
        The changes are thrown away: the recovery copy goes, and the document counts as
        unchanged until the next change. Call it before close() when the user discards them.
    */
    void discardChanges();
    /*!
        Whether a recovery copy of the document was there when it loaded: a worker or the
        application ended while it had unsaved changes (see RecoveryStore).
    */
    bool isRecoveryAvailable() const { return m_recoveryAvailable; }
    /*!
        Loads the recovery copy in place of the file. The document then shows the copy's
        content and counts as changed: save() puts it over the file, discardChanges() leaves
        the file as it is.
    */
    void recover();
    /// Removes the recovery copy that was offered; the document stays as the file has it.
    void discardRecovery();
    /// Where the recovery copies go (RecoveryStore's default folder unless set).
    void setRecoveryStore(const RecoveryStore &store);
    /// How long after a change the recovery copy is written, at the earliest (ms).
    void setRecoveryInterval(int milliseconds) { m_recovery.setInterval(milliseconds); }
    /// Starts the worker again on the same source.
    void reopen();
    /*!
        Lets go of the worker (an export under way still runs to its end) and keeps what is
        known of the document; releasing() comes first when it was Ready.
    */
    void stop();
    /// Ends the worker and forgets the document; the status becomes Null.
    void close();
    /// As DocumentView::providePassword().
    void providePassword(const QString &password);
    /// As DocumentView::cancelPassword().
    void cancelPassword();

    /*!
        Whether the document can be edited: it is loaded, nobody else's lock file is beside
        it, this user may write the file and its folder, the kit saves its format, and the kit
        opened it editable. False until the kit has said so, in its first state reports.
    */
    bool isEditable() const;
    /*!
        Why the document cannot be edited, in words (Editability::reason()); empty when it can
        and while that is not known yet.
    */
    QString readOnlyReason() const;
    /// Whether what keeps the document from being edited is someone else's lock file.
    bool canEditAnyway() const;
    /*!
        Passes a mouse event of the kit's \a type (LibreOfficeKitMouseEventType) at \a twips of
        the shown part to the kit, with the left button and \a count clicks; false when no
        worker is there.
    */
    bool postMouse(int type, const QPoint &twips, int count = 1);
    /// A key pressed and released: \a charCode (a UTF-16 unit) or the kit's \a keyCode.
    bool postKey(int charCode, int keyCode);
    /// Runs the UNO \a command with JSON \a arguments; false when no worker is there.
    bool postUnoCommand(const QByteArray &command, const QByteArray &arguments = QByteArray());

    /// What the lock file says: its holder's name, empty when it names nobody.
    QString lockHolder() const { return m_fileFacts.lock.displayName(); }
    /*!
        Breaks the lock of canEditAnyway(), once the user has agreed: removes the lock file,
        only while it is still the one shown, and opens the document again, which the kit then
        opens editable. Returns false, changing nothing, when there is no such lock or it
        cannot be removed (another was written meanwhile, the folder refuses).
    */
    bool editAnyway();

    /// Whether input goes to the document; false whenever it is not editable.
    bool isEditing() const { return m_editing; }
    void setEditing(bool editing);

    /// The kit's .uno:Undo and .uno:Redo states.
    bool canUndo() const { return m_canUndo; }
    bool canRedo() const { return m_canRedo; }
    /// The kit's .uno:Bold, .uno:Italic and .uno:Underline at the cursor.
    bool isBold() const { return m_bold; }
    bool isItalic() const { return m_italic; }
    bool isUnderline() const { return m_underline; }

    /*!
        Types \a text at the cursor, a key event for each character ("\n" as Return);
        false when not editing.
    */
    bool insertText(const QString &text);
    /*!
        Presses and releases the Qt key \a key with \a modifiers as the kit's key (see
        kitKeyFor()); false when not editing or the key has no kit key.
    */
    bool pressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    /// Runs the UNO command \a command when editing (.uno:Undo, .uno:Bold...).
    bool runCommand(const QByteArray &command);
    /*!
        A click of \a count (2: a double click) at \a twips of the part shown, as the kit
        takes a left button pressed and released; false when not editing.
    */
    bool clickAt(const QPointF &twips, int count);
    /// Which end of the selection a handle moves.
    enum SelectionEnd { SelectionStart, SelectionFinish };
    /// Moves \a end of the text selection to \a twips; false when not editing.
    bool moveSelection(SelectionEnd end, const QPointF &twips);
    /// Copies the selected text to the clipboard; textCopied() follows.
    void copySelection();
    /// Copies the selected text to the clipboard and deletes it from the document.
    bool cutSelection();
    /*!
        Inserts the clipboard's text at the cursor, or over the selection; false when not
        editing or the clipboard holds no text.
    */
    bool paste();

    /// The text cursor in twips as the kit last placed it; null before it said.
    QRect cursorRectangle() const { return m_cursor; }
    /// Whether the kit shows its cursor (hidden while a shape, not text, is selected).
    bool isCursorVisible() const { return m_cursorVisible; }
    /// The text selection, in twips: its rectangles, and the cursors at its two ends.
    QVector<QRect> selectionRectangles() const { return m_selection; }
    QRect selectionStart() const { return m_selectionStart; }
    QRect selectionEnd() const { return m_selectionEnd; }
    bool hasSelection() const { return !m_selection.isEmpty(); }

    // TileRequests, through the worker or the PDF.
    void requestTile(const TileKey &key, const QRect &twips, double scale) override;
    void withdrawTile(const TileKey &key, const QRect &twips, double scale) override;
    void withdrawAll() override;

Q_SIGNALS:
    void sourceChanged();
    void statusChanged();
    void progressChanged();
    void documentTypeChanged();
    /// Pages or parts known anew.
    void layoutChanged();
    void currentPartChanged();
    void busyChanged();
    void workerProgramChanged();
    void workerProcessIdChanged();
    void loadTimeoutChanged();
    void highlightsChanged();
    /// The document was forgotten: what was known of it is gone, before a new load or none.
    void documentReset();
    /*!
        The layout is known and the load is done, just before the status becomes Ready: the
        moment for a view to take its place in the document.
    */
    void loaded();
    /*!
        A Ready document is about to be let go (closed, reopened, failed, the application
        quitting): the moment to note where the reader was.
    */
    void releasing();
    /// A painted tile: \a twips of \a part at \a scale device pixels per twip.
    void tileArrived(const QImage &image, int part, const QRect &twips, double scale);
    /// The kit repainted \a twips of \a part; a null rectangle means all of it.
    void tilesInvalidated(int part, const QRect &twips);
    /// What is known of the sheet shown (sheetGeometry(), usedEnd()) changed.
    void sheetChanged();
    /*!
        The kit's size of part \a part changed from \a before: a sheet grows as it is viewed
        further down or right.
    */
    void partResized(int part, const QSize &before);
    /// The worker went: no request made of it will be answered.
    void tilesLost();
    /// The search found \a hit (twips, on the current part), just before findFinished(true).
    void searchHit(const QRect &hit);
    /// The kit's text cursor is at \a twips (a rectangle of no width, as the kit says).
    void cursorMoved(const QRect &twips);
    void findFinished(bool found);
    void exportFinished(bool ok, const QString &path);
    void workerEnded(qint64 pid, int exitCode, bool normal);
    void linkClicked(const QString &url);
    void textCopied(int length);
    void passwordRequested(bool wrongPassword, int attemptsLeft);
    void modifiedChanged();
    void savingChanged();
    /// A save ended: \a ok, or \a errorString says why in words for the user.
    void saveFinished(bool ok, const QString &errorString);
    void recoveryAvailableChanged();
    /// isEditable(), readOnlyReason() or canEditAnyway() may have changed.
    void editabilityChanged();
    /// Every document callback of the kit, once the session has taken what it needs of it.
    void kitCallback(int type, const QByteArray &payload);
    void editingChanged();
    /// canUndo() or canRedo() changed.
    void undoStateChanged();
    /// isBold(), isItalic() or isUnderline() changed.
    void formatChanged();
    /// The cursor moved, showed or hid.
    void cursorChanged();
    void selectionChanged();
    /*!
        Input went to the kit: with \a typing a key, text or command, whose cursor is where
        the user looks; without, a selection of everything, whose cursor is not.
    */
    void inputSent(bool typing);

private:
    void start();
    void stopWorker();
    void resetDocument();
    void setStatus(Status status, ErrorKind error = NoError);
    void setBusy(bool busy);
    void failWithCode(int code);
    void onPasswordRequested(int kind);
    // Whether a question of the worker's is open; it is then answered, so the clock runs again.
    bool takePasswordQuestion();
    void copyToClipboard(const QString &text);
    void onLoaded();
    void onCallback(int type, const QByteArray &payload);
    void onSearchResult(const QByteArray &payload);
    void showSearchHit(const QVector<QRect> &rectangles, int part);
    void clearHighlights();
    void startPdf(const QString &path);
    void connectLink(KelpieLink *link);
    void requestSelectedText();
    // Asks the kit for the shown sheet's columns and rows, and for its last used cell.
    void surveySheet(bool withUsedEnd = false);
    void askUsedEnd();
    void onCommandValues(const QByteArray &command, const QByteArray &values);
    void onSizeChanged(const QByteArray &payload);
    void onStateChanged(const QByteArray &payload);
    // Takes the kit's .uno:ModifiedStatus from a state report's \a command and \a state.
    void noteModifiedState(const QByteArray &command, const QByteArray &state);
    // Emits modifiedChanged() when isModified() differs from \a before.
    void modifiedMayHaveChanged(bool before);
    void setRecoveryAvailable(bool available);
    Editability::Facts editabilityFacts() const;
    void resetEditing();
    // The kit's states of the commands the editor shows (.uno:Undo, .uno:Bold...).
    void takeCommandState(const QByteArray &command, const QByteArray &state);
    /*
        Input goes to the kit in order, each waiting for the kit's report on the one before;
        after one of \a gap milliseconds (-1: none) the next waits that long at least.
    */
    void queueInput(int gap, std::function<void()> send);
    void sendInput();
    void queueKey(const KitKeyStroke &stroke);

    QUrl m_source;
    bool m_startAllowed = true;
    QString m_workerProgram;
    Status m_status = Null;
    ErrorKind m_error = NoError;
    // Why the link failed, in its words; empty for the worker's own errors.
    QString m_errorDetail;
    qreal m_progress = 0;
    DocumentType m_documentType = Text;
    QList<QRect> m_pageRects;
    QVector<QSize> m_partSizes;
    QVector<int> m_partSizeTileTwips;
    // The twips of the last tile asked for and of the last one painted: the kit measures a
    // sheet at the zoom of the tile it painted last, or of its own before any.
    int m_lastTileTwips = KitTileTwips;
    int m_paintedTileTwips = KitTileTwips;
    QStringList m_partNames;
    int m_currentPart = 0;
    bool m_busy = false;
    bool m_copyPending = false;
    // The export under way, a child of the session until it lets go of its worker.
    ExportRun *m_export = nullptr;
    QVector<QRect> m_highlights;
    int m_highlightPart = 0;
    // Per sheet what the kit said of it, and the sheets whose answers are on their way, in
    // the order the kit gives them.
    struct Sheet
    {
        SheetGeometry geometry;
        QPoint usedEnd {-1, -1};
        bool asked = false;
    };
    QVector<Sheet> m_sheets;
    QVector<int> m_geometryAnswers;
    QVector<int> m_endMoves;
    QVector<int> m_cursorAnswers;
    // The document loaded, as it is marked read and its place recorded.
    QString m_loadedPath;

    // The kit's .uno:ModifiedStatus.
    bool m_modified = false;
    // The worker holds a recovery copy, not the file.
    bool m_recovered = false;
    // A save failed since the last that succeeded; the kit may count the document as saved.
    bool m_saveFailed = false;
    bool m_recoveryAvailable = false;
    // The recovery copy to load in place of the file, from recover() to the load.
    QString m_recoveryToLoad;
    // The save under way, a child of the session until it lets go of its worker.
    SaveRun *m_save = nullptr;
    RecoveryWriter m_recovery;

    KelpieLink *m_link = nullptr;
    // In place of the worker for a PDF.
    PdfSource *m_pdf = nullptr;
    bool m_isPdf = false;
    int m_loadTimeout = DefaultLoadTimeout;
    QTimer m_loadSilence;
    bool m_editing = false;
    bool m_canUndo = false;
    bool m_canRedo = false;
    bool m_bold = false;
    bool m_italic = false;
    bool m_underline = false;
    QRect m_cursor;
    bool m_cursorVisible = true;
    QVector<QRect> m_selection;
    QRect m_selectionStart;
    QRect m_selectionEnd;
    struct Input
    {
        int gap = 0;
        std::function<void()> send;
    };
    std::deque<Input> m_input;
    bool m_inputHeld = false;
    bool m_inputAnswered = false;
    int m_inputGap = 0;
    QElapsedTimer m_inputSent;
    QTimer m_inputPace;
    // Passwords the worker asked for to open the document in this load, and whether a question
    // (the worker's, or a PDF's) waits for its answer.
    int m_passwordQuestions = 0;
    bool m_passwordPending = false;
    // The document's file as it was once loaded, and whether the kit opened it read-only, as
    // its first state reports say (unknown until both came; for a PDF there is no kit).
    Editability::Facts m_fileFacts;
    QHash<QByteArray, QByteArray> m_kitStates;
    std::optional<bool> m_kitReadOnly;
};

} // namespace Viewer
