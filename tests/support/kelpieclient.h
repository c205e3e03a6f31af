#pragma once

#include "kelpielink.h"
#include "loevent.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QVector>

#include <functional>

/*!
    \brief The test side's client of the office worker: a KelpieLink with blocking starts,
    a log of every received message, waits on it and raw writes for tests of the framing.

    Every message is appended to log() and then announced with messageReceived() (and the
    link's typed signal). Tests can therefore wait for "the Nth message of type X" with
    waitForMessages(), QTRY_VERIFY(count(X) >= N) or a QSignalSpy.

    Unlike an application's link it leaves every tile to the caller: attachTile() copies the
    pixels and gives the key back, or keeps it when a test needs the segment held.

    Shared-memory keys are resolved by Qt relative to the temporary directory, so the
    worker must run with the same TMPDIR as this process; start() warns if the child's
    environment says otherwise.
*/
class KelpieClient : public KelpieLink
{
    Q_OBJECT
public:
    explicit KelpieClient(QObject *parent = nullptr);
    /*!
        Closes the link (the worker then ends), waits up to 5 s for a started worker to exit
        and removes what it left. A KelpieClient removes that only when it lets go of the
        worker (setReapWhenFinished(false)), so that tests can see what the worker took away
        by itself first.
    */
    ~KelpieClient() override;

    /// Whether the worker's standard error is copied to ours (default true).
    void setForwardStandardError(bool forward);
    bool forwardStandardError() const;

    /*!
        Starts \a program with \a document and a socket name made unique for this run,
        then connects to it, retrying until the worker listens or \a timeoutMs has passed.
        Returns false (see errorString()) when the worker cannot be started, exits early,
        never listens or its socket path would be too long to listen on.
    */
    bool start(const QString &program, const QString &document,
               int timeoutMs = DefaultConnectTimeout);

    /*!
        Copies the document \a source into \a folder, over an earlier copy, starts \a program
        on the copy and waits up to \a loadTimeoutMs for its LoadStatus. A document the office
        already holds opens read-only, so a test opens a copy of its own, whatever another
        test's worker left behind. Returns false, with a warning saying why, on failure.
    */
    bool startOnCopy(const QString &program, const QString &source, const QString &folder,
                     int loadTimeoutMs);

    /*!
        As start(), for a spare worker: \a program gets the socket name alone and loads the
        document that KelpieLink::loadDocument() names later.
    */
    bool startSpare(const QString &program, int timeoutMs = DefaultConnectTimeout);

    /// Connects to a worker that is already listening on \a socketName (or soon will be).
    bool connectToWorker(const QString &socketName, int timeoutMs = DefaultConnectTimeout);

    /// Closes the link once what was sent has left; a worker ends when its client goes away.
    void close();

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

    /*!
        Waits until the kit has reported nothing (no CallbakEvent) for \a quietMs; false after
        \a timeoutMs. The kit takes key and mouse events in its own loop after the worker's
        call has returned, each one it takes reports at least an invalidated area, and a
        SaveAs or a select all runs at once: without the wait they could come before the last
        keys.
    */
    bool waitUntilQuiet(int quietMs = 700, int timeoutMs = 30000);

    /// Writes raw bytes, for tests of the worker's framing.
    void sendBytes(const QByteArray &bytes);
    /*!
        Waits until the worker has read everything sent so far (false after \a timeoutMs).
        The worker frames and handles what it reads before it runs anything queued, so a
        test can then let the worker's render thread go on knowing what it has accepted.
    */
    bool waitUntilRead(int timeoutMs = 10000);

    /*!
        Sends \a request as MakeTile and returns the first NewTile received after it, which is
        its answer when nothing else is pending; a default tile (empty key) after \a timeoutMs.
    */
    LoEvent::PayloadNewTile renderTile(const LoEvent::PayloadMakeTile &request,
                                       int timeoutMs = 30000);

    /*!
        Copies the pixels of the segment named by \a tile into an image (KelpieLink::copyTile)
        and, when \a giveBack is true, returns the key to the worker with RemoveSharedMem.
        Returns a null image, with a warning, when the segment cannot be attached or is
        smaller than the canvas.
    */
    QImage attachTile(const LoEvent::PayloadNewTile &tile, bool giveBack = true);

private:
    friend class ClientFuzzHarness;

    /// Announces every complete frame of \a device as if it had come from the worker.
    void drainFrames(QIODevice *device);
    void record(const LoEvent::Message &message);
    // Runs the event loop until the link is up or has failed.
    bool waitForLink();
    /// Starts a worker through \a launch, given a socket name unique for this run, and links.
    bool startLinked(int timeoutMs, const std::function<void(const QString &)> &launch);
    QString uniqueSocketName() const;

    QVector<LoEvent::Message> m_log;
    // Where each type's messages sit in m_log, oldest first: waiting loops ask for counts and
    // the Nth message of a type after every frame, which must not cost a walk of the whole log.
    QHash<quint8, QVector<int>> m_positions;
};
