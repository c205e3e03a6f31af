#pragma once

#include "loevent.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>

#include <functional>

class QLocalSocket;

/*!
    \brief A client of the office worker Kelpie: starts or joins a worker, frames its
    messages, sends every command and reads rendered tiles from shared memory.

    Incoming data is cut into LoEvent::Message values as soon as a frame is complete;
    each one is appended to log() and then announced with messageReceived(). Tests can
    therefore wait for "the Nth message of type X" with QTRY_VERIFY(count(X) >= N) or a
    QSignalSpy.

    Shared-memory keys are resolved by Qt relative to the temporary directory, so the
    worker must run with the same TMPDIR as this process; start() warns if the child's
    environment says otherwise.
*/
class KelpieClient : public QObject
{
    Q_OBJECT
public:
    /// How long start() and connectToWorker() wait for a listening worker by default.
    static constexpr int DefaultConnectTimeout = 60000;

    explicit KelpieClient(QObject *parent = nullptr);
    /// Closes the link (the worker then ends) and waits briefly for a started worker to exit.
    ~KelpieClient() override;

    /*!
        The environment the worker is started with; defaults to this process's environment.
        Use it for HOME, TMPDIR or the variables of a kit stand-in.
    */
    void setProcessEnvironment(const QProcessEnvironment &environment);
    QProcessEnvironment processEnvironment() const;

    /// Whether the worker's standard error is copied to ours (default true).
    void setForwardStandardError(bool forward);
    bool forwardStandardError() const;

    /*!
        Starts \a program with \a document and a socket name made unique for this run,
        then connects to it, retrying until the worker listens or \a timeoutMs has passed.
        Returns false (see errorString()) when the worker cannot be started, exits early
        or never listens.
    */
    bool start(const QString &program, const QString &document,
               int timeoutMs = DefaultConnectTimeout);

    /// Connects to a worker that is already listening on \a socketName (or soon will be).
    bool connectToWorker(const QString &socketName, int timeoutMs = DefaultConnectTimeout);

    /// Closes the link; a worker ends when its client goes away.
    void close();

    bool isConnected() const;
    /// The socket name of the current or last link.
    QString socketName() const;
    /// Why the last start() or connectToWorker() failed.
    QString errorString() const;

    /// The started worker process, or null when the client joined a running worker.
    QProcess *process() const;
    /// Waits until the started worker has exited; true when it has (or none was started).
    bool waitForFinished(int timeoutMs = 30000);
    QProcess::ProcessState processState() const;
    int exitCode() const;
    QProcess::ExitStatus exitStatus() const;

    /// Every message received since the link was made (or clearLog()), oldest first.
    const QVector<LoEvent::Message> &log() const;
    /// The received messages of one type, oldest first.
    QVector<LoEvent::Message> messages(LoEvent::CommandType type) const;
    /// The number of received messages of \a type.
    int count(LoEvent::CommandType type) const;
    /// The \a n th (0-based) received message of \a type; a default message when there is none.
    LoEvent::Message message(LoEvent::CommandType type, int n = 0) const;
    /// Waits until at least \a n messages of \a type have arrived, processing events.
    bool waitForMessages(LoEvent::CommandType type, int n = 1, int timeoutMs = 30000);
    /*!
        Processes events and incoming messages until \a condition holds (true), the link
        is gone or \a timeoutMs has passed (false). Returns false also when this object
        was deleted meanwhile; the caller must then not touch it.
    */
    bool waitFor(const std::function<bool()> &condition, int timeoutMs = 30000);
    void clearLog();

    /// Writes \a message (header and payload) to the worker.
    void sendMessage(const LoEvent::Message &message);
    /// Writes raw bytes, for tests of the worker's framing.
    void sendBytes(const QByteArray &bytes);
    /*!
        Waits until the worker has read everything sent so far (false after \a timeoutMs).
        The worker frames and handles what it reads before it runs anything queued, so a
        test can then let the worker's render thread go on knowing what it has accepted.
    */
    bool waitUntilRead(int timeoutMs = 10000);

    void makePage(const LoEvent::PayloadMakePage &request);
    void makeTile(const LoEvent::PayloadMakeTile &request);
    /// A tile request for \a rect (twips) of \a pageIndex painted at \a canvasSize pixels.
    void makeTile(int pageIndex, const QRect &rect, const QSize &canvasSize, qreal zoom = 1.0,
                  LoEvent::RenderRequestFlags flags = LoEvent::Visible);
    /// A render request record (also what StopRender names) with these fields.
    static LoEvent::PayloadMakePage renderRequest(
            int pageIndex, const QRect &rect, const QSize &canvasSize, qreal zoom = 1.0,
            LoEvent::RenderRequestFlags flags = LoEvent::Visible);
    /*!
        Sends \a request as MakeTile and returns the first NewTile received after it, which is
        its answer when nothing else is pending; a default tile (empty key) after \a timeoutMs.
    */
    LoEvent::PayloadNewTile renderTile(const LoEvent::PayloadMakeTile &request,
                                       int timeoutMs = 30000);
    void clearTasks();
    void stopRender(const LoEvent::PayloadStopRender &request);
    void removeSharedMem(const QString &key);
    void postUnoCommand(const QByteArray &command, const QByteArray &arguments = QByteArray(),
                        bool notifyWhenFinished = true);
    void postKeyEvent(int type, int charCode, int keyCode);
    void postMouseEvent(const LoEvent::PayloadMouseEvent &event);
    void postSelectEvent(int type, int x, int y);
    void getTextSelection(const QString &mimeType);
    void setPart(int part);
    void saveAs(const QString &path, const QString &format = QString(),
                const QString &filterOptions = QString());
    void getUnoCommandValues(const QByteArray &command);

    /*!
        Copies the pixels of the segment named by \a tile into an image and, when
        \a giveBack is true, returns the key to the worker with RemoveSharedMem.
        The kit paints premultiplied BGRA, which on a little-endian machine is
        QImage::Format_ARGB32_Premultiplied. Returns a null image when the segment
        cannot be attached or is smaller than the canvas.
    */
    QImage attachTile(const LoEvent::PayloadNewTile &tile, bool giveBack = true);

    /// Reads a payload of type T the way the worker wrote it.
    template<typename T>
    static T decode(const LoEvent::Message &message)
    {
        return LoEvent::decode<T>(message);
    }
    static bool decodeBool(const LoEvent::Message &m) { return decode<bool>(m); }
    static int decodeInt(const LoEvent::Message &m) { return decode<int>(m); }
    static QString decodeString(const LoEvent::Message &m) { return decode<QString>(m); }
    static QList<QRect> decodeRects(const LoEvent::Message &m) { return decode<QList<QRect>>(m); }
    static LoEvent::PayloadPageSize decodePageSize(const LoEvent::Message &m)
    {
        return decode<LoEvent::PayloadPageSize>(m);
    }
    static LoEvent::PayloadPageName decodePageName(const LoEvent::Message &m)
    {
        return decode<LoEvent::PayloadPageName>(m);
    }
    static LoEvent::PayloadNewPage decodeNewPage(const LoEvent::Message &m)
    {
        return decode<LoEvent::PayloadNewPage>(m);
    }
    static LoEvent::PayloadNewTile decodeNewTile(const LoEvent::Message &m)
    {
        return decode<LoEvent::PayloadNewTile>(m);
    }
    static LoEvent::PayloadCallbackEvent decodeCallbackEvent(const LoEvent::Message &m)
    {
        return decode<LoEvent::PayloadCallbackEvent>(m);
    }
    static LoEvent::PayloadUnoEvent decodeUnoEvent(const LoEvent::Message &m)
    {
        return decode<LoEvent::PayloadUnoEvent>(m);
    }
    static LoEvent::PayloadSaveAsStatus decodeSaveAsStatus(const LoEvent::Message &m)
    {
        return decode<LoEvent::PayloadSaveAsStatus>(m);
    }

    /// The enumerator name of \a type, or "Type(n)" for values outside the protocol.
    static QString typeName(LoEvent::CommandType type) { return LoEvent::typeName(type); }
    /// One readable line for \a message, e.g. "LoadProgress 37".
    static QString describe(const LoEvent::Message &message) { return LoEvent::describe(message); }

Q_SIGNALS:
    /// Emitted once per complete incoming message, after it was added to log().
    void messageReceived(const LoEvent::Message &message);
    void disconnected();
    /// The started worker has exited.
    void workerFinished(int exitCode, QProcess::ExitStatus exitStatus);

private:
    friend class ClientFuzzHarness;

    void readFrames();
    /// Cuts every complete frame off \a device into the log; readFrames() passes the socket.
    void drainFrames(QIODevice *device);
    void forwardStandardErrorOutput();
    QString uniqueSocketName() const;

    QProcessEnvironment m_environment;
    bool m_forwardStderr = true;
    QProcess *m_process = nullptr;
    QLocalSocket *m_socket = nullptr;
    QString m_socketName;
    QString m_errorString;
    QVector<LoEvent::Message> m_log;
    // Where each type's messages sit in m_log, oldest first: waiting loops ask for counts and
    // the Nth message of a type after every frame, which must not cost a walk of the whole log.
    QHash<quint8, QVector<int>> m_positions;
    int m_readDepth = 0;
};
