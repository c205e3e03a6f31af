#pragma once

#include "keptsegments.h"
#include "loevent.h"
#include "officetemporarynames.h"
#include "rendercommand.h"
#include "slideshowlook.h"
#include "tileblock.h"

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QQueue>
#include <QRect>
#include <QRunnable>
#include <QSet>
#include <QStack>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>
#include <QWaitCondition>

#include <atomic>
#include <memory>

namespace lok {
class Office;
class Document;
} // namespace lok

class QFileInfo;
class QLocalServer;
class QLocalSocket;
class QSharedMemory;
class QThreadPool;
class TileSegment;
class WorkerThread;
struct TileBlock;

/*!
    The office worker: owns the office kit, the loaded document, the client link and the
    render thread. The main thread serves the client and never calls the kit past its start:
    the load and the document's set-up run on a pool thread, painting and office commands on
    the render thread, one after the other.
*/
class OfficeWorker : public QObject
{
    Q_OBJECT
public:
    /// The identity of a render request (rendercommand.h).
    using Task = RenderTask;

    /// Starts the office kit, the local server on \a socketName and the render thread.
    explicit OfficeWorker(const QString &socketName, QObject *parent = nullptr);
    ~OfficeWorker() override;

    /// Loads \a url (a path or a file URL) on the worker's pool; called once by main.
    void loadDocument(char *url);
    /*!
        Makes the worker a spare: it has no document yet and loads the one that the first
        LoadDocument names, as loadDocument() would. main calls it instead of loadDocument().
        A spare that no client has reached ends, as the client's going would end it, once
        its \a parent (the process that started it) is no longer its parent.
    */
    void awaitDocument(qint64 parent);

    /*!
        From now on SIGTERM, SIGINT and SIGHUP end the worker as its client's going does,
        leaving nothing behind; main calls it once the office has started, whose own handlers
        it replaces.
    */
    void leaveOnTerminationSignals();

    /// The office kit's document callback; \a pData is the worker.
    static void globalCallback(int nType, const char *pPayload, void *pData);

    /*!
        The number of consecutive folders \a prefix followed by 0, 1, 2, ... that exist;
        with "/sys/devices/system/cpu/cpu" the number of CPUs, the loader pool's size.
    */
    static int cpuCount(const QString &prefix);

    /*!
        Shows (\a shown true) or hides the editing marks of slides: the prompts and frames of a
        presentation's empty placeholders, and the frame of the text box a find leaves the kit
        editing. Hidden by default, so that slides look as in their slide show, unless
        KELPIE_EDITING_MARKS is "1"; an editing mode shows them. Applies at once to a loaded
        presentation, so call it where the document's kit calls are made: on the render thread
        (as its commands are), or where the document is set up, before it is published.
    */
    void setEditingMarksShown(bool shown);
    bool editingMarksShown() const;

public Q_SLOTS:
    void callbackImpl(int type, const QByteArray &payload);
    void sendDebug(const QString &errorString);

private Q_SLOTS:
    void progressReceived(int progress);
    void documentLoaded(void *pointer, const QVector<LoEvent::Message> &description);
    void fullRendered(RenderCommand cmd);
    void partRendered(RenderCommand cmd);
    void renderedNotVisible(RenderCommand cmd);
    void setProcessingStatus(bool processing);
    void sendMessage(const LoEvent::Message &message);

private:
    friend class WorkerThread;
    // The fuzz target (fuzz/fuzz_worker.cpp) frames its inputs through drainFrames and puts the
    // worker's bookkeeping back between them.
    friend class WorkerFuzzHarness;

    // client link
    void initServer(const QString &socketName);
    void newConnection();
    void newCommand();
    /// Frames and dispatches every complete message \a socket holds; newCommand passes m_socket.
    void drainFrames(QIODevice *socket);
    void sendError(int error);

    // document loading
    /// True when \a document is a zip-based or compound format by name but not by content.
    static bool contradictsItsName(const QFileInfo &document);
    /// A text from the kit as an array (null for a null text); the kit's copy is freed.
    static QByteArray takeKitText(char *text);
    /*!
        On the loader's thread: registers the document callback, prepares \a document for
        rendering and returns what the client is told about it, the document type first.
    */
    QVector<LoEvent::Message> setUpDocument(lok::Document *document);
    /*!
        On the loader's thread: sends the client a PasswordRequest of \a kind and waits for its
        PasswordReply, without a time limit (the user types; a client that goes ends the worker).
        Returns the password's UTF-8 bytes, null for none.
    */
    QByteArray askPassword(int kind);
    /// On the main thread: hands the password of \a reply to a waiting askPassword().
    void passwordReplied(const LoEvent::Message &reply);
    /// Answers a waiting and every later password question with none.
    void closePasswordQuestions();
    static void describePageRectangles(lok::Document *document,
                                       QVector<LoEvent::Message> &description);
    static void describeParts(lok::Document *document, QVector<LoEvent::Message> &description);
    /// Once the document is loaded: the editing marks of a document of \a documentType as
    /// setEditingMarksShown() set them.
    void applyEditingMarks(int documentType);
    /// After a find: ends the text edit the kit leaves in a slide while the marks are hidden.
    void endFindTextEdit(lok::Document *document);
    /*!
        The way out: releases what would outlive the process (segments, the lock file the
        office wrote for us, its temporary folders, the socket's name) and exits with status 0.
    */
    void leaveForGood();
    /// Detaches from every segment still handed out and destroys the kept ones; the disconnect
    /// path calls it before exiting.
    void releaseSharedMemory();
    /// Removes the System V segment and semaphore of the segment still being painted, and
    /// their key files; the painter keeps its mapping until the process ends.
    void removeSegmentInPaint();
    /// The lock file's content, empty when there is none.
    QByteArray readLockFile() const;
    /// After a load: the lock is ours only when the office wrote it naming our user and host.
    void claimLockFile();
    /// Removes the office's lock file of our document if it is still as we claimed it; the
    /// disconnect path calls it before exiting.
    void releaseLockFile();
    /// The kit's temporary folders named by our process id since the worker started.
    QStringList kitTemporaryFolders() const;
    /// Takes the kit's temporary folders made since start-up as ours, once.
    void adoptKitTemporaryFolders();
    /// Removes the kit's temporary folders we adopted; the disconnect path calls it.
    void removeKitTemporaryFolders();

    // command handling
    void runCommand(const LoEvent::Message &message);
    /// A LoadDocument: loads its document when the worker is a spare still waiting for one.
    void loadRequested(const LoEvent::Message &message);
    /// The spare's office has made and dropped its first document; a load asked for meanwhile
    /// starts now.
    void warmedUp();
    void addLoCmd(const LoEvent::Message &cmd);
    void processingLoCmd(const LoEvent::Message &cmd);

    // render scheduling
    void acceptRenderRequest(const LoEvent::Message &message);
    void stopRenderRequest(const LoEvent::Message &message);
    void clearTasks();
    void addRenderCmd(const RenderCommand &cmd, bool high);
    void removeRenderCmd(const Task &task, bool high);
    void clearRenderCmd();
    void processing();
    void finishTask(const RenderCommand &cmd);

    // rendering into shared memory
    QString makeKey();
    void processingRenderCmd(const RenderCommand &cmd);
    /// Paints the union of \a block in one kit call and copies each tile into its segment.
    void processingRenderBlock(const TileBlock &block);
    /// A segment of \a bytes for \a cmd, marked as the one being painted; null when none could
    /// be made, the request then closed without an answer, or when the way out has begun.
    std::unique_ptr<TileSegment> paintingSegment(const RenderCommand &cmd, int bytes);
    /// Hands the painted \a mem with the answer for \a cmd over to the main thread.
    void handOver(const RenderCommand &cmd, std::unique_ptr<TileSegment> mem);
    /// Closes \a cmd on the main thread without an answer.
    void finishUnanswered(const RenderCommand &cmd);
    void removeSharedMem(const QString &key);

    lok::Office *m_office = nullptr;
    std::atomic<lok::Document *> m_document {nullptr};
    QLocalServer *m_server = nullptr;
    QLocalSocket *m_socket = nullptr;
    QQueue<LoEvent::Message> m_sendQueue;
    QThreadPool *m_innnerThreadPool = nullptr;
    QSet<Task> m_pendingTasks;
    QMap<QString, QSharedMemory *> m_sharedMemoryList;
    bool m_processing = false;
    /// Set when the client has gone. The way out still takes in what other threads queued (the
    /// render answers hold segments); a load result among them must not set the document up.
    bool m_leaving = false;
    /// Set once LoadStatus is sent; document callbacks that come before are held until then.
    bool m_documentAnnounced = false;
    QVector<LoEvent::Message> m_heldCallbacks;
    /// Set by awaitDocument() until the first LoadDocument takes it.
    bool m_awaitingDocument = false;
    /// Set while a spare's office makes its first, empty document; m_warmDocument is the
    /// document asked for meanwhile.
    bool m_warmingUp = false;
    /// How long the way out waits for a spare's office to finish its first documents.
    static constexpr int WarmUpGrace = 5000;
    QString m_warmDocument;
    QQueue<QString> m_availableKeyList;
    QQueue<LoEvent::Message> m_queueCommands;
    QStack<RenderCommand> m_lowRenderCommands;
    QQueue<RenderCommand> m_highRenderCommands;
    WorkerThread *m_workerThread = nullptr;
    /// The office's error text of a failed load, as the loader read it.
    QString m_loadError;
    /// The kit asked for the password that opens the document while it loaded.
    bool m_passwordRequested = false;
    /// The password question between the loader and the main thread, guarded by m_passwordLock.
    QMutex m_passwordLock;
    QWaitCondition m_passwordAnswered;
    bool m_passwordAsked = false;
    bool m_passwordGiven = false;
    bool m_passwordClosed = false;
    QString m_password;
    /// The office's lock file beside the document when our load may be the one that makes it;
    /// empty when someone else held the document already or wrote it.
    QString m_ownLockFile;
    /// What the lock file held when we claimed it; empty when it is not ours.
    QByteArray m_ownLockContent;
    /// The kit's temporary folders under our process id before it started, and those it made.
    QStringList m_kitFoldersBefore;
    /// When the worker started, before the kit: no temporary name of its is older.
    const qint64 m_startTicks = OfficeTemporaryNames::clockMilliseconds();
    QStringList m_kitFolders;
    bool m_kitFoldersAdopted = false;
    int m_countKey = 0;
    /// The segment the render thread paints into, until it hands it over or drops it; the way
    /// out takes it along when the painter does not finish in time. Guarded by m_paintingLock.
    QMutex m_paintingLock;
    QSharedMemory *m_painting = nullptr;
    /// Set by the way out once it has looked for the segment in paint: no segment is made after
    /// it. Guarded by m_paintingLock.
    bool m_paintingClosed = false;
    /// Segments of keys given back, for the next request under the same key.
    KeptSegments m_keptSegments {KeptSegments::maxCountFromEnvironment()};
    /// Whether slides show their editing marks (setEditingMarksShown()).
    std::atomic<bool> m_editingMarksShown {SlideShowLook::editingMarksFromEnvironment()};
    /// The loaded document is a presentation, whose placeholders have editing marks.
    std::atomic<bool> m_presentation {false};
    /// The loaded document has slides (a presentation or a drawing), whose text boxes a find edits.
    std::atomic<bool> m_slides {false};
    /// The most tiles along a side of a block painted in one kit call (KELPIE_TILE_BLOCKS).
    const int m_tileBlockSide = tileBlockSideFromEnvironment();
};
