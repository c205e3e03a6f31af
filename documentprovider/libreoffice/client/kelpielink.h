#pragma once

#include "loevent.h"
#include "workerreaper.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

class QLocalSocket;
class QTimer;

/*!
    \brief An application's link to the office worker Kelpie: starts or joins a worker, sends
    its commands and announces what it answers, without ever blocking the caller's thread.

    Everything is asynchronous. start() returns at once and ends in connected() or failed();
    every message the worker sends is announced with messageReceived() and then with the
    typed signal of its type (loadProgress(), newTile(), ...). Commands are written to the
    socket as they are called; the event loop sends them. The link lives on the thread that
    created it and is used from that thread only.

    Rendered areas arrive as NewTile (or NewPage) naming a System V shared-memory segment.
    The link copies its pixels into a QImage of its own (Format_ARGB32_Premultiplied, the
    kit's premultiplied BGRA on a little-endian machine), gives the key back to the worker
    with RemoveSharedMem at once and then emits newTile() with the image. When the segment
    cannot be read the key is given back all the same and the image is null.

    Shared-memory keys and the socket name resolve in the temporary folder, so the worker must
    run with the same TMPDIR as this process.

    \code
    auto *link = new KelpieLink(this);
    connect(link, &KelpieLink::failed, this, [](const QString &why) { qWarning() << why; });
    connect(link, &KelpieLink::loadStatus, this, [link](bool loaded) {
        if (loaded) // the top of page 0, 3840 twips square, onto 256 x 256 pixels
            link->makeTile(0, QRect(0, 0, 3840, 3840), QSize(256, 256));
    });
    connect(link, &KelpieLink::newTile, this,
            [this](const LoEvent::PayloadNewTile &tile, const QImage &image) {
                // The key went back to the worker already; the image is ours.
                if (!image.isNull())
                    showTile(tile.pageIndex, tile.rect, image);
            });
    link->start(QStringLiteral("/usr/bin/Kelpie"), QStringLiteral("/home/me/report.odt"));
    \endcode
*/
class KelpieLink : public QObject
{
    Q_OBJECT
public:
    /// How long start() and connectToWorker() try to reach a listening worker by default.
    static constexpr int DefaultConnectTimeout = 60000;
    /*!
        How long a started worker may take to end by itself once its link is closed or gone,
        in milliseconds, before it is killed. A worker on its way out waits up to 2 s for its
        render thread to finish a paint, and a loaded machine stretches that.
    */
    static constexpr int ExitGrace = 5000;

    explicit KelpieLink(QObject *parent = nullptr);
    /*!
        Closes the link without waiting for a started worker: it ends when its link goes
        away, is killed when it has not within ExitGrace milliseconds of the close, and what
        it leaves is removed then (see WorkerReaper). workerFinished() is not emitted.
    */
    ~KelpieLink() override;

    /// The environment a started worker gets; this process's environment by default.
    void setProcessEnvironment(const QProcessEnvironment &environment);
    QProcessEnvironment processEnvironment() const;

    /// How long start() and connectToWorker() try to connect before they fail (milliseconds).
    void setConnectTimeout(int milliseconds);
    int connectTimeout() const;

    /*!
        Whether the link removes what a started worker left (its shared-memory segments that
        nobody is attached to, key files, socket file and the office's temporary folders; see
        WorkerRemains) as soon as the worker has ended, for any reason (the default), or only
        when it lets go of the process: at the next start() or its destruction. The latter is
        for tests that look first at what the worker took away by itself.
    */
    void setReapWhenFinished(bool reap);
    bool reapWhenFinished() const;

    /// Whether a started worker's standard output and error go to ours (the default) or nowhere.
    void setForwardWorkerOutput(bool forward);
    bool forwardWorkerOutput() const;

    /*!
        Whether the link copies each tile and gives its key back itself (the default). When
        off, newTile() and newPage() carry a null image and the keys stay with the caller, who
        reads them with copyTile() and gives them back with removeSharedMem().
    */
    void setCopyTiles(bool copy);
    bool copyTiles() const;

    /*!
        Starts \a program with \a document and a socket name of its own ("kelpie-<pid>-<n>")
        and connects once the worker listens, retrying without blocking. Ends in connected(),
        or in failed() when the program cannot be started, exits before it listens or does not
        listen within connectTimeout(); a worker that is still running then is killed. Any
        earlier link and worker are closed first. Both signals come from the event loop, never
        from inside this call.
    */
    void start(const QString &program, const QString &document);
    /// As start(), with the socket name \a socketName instead of one of the link's own.
    void start(const QString &program, const QString &document, const QString &socketName);
    /*!
        Starts \a program as a spare worker: with the socket name alone, so that it starts
        the office kit and then waits for the document that loadDocument() names. Connects
        as start() does; the worker announces officeReady() once its kit is up.
    */
    void startSpare(const QString &program);
    /// As startSpare(), with the socket name \a socketName instead of one of the link's own.
    void startSpare(const QString &program, const QString &socketName);
    /*!
        Hands a spare worker \a document (a path or file URL) to load (LoadDocument); from
        there on it answers as a worker started with that document would. A worker that has a
        document already refuses it with a debugMessage().
    */
    void loadDocument(const QString &document);
    /*!
        Joins a worker that listens (or soon will) on \a socketName, retrying without blocking
        until connectTimeout(); ends in connected() or failed().
    */
    void connectToWorker(const QString &socketName);
    /*!
        Closes the link without waiting: what was sent goes out first, then the socket closes
        and a worker ends; a started worker that has not ended ExitGrace milliseconds later is
        killed. A started worker the link has not reached yet is killed at once, since
        without a client it would not end. disconnected() is not emitted for a link closed
        here; a started worker's end still comes as workerFinished().
    */
    void close();

    /// Whether the link to a worker is up.
    bool isConnected() const;
    /// The socket name of the current or last link.
    QString socketName() const;
    /// Why the last start() or connectToWorker() failed.
    QString errorString() const;
    /// The process id of the started worker, 0 when there is none.
    qint64 workerProcessId() const;
    /// The started worker process, or null when the link joined a running worker.
    QProcess *process() const;
    /// The link's socket while it is connected (or connecting), else null.
    QLocalSocket *socket() const;

    /*!
        Copies the pixels of the segment \a key, painted at \a canvasSize, into a new image of
        Format_ARGB32_Premultiplied. Returns a null image (and says why in \a errorString) when
        the segment cannot be attached, is smaller than the canvas or the canvas is empty.
        Gives nothing back to the worker.
    */
    static QImage copyTile(const QString &key, const QSize &canvasSize,
                           QString *errorString = nullptr);

    /*!
        Writes \a message (header and payload) to the worker and hands it to the system at
        once, without waiting; dropped while not connected.
    */
    void sendMessage(const LoEvent::Message &message);

    /// Asks for a whole page (MakePage).
    void makePage(const LoEvent::PayloadMakePage &request);
    /// Asks for an area of a page (MakeTile).
    void makeTile(const LoEvent::PayloadMakeTile &request);
    /// Asks for \a rect (twips) of \a pageIndex painted onto \a canvasSize pixels (MakeTile).
    void makeTile(int pageIndex, const QRect &rect, const QSize &canvasSize, qreal zoom = 1.0,
                  LoEvent::RenderRequestFlags flags = LoEvent::Visible);
    /// A render request record with these fields, as MakePage, MakeTile and StopRender take.
    static LoEvent::PayloadMakePage renderRequest(
            int pageIndex, const QRect &rect, const QSize &canvasSize, qreal zoom = 1.0,
            LoEvent::RenderRequestFlags flags = LoEvent::Visible);
    /// Withdraws one pending render request equal to \a request (StopRender).
    void stopRender(const LoEvent::PayloadStopRender &request);
    /// Drops every pending render request (ClearTasks).
    void clearTasks();
    /// Gives the segment \a key back to the worker (RemoveSharedMem).
    void removeSharedMem(const QString &key);
    /// Runs a UNO command with JSON \a arguments (PostUnoCommand).
    void postUnoCommand(const QByteArray &command, const QByteArray &arguments = QByteArray(),
                        bool notifyWhenFinished = true);
    /// A key press or release (PostKeyEvent).
    void postKeyEvent(int type, int charCode, int keyCode);
    /// A mouse event (PostMouseEvent).
    void postMouseEvent(const LoEvent::PayloadMouseEvent &event);
    /// Moves a text selection handle (PostSelectEvent).
    void postSelectEvent(int type, int x, int y);
    /// Asks for the selected text as \a mimeType; answered by textSelection().
    void getTextSelection(const QString &mimeType);
    /// Switches to part \a part (SetPart).
    void setPart(int part);
    /// Stores the document as \a path; answered by saveAsStatus().
    void saveAs(const QString &path, const QString &format = QString(),
                const QString &filterOptions = QString());
    /// Asks for the values of a UNO command; answered by unoCommandValues().
    void getUnoCommandValues(const QByteArray &command);
    /*!
        Inserts \a text at the cursor or over the selection, as a paste of plain text does
        (Paste). No answer; a worker that refuses it, or a kit that says it could not paste,
        says so with a debugMessage(). A read-only document takes nothing, without a word.
    */
    void paste(const QString &text);
    /*!
        Pastes \a data of \a mimeType (Paste). The worker takes only
        "text/plain;charset=utf-8" and refuses every other type with a debugMessage().
    */
    void paste(const QString &mimeType, const QByteArray &data);
    /*!
        Answers passwordRequested() with \a password (PasswordReply). The link keeps no copy:
        the bytes it encoded are overwritten once they are written to the socket.
    */
    void sendPassword(const QString &password);
    /// Answers passwordRequested() with no password: the kit gives up asking (PasswordReply).
    void cancelPassword();

Q_SIGNALS:
    /// The link is up; commands can be sent.
    void connected();
    /// start() or connectToWorker() gave up; see errorString().
    void failed(const QString &errorString);
    /// The worker closed the link (it has ended or is ending).
    void disconnected();
    /// The started worker has exited.
    void workerFinished(int exitCode, QProcess::ExitStatus exitStatus);

    /// Every message the worker sends, before the typed signal of its type.
    void messageReceived(const LoEvent::Message &message);

    void officeReady();
    void loadStatus(bool loaded);
    void processingStatus(bool processing);
    void loadProgress(int percent);
    /// The kit's document type, LOK_DOCTYPE_TEXT to LOK_DOCTYPE_OTHER.
    void documentType(int type);
    /// Page rectangles of a text document, in twips.
    void pageRectangles(const QList<QRect> &rectangles);
    void pageCount(int count);
    void pageSize(const LoEvent::PayloadPageSize &size);
    void pageName(const LoEvent::PayloadPageName &name);
    /// A BaseDocumentProvider::ErrorType code.
    void error(int code);
    /// A whole page; \a image is null when it could not be read or copyTiles() is off.
    void newPage(const LoEvent::PayloadNewPage &page, const QImage &image);
    /// An area of a page; \a image is null when it could not be read or copyTiles() is off.
    void newTile(const LoEvent::PayloadNewTile &tile, const QImage &image);
    /// A log text of the worker.
    void debugMessage(const QString &text);
    /// A document callback of the kit: a LibreOfficeKitCallbackType value and its payload.
    void callbackEvent(int type, const QByteArray &payload);
    void unoCommandValues(const LoEvent::PayloadUnoEvent &values);
    void textSelection(const QString &text);
    void saveAsStatus(const LoEvent::PayloadSaveAsStatus &status);
    /*!
        The kit waits in its load for a password of \a kind (a LoEvent::PasswordKind); answer
        with sendPassword() or cancelPassword(). After a wrong password it asks again.
    */
    void passwordRequested(int kind);

protected:
    /*!
        Reads and announces every complete message that has arrived on the socket; the link
        calls it on each readyRead. For subclasses that wait on the socket themselves, where
        a readyRead inside a readyRead is not emitted.
    */
    void readFrames();
    /// Announces \a message: messageReceived(), then the typed signal of its type.
    void dispatch(const LoEvent::Message &message);
    /// Sets what errorString() says, for a subclass that refuses an attempt itself.
    void setErrorString(const QString &errorString);

private:
    /// Starts \a program with \a arguments, then connects to \a name.
    void startProcess(const QString &program, const QStringList &arguments, const QString &name);
    static QString nextSocketName();
    void tryConnect();
    void socketConnected();
    void socketFailed();
    void processFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void processFailedToStart();
    void fail(const QString &reason);
    void beginConnecting(const QString &socketName);
    void endConnecting();
    bool isConnecting() const;
    void releaseProcess();
    void reapWorker();

    QProcessEnvironment m_environment;
    int m_connectTimeout = DefaultConnectTimeout;
    bool m_copyTiles = true;
    bool m_forwardOutput = true;
    QProcess *m_process = nullptr;
    QLocalSocket *m_socket = nullptr;
    QTimer *m_retry = nullptr;
    // Kills a started worker that has not ended within ExitGrace of the close.
    QTimer *m_exitTimer = nullptr;
    QDeadlineTimer m_exitDeadline {QDeadlineTimer::Forever};
    bool m_reapWhenFinished = true;
    // The started worker as the reap needs it; its process id stays after the process ended.
    WorkerReaper::Worker m_worker;
    QElapsedTimer m_connectClock;
    // Counts start() and connectToWorker() calls, so that a failure queued for an attempt
    // that was replaced meanwhile is dropped.
    int m_attempt = 0;
    QString m_socketName;
    QString m_errorString;
};

Q_DECLARE_METATYPE(LoEvent::PayloadPageSize)
Q_DECLARE_METATYPE(LoEvent::PayloadPageName)
Q_DECLARE_METATYPE(LoEvent::PayloadNewPage)
Q_DECLARE_METATYPE(LoEvent::PayloadNewTile)
Q_DECLARE_METATYPE(LoEvent::PayloadUnoEvent)
Q_DECLARE_METATYPE(LoEvent::PayloadSaveAsStatus)
