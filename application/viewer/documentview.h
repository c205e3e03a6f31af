#pragma once

#include "documentsession.h"
#include "tilecache.h"
#include "tilenodes.h"
#include "tilescheduler.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QRect>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVector>

#include <memory>

namespace Viewer {

/*!
    \brief Shows one office document, painted by its own office worker, through the scene
    graph.

    QML module "Nimbra.Office.Viewer" 1.0, type \c DocumentView. Setting \l source starts a
    \c Kelpie worker for the document (the one installed beside the program, otherwise the
    one of the build tree, or \l workerProgram) and shows its pages as tiles of 256 × 256
    device pixels. The worker ends when the source changes, the item goes or the
    application quits.

    Text documents scroll continuously through all pages; spreadsheets, presentations and
    drawings show one part at a time (\l currentPart). The visible area is \l contentX,
    \l contentY within a content of \l contentWidth × \l contentHeight, in the item's
    pixels; a Flickable in front of the item can drive it. The item itself scrolls with the
    wheel, zooms with Ctrl+wheel, "+" and "-", and answers the arrow and page keys.

    \code
    DocumentView {
        anchors.fill: parent
        source: "file:///home/user/Documents/Report.odt"
        onStatusChanged: if (status === DocumentView.Ready) goToPage(2)
    }
    \endcode

    All work on the GUI thread is framing, bookkeeping and copying one tile at a time;
    painting is the worker's, texture upload the scene graph's.

    The document itself, its worker and the commands sent to it are the view's
    DocumentSession (session()); the view adds what the screen needs: the document's place in
    the item, its tiles and the gestures.

    \section1 Editing

    A document that is \l editable is edited once \l editing is set. Then a tap places the
    text cursor, which blinks where the kit says; a double tap selects a word, and so does a
    long press, and the selection shows with the cursors at its two ends
    (\l selectionStartRectangle, \l selectionEndRectangle) for the page's handles, which
    move it with moveSelectionStart() and moveSelectionEnd(). On a slide a double tap in a
    text box edits its text. Hardware keys type, as do the input method's (the on-screen
    keyboard's) texts; insertText() and pressKey() do the same from QML. The kit's own
    states follow: \l modified, \l canUndo, \l canRedo, \l bold, \l italic, \l underline.

    \code
    DocumentView {
        id: view
        source: "file:///home/user/Documents/Letter.odt"
        onStatusChanged: if (status === DocumentView.Ready && editable) editing = true
    }
    ToolButton {
        text: "\u21b6"
        enabled: view.editing && view.canUndo
        onClicked: view.undo()
    }
    Label {
        visible: !view.editable
        text: view.readOnlyReason
    }
    // Typed at the cursor: a line, Enter, and the last character taken back.
    function sign() {
        view.insertText("Kind regards,\nAnna")
        view.pressKey(Qt.Key_Backspace)
    }
    \endcode
*/
class DocumentView : public QQuickItem
{
    Q_OBJECT
    /// The document, a file URL (or a local path).
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    /// Load progress from 0 to 1, as the worker reports it.
    Q_PROPERTY(qreal progress READ progress NOTIFY progressChanged)
    /// Why the status is Error, in words for the user (a translated text).
    Q_PROPERTY(QString errorString READ errorString NOTIFY statusChanged)
    /// What went wrong, for a page that offers a way out (such as "Reopen").
    Q_PROPERTY(ErrorKind error READ error NOTIFY statusChanged)
    /// The office's document type: Text, Spreadsheet, Presentation, Drawing or Other.
    Q_PROPERTY(DocumentType documentType READ documentType NOTIFY documentTypeChanged)
    /// Pages of a text document; parts (sheets, slides, pages) of the other types.
    Q_PROPERTY(int pageCount READ pageCount NOTIFY layoutChanged)
    /// The page at the middle of the view, from 1; for part documents the current part + 1.
    Q_PROPERTY(int currentPage READ currentPage NOTIFY currentPageChanged)
    /// Number of parts: 1 for text documents.
    Q_PROPERTY(int partCount READ partCount NOTIFY layoutChanged)
    /// The part shown, from 0; setting it switches the worker's part too.
    Q_PROPERTY(int currentPart READ currentPart WRITE setCurrentPart NOTIFY currentPartChanged)
    /// The names of the parts (sheet names, slide names), in order.
    Q_PROPERTY(QStringList partNames READ partNames NOTIFY layoutChanged)
    /*!
        Magnification from 0.25 to 4. For a spreadsheet 1 shows the document at its own size
        on this screen (its text as large as text of that size in the interface); for the
        other kinds 1 fits the width of the document to the item. The keys and setZoom() keep
        the middle of the view in place, for a spreadsheet its top left corner.
    */
    Q_PROPERTY(qreal zoom READ zoom WRITE setZoom NOTIFY zoomChanged)
    /*!
        The zoom a document opens at: 1, for a spreadsheet whose used cells fit the width at
        its own size the zoom at which they fill it, up to 2.
    */
    Q_PROPERTY(qreal fitZoom READ fitZoom NOTIFY fitZoomChanged)
    Q_PROPERTY(qreal contentX READ contentX WRITE setContentX NOTIFY contentXChanged)
    Q_PROPERTY(qreal contentY READ contentY WRITE setContentY NOTIFY contentYChanged)
    Q_PROPERTY(qreal contentWidth READ contentWidth NOTIFY contentSizeChanged)
    Q_PROPERTY(qreal contentHeight READ contentHeight NOTIFY contentSizeChanged)
    /// True while an export runs.
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
    /// True when every visible tile of the current zoom is painted.
    Q_PROPERTY(bool complete READ isComplete NOTIFY completeChanged)
    /// The worker to start; empty picks the installed one or the build tree's.
    Q_PROPERTY(QString workerProgram READ workerProgram WRITE setWorkerProgram NOTIFY
                       workerProgramChanged)
    /// Process id of the running worker, 0 when none runs.
    Q_PROPERTY(qint64 workerProcessId READ workerProcessId NOTIFY workerProcessIdChanged)
    /*!
        How long a load may go without a word from the worker, in milliseconds, before the
        view gives it up and shows the error NotResponding (default DefaultLoadTimeout).
        Any message counts: progress, log lines, type, geometry. While the document waits
        for its password (passwordRequested()) the view waits as long as the user takes.
    */
    Q_PROPERTY(int loadTimeout READ loadTimeout WRITE setLoadTimeout NOTIFY loadTimeoutChanged)
    /*!
        Bound of the painted-tile cache in bytes (default 64 MiB). The margin around the
        screen shrinks to fit it; when the tiles on screen alone need more, the cache grows
        to hold them.
    */
    Q_PROPERTY(qint64 cacheLimit READ cacheLimit WRITE setCacheLimit NOTIFY cacheLimitChanged)
    /// Bytes of painted tiles held now.
    Q_PROPERTY(qint64 cacheBytes READ cacheBytes NOTIFY tilesChanged)
    /// Tile requests sent and not yet answered or withdrawn.
    Q_PROPERTY(int outstandingTiles READ outstandingTiles NOTIFY tilesChanged)
    /// Rectangles of the last search hit in the item's coordinates.
    Q_PROPERTY(QVariantList highlights READ highlights NOTIFY highlightsChanged)
    /*!
        Whether a document opens where it was left: at the page (or part) and zoom it had
        when a view last closed it, unless its file changed since (see ReadingPositions).
        Off by default.
    */
    Q_PROPERTY(bool rememberPosition READ rememberPosition WRITE setRememberPosition NOTIFY
                       rememberPositionChanged)
    /*!
        Whether the document is a PDF. A PDF is read and painted by Poppler on a thread of
        the view's own, with no worker; it shows as a text document and is not exported.
    */
    Q_PROPERTY(bool pdf READ isPdf NOTIFY documentTypeChanged)
    /// PasswordAttempts, for QML.
    Q_PROPERTY(int passwordAttempts READ passwordAttempts CONSTANT)
    /*!
        Whether the document has changes that are not in its file (the kit's
        ".uno:ModifiedStatus"; a recovered document until it is saved; a document whose last
        save failed). A page asks before it lets such a document go:

        \code
        function leave() {
            if (view.modified)
                unsavedQuestion.open() // Save, Discard, Cancel
            else
                pageStack.pop()
        }
        Connections {
            target: view
            function onSaveFinished(ok, errorString) {
                if (ok)
                    pageStack.pop()
                else
                    showNotice(errorString) // "The folder is full."
            }
        }
        \endcode
    */
    Q_PROPERTY(bool modified READ isModified NOTIFY modifiedChanged)
    /// Whether a save() runs.
    Q_PROPERTY(bool saving READ isSaving NOTIFY savingChanged)
    /*!
        Whether the document's unsaved changes of an earlier run were kept (the worker or the
        application ended before they were saved or discarded): offer recover() and
        discardRecovery().
    */
    Q_PROPERTY(bool recoveryAvailable READ isRecoveryAvailable NOTIFY recoveryAvailableChanged)
    /*!
        Whether the document can be edited: loaded, no lock file of someone else beside it,
        its file and folder writable, a format the office saves, and opened editable by the
        office. False until the office has said so, a moment after the load.
    */
    Q_PROPERTY(bool editable READ isEditable NOTIFY editabilityChanged)
    /*!
        Why the document cannot be edited, in words for the user ("Locked by Anna Berg since
        1 January 2027 09:12"); empty when it can, and while that is not known yet.
    */
    Q_PROPERTY(QString readOnlyReason READ readOnlyReason NOTIFY editabilityChanged)
    /// Whether the reason is someone else's lock file, which editAnyway() removes.
    Q_PROPERTY(bool canEditAnyway READ canEditAnyway NOTIFY editabilityChanged)
    /// Whom the lock file names, for the question before editAnyway(); empty when nobody.
    Q_PROPERTY(QString lockHolder READ lockHolder NOTIFY editabilityChanged)
    /// Whether taps and keys edit the document; false whenever it is not \l editable.
    Q_PROPERTY(bool editing READ isEditing WRITE setEditing NOTIFY editingChanged)
    /// Whether the kit can undo (.uno:Undo) and redo (.uno:Redo) now.
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY undoStateChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY undoStateChanged)
    /// The format at the cursor, as the kit says (.uno:Bold, .uno:Italic, .uno:Underline).
    Q_PROPERTY(bool bold READ isBold NOTIFY formatChanged)
    Q_PROPERTY(bool italic READ isItalic NOTIFY formatChanged)
    Q_PROPERTY(bool underline READ isUnderline NOTIFY formatChanged)
    /*!
        The text cursor while editing, in the item's coordinates; an empty rectangle when
        there is none to show.
    */
    Q_PROPERTY(QRectF cursorRectangle READ cursorRectangle NOTIFY cursorRectangleChanged)
    /// Whether text is selected while editing.
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    /// The cursors at the start and at the end of the selection, in the item's coordinates.
    Q_PROPERTY(QRectF selectionStartRectangle READ selectionStartRectangle NOTIFY selectionChanged)
    Q_PROPERTY(QRectF selectionEndRectangle READ selectionEndRectangle NOTIFY selectionChanged)

public:
    // The session's values, named here for QML.
    enum Status {
        Null = DocumentSession::Null,
        Loading = DocumentSession::Loading,
        Ready = DocumentSession::Ready,
        Error = DocumentSession::Error
    };
    Q_ENUM(Status)
    enum ErrorKind {
        NoError = DocumentSession::NoError,
        FileMissing = DocumentSession::FileMissing,
        Damaged = DocumentSession::Damaged,
        Protected = DocumentSession::Protected,
        WorkerStopped = DocumentSession::WorkerStopped,
        UnknownError = DocumentSession::UnknownError,
        /// the load said nothing for loadTimeout
        NotResponding = DocumentSession::NotResponding,
        /// the file holds no byte: nothing to show, no worker started
        Empty = DocumentSession::Empty
    };
    Q_ENUM(ErrorKind)
    enum DocumentType {
        Text = DocumentSession::Text,
        Spreadsheet = DocumentSession::Spreadsheet,
        Presentation = DocumentSession::Presentation,
        Drawing = DocumentSession::Drawing,
        Other = DocumentSession::Other
    };
    Q_ENUM(DocumentType)

    static constexpr qreal MinimumZoom = 0.25;
    static constexpr qreal MaximumZoom = 4.0;
    /// A line of a wheel's scrolling, in the item's pixels.
    static constexpr qreal WheelLine = 20;
    /*!
        Two minutes. The kit lays a text out after its last progress report without a word:
        measured 3 to 8 seconds for a text of about 2,000 pages on a desktop processor, so a
        handset ten times slower stays well inside.
    */
    static constexpr int DefaultLoadTimeout = DocumentSession::DefaultLoadTimeout;
    /*!
        How many passwords the user may try for one document. After the last wrong one the
        view answers the kit's next question itself with none, and the load ends in Protected.
    */
    static constexpr int PasswordAttempts = DocumentSession::PasswordAttempts;
    int passwordAttempts() const { return PasswordAttempts; }

    explicit DocumentView(QQuickItem *parent = nullptr);
    ~DocumentView() override;

    /// The document behind the view.
    DocumentSession *session() const { return m_session; }

    QUrl source() const { return m_session->source(); }
    void setSource(const QUrl &source);
    Status status() const { return Status(m_session->status()); }
    qreal progress() const { return m_session->progress(); }
    QString errorString() const { return m_session->errorString(); }
    ErrorKind error() const { return ErrorKind(m_session->error()); }
    DocumentType documentType() const { return DocumentType(m_session->documentType()); }
    int pageCount() const { return m_session->pageCount(); }
    int currentPage() const { return m_currentPage; }
    int partCount() const { return m_session->partCount(); }
    int currentPart() const { return m_session->currentPart(); }
    void setCurrentPart(int part);
    QStringList partNames() const { return m_session->partNames(); }
    qreal zoom() const { return m_zoom; }
    void setZoom(qreal zoom);
    qreal fitZoom() const;
    /// The columns and rows of the sheet shown (see DocumentSession::sheetGeometry()).
    SheetGeometry sheetGeometry() const { return m_session->sheetGeometry(); }
    /*!
        The twips a tile spans at the current zoom: the office paints the document at 256
        device pixels over that many twips (see SheetGeometry::pixelEdge()).
    */
    int tileTwips() const;
    qreal contentX() const { return m_contentX; }
    void setContentX(qreal x);
    qreal contentY() const { return m_contentY; }
    void setContentY(qreal y);
    qreal contentWidth() const;
    qreal contentHeight() const;
    bool isBusy() const { return m_session->isBusy(); }
    bool isEditable() const { return m_session->isEditable(); }
    QString readOnlyReason() const { return m_session->readOnlyReason(); }
    bool canEditAnyway() const { return m_session->canEditAnyway(); }
    QString lockHolder() const { return m_session->lockHolder(); }
    bool isComplete() const { return m_complete; }
    QString workerProgram() const { return m_session->workerProgram(); }
    void setWorkerProgram(const QString &program) { m_session->setWorkerProgram(program); }
    qint64 workerProcessId() const { return m_session->workerProcessId(); }
    int loadTimeout() const { return m_session->loadTimeout(); }
    void setLoadTimeout(int milliseconds) { m_session->setLoadTimeout(milliseconds); }
    qint64 cacheLimit() const { return m_cache.maxBytes(); }
    void setCacheLimit(qint64 bytes);
    qint64 cacheBytes() const { return m_cache.bytes(); }
    int outstandingTiles() const { return m_scheduler.outstanding(); }
    QVariantList highlights() const;
    bool rememberPosition() const { return m_rememberPosition; }
    void setRememberPosition(bool remember);
    bool isPdf() const { return m_session->isPdf(); }
    bool isEditing() const { return m_session->isEditing(); }
    void setEditing(bool editing) { m_session->setEditing(editing); }
    bool canUndo() const { return m_session->canUndo(); }
    bool canRedo() const { return m_session->canRedo(); }
    bool isBold() const { return m_session->isBold(); }
    bool isItalic() const { return m_session->isItalic(); }
    bool isUnderline() const { return m_session->isUnderline(); }
    QRectF cursorRectangle() const;
    bool hasSelection() const { return isEditing() && m_session->hasSelection(); }
    QRectF selectionStartRectangle() const;
    QRectF selectionEndRectangle() const;
    bool isModified() const { return m_session->isModified(); }
    bool isSaving() const { return m_session->isSaving(); }
    bool isRecoveryAvailable() const { return m_session->isRecoveryAvailable(); }

    /*!
        Whether every tile the screen shows now is painted at the current zoom, worked out
        afresh (for measurements; \l complete follows the last plan).
    */
    Q_INVOKABLE bool isScreenPainted() const;
    /// The twips a point of the item shows, for tests and tools.
    Q_INVOKABLE QPointF twipsAt(const QPointF &point) const;
    /// Where a point of the document (twips) lies in the item.
    Q_INVOKABLE QPointF pointAt(const QPointF &twips) const;

    /*!
        The worker started for a document: beside the running program, otherwise the one of
        the build tree.
    */
    static QString defaultWorkerProgram() { return DocumentSession::defaultWorkerProgram(); }

    /// What the input method asks of the text while editing: the cursor, the hints.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
public Q_SLOTS:
    /// Searches \a text from the cursor on (or back); findFinished() tells the outcome.
    void findText(const QString &text, bool backward = false);
    /// Shows page \a page (from 1): scrolls a text document, switches part otherwise.
    void goToPage(int page);
    /// Zooms to \a zoom keeping the document under \a point (item coordinates) in place.
    void zoomAt(qreal zoom, const QPointF &point);
    /*!
        Scrolls as a mouse wheel turned by \a angleDelta (in eighths of a degree, 120 a
        notch) does: QStyleHints::wheelScrollLines() lines of WheelLine pixels a notch.
    */
    void scrollByWheel(const QPoint &angleDelta);
    /*!
        Saves the document as PDF through the worker. \a target is a file, a folder or
        empty (the folder of the document); for a folder the first free name there,
        "Report.pdf", "Report (2).pdf"... exportFinished() reports the result. The worker
        writes into a private folder and the PDF reaches \a target only once complete. An
        export under way when the view lets go of its worker (closed, reopened, destroyed)
        still runs to its end; its worker ends after it.
    */
    void exportPdf(const QString &target = QString());
    /*!
        A tap at \a point (item coordinates). While editing it places the cursor there (on
        a slide it selects the shape there). Otherwise, on a text document, as the kit takes
        a click: a link there to another place in the document scrolls the view to it, a
        link out of it is offered with linkClicked().
    */
    void tap(const QPointF &point);
    /// Copies the text of the whole document to the clipboard; textCopied() follows.
    void copyAll();
    /// Starts the worker again on the same document, after an error.
    void reopen();
    /// Ends the worker and forgets the document; the status becomes Null.
    void close();
    /*!
        Answers passwordRequested() with \a password. The view keeps no copy; a caller that
        holds one clears it.
    */
    void providePassword(const QString &password);
    /// Answers passwordRequested() with no password: the load ends in the error Protected.
    void cancelPassword();
    /*!
        Saves the document over its file in its own format, never with a question; the file
        stays as it was unless the whole new content is in its place. saveFinished() tells
        how it went.
    */
    void save();
    /// Throws the unsaved changes away (and their recovery copy), before the page lets go.
    void discardChanges();
    /*!
        Shows the kept changes (recoveryAvailable) in place of the file: the recovery copy is
        loaded, and the document counts as modified until it is saved over the file or the
        changes are discarded.
    */
    void recover();
    /// Throws the kept changes away; the document stays as its file has it.
    void discardRecovery();
    /*!
        Once the user has agreed, removes the lock file of canEditAnyway() (only while it is
        still the one shown) and opens the document again, editable. Returns false, changing
        nothing, when it cannot.
        \code
        onAccepted: if (!view.editAnyway()) notice.show(qsTrId("mirelle-vw-edit_anyway_failed"))
        \endcode
    */
    Q_INVOKABLE bool editAnyway();

    /*!
        Types \a text at the cursor while editing: any Unicode text, "\n" as Enter. Returns
        false when not editing.
    */
    bool insertText(const QString &text);
    /*!
        Presses the Qt key \a key (Qt.Key_Backspace, Key_Delete, Key_Return, Key_Tab, the
        arrows, Key_Home, Key_End...) with \a modifiers at the cursor while editing. Returns
        false when not editing or the key is none the editor passes on.
    */
    bool pressKey(int key, int modifiers = Qt::NoModifier);
    /// Undoes the last change, while editing.
    void undo();
    /// Does again what undo() took back, while editing.
    void redo();
    /// Switch bold, italic or underline of the selection (or of what is typed next).
    void toggleBold();
    void toggleItalic();
    void toggleUnderline();
    /// Copies the selected text to the clipboard; textCopied() follows.
    void copySelection();
    /// Copies the selected text to the clipboard and deletes it, while editing.
    void cutSelection();
    /// Inserts the clipboard's text at the cursor (or over the selection), while editing.
    void paste();
    /*!
        A double tap at \a point: while editing it selects the word there (on a slide: edits
        the text box there) and returns true; otherwise it does nothing and returns false.
    */
    bool doubleTap(const QPointF &point);
    /// A long press at \a point: while editing it selects the word there, as doubleTap().
    bool longPress(const QPointF &point);
    /// Moves the start (or the end) of the selection to \a point, while editing.
    void moveSelectionStart(const QPointF &point);
    void moveSelectionEnd(const QPointF &point);

Q_SIGNALS:
    void sourceChanged();
    void statusChanged();
    void progressChanged();
    void documentTypeChanged();
    void layoutChanged();
    void currentPageChanged();
    void currentPartChanged();
    void zoomChanged();
    void contentXChanged();
    void contentYChanged();
    void contentSizeChanged();
    void busyChanged();
    void completeChanged();
    void workerProgramChanged();
    void workerProcessIdChanged();
    void loadTimeoutChanged();
    void cacheLimitChanged();
    void tilesChanged();
    void highlightsChanged();
    void rememberPositionChanged();
    /// A painted tile came from the worker.
    void tileReceived();
    void fitZoomChanged();
    /// sheetGeometry() changed.
    void sheetChanged();
    /// A search ended: \a found false means the text is not in the document.
    void findFinished(bool found);
    /// An export ended; \a path is the PDF's path.
    void exportFinished(bool ok, const QString &path);
    /*!
        A worker this view closed has exited: process \a pid with \a exitCode, \a normal
        false when it crashed or was killed. A worker that dies while in use shows as the
        status Error with WorkerStopped instead.
    */
    void workerEnded(qint64 pid, int exitCode, bool normal);
    /*!
        A link to \a url, out of the document, was tapped; the page asks the user before it
        opens it with the system's handler.
    */
    void linkClicked(const QString &url);
    /// The document's text (\a length characters) is on the clipboard.
    void textCopied(int length);
    /*!
        The document opens only with a password: answer with providePassword() or
        cancelPassword(). \a wrongPassword is true when the last one given was refused;
        \a attemptsLeft counts this one (PasswordAttempts at the first question; 0 for a PDF, which
        asks for as long as the user tries). The view
        answers a question for the password to modify itself, with none: the document then
        opens read-only, which is all a viewer needs.
    */
    void passwordRequested(bool wrongPassword, int attemptsLeft);
    void modifiedChanged();
    void savingChanged();
    /// A save() ended: \a ok, or \a errorString says why in words for the user.
    void saveFinished(bool ok, const QString &errorString);
    void recoveryAvailableChanged();
    void editabilityChanged();
    void editingChanged();
    void undoStateChanged();
    void formatChanged();
    void cursorRectangleChanged();
    void selectionChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) override;
    void geometryChanged(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void classBegin() override;
    void componentComplete() override;
    void releaseResources() override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    void connectSession();
    void resetView();
    void onLoaded();
    void recordPosition();
    void restorePosition();
    void onTile(const QImage &image, int pageIndex, const QRect &rect, double zoom);
    void showSearchHit(const QRect &hit);
    void followCursor(const QRect &cursor);
    void onSheetChanged();
    void onPartResized(int part, const QSize &before);
    // Editing.
    void onEditingChanged();
    void keepCursorInView();
    void restartBlink();
    // The item's rectangle of \a twips.
    QRectF itemRect(const QRect &twips) const;
    // The places of the cursor and the selection moved on the screen.
    void editingPlacesMoved();

    // Geometry, all in twips unless named otherwise.
    QList<QRect> pages() const;
    // A sheet's size at the view's zoom, from the kit's \a measured at a grid of
    // \a measuredTileTwips.
    QSize sheetSize(const QSize &measured, int measuredTileTwips) const;
    QRect bounds() const;
    double logicalScale() const;
    double scaleForWidth(qreal itemWidth) const;
    double deviceScale() const;
    // Item pixels a twip at a spreadsheet's own size on this screen.
    double sheetScale() const;
    // Where zoom keys zoom about.
    QPointF zoomAnchor() const;
    qreal offsetX() const;
    qreal offsetY() const;
    QRectF viewportTwips() const;
    // twipsAt() for the item at another size (the one it had).
    QPointF twipsAt(const QPointF &point, const QSizeF &itemSize) const;
    void clampContent();
    void updateCurrentPage();
    void relayout();
    void scheduleTiles();
    void planNow();
    void updateComplete();

    // Made first: the scheduler asks it for tiles.
    DocumentSession *m_session;
    int m_currentPage = 0;
    qreal m_zoom = 1;
    qreal m_contentX = 0;
    qreal m_contentY = 0;
    bool m_complete = false;
    bool m_rememberPosition = false;
    // A sheet opens at its fitZoom() once the kit has said where its used cells end, unless
    // the reader has placed it before.
    bool m_fitPending = false;

    TileCache m_cache;
    TileScheduler m_scheduler;
    QTimer m_planTimer;
    QPointF m_dragOrigin;
    QPointF m_dragContent;
    // Since the last mouse release on the view: a double click counts only after one.
    QElapsedTimer m_lastRelease;
    // Since the last tap sent to the kit: the cursor a link moves is followed for a while.
    QElapsedTimer m_tapped;
    // Since the last key or text sent while editing: the cursor it moves is kept in view.
    QElapsedTimer m_typed;
    // The cursor's blink, and whether it shows in this phase.
    QTimer m_blink;
    bool m_cursorShown = true;
    // A press held still while editing selects a word; its release is no tap then.
    QTimer m_pressHold;
    bool m_pressTaken = false;
    // The input method's text not yet committed, typed into the document meanwhile.
    QString m_preedit;

    // Scene graph state, touched only in updatePaintNode while the GUI thread waits.
    TileNodes m_tileNodes;
};

/// Registers the types of "Nimbra.Office.Viewer" 1.0 with the QML engine.
void registerTypes();

} // namespace Viewer
