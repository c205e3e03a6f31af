#pragma once

#include "kelpieclient.h"
#include "soakmodel.h"

#include <QElapsedTimer>
#include <QFile>
#include <QQueue>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QVector>

/*!
    Drives one worker with a seeded random mix of render requests, withdrawals, key returns,
    office commands and malformed frames for a given time, then brings it to rest and checks
    what it did: every answer explained by SoakModel, office replies in order, the processing
    status, its memory, and no shared-memory segment or key file left once the client gave
    every key back and went away.
*/
class SoakRunner
{
public:
    struct Options
    {
        QString worker;
        QString document;
        int seconds = 60;
        quint64 seed = 1;
        /// Fail when the anonymous resident memory grows by more than this between the end of
        /// the warm-up and the end; negative: report only.
        double maxRssGrowthMiB = -1;
        bool verbose = false;
        /// End by closing the link while tiles are held and answers owed, then check only
        /// what the worker left behind.
        bool abruptEnd = false;
        /// No office command that changes the document (typing, formatting, saving).
        bool noEdits = false;
        /// Where to write every message sent and received, with its time, one a line; kept.
        QString trace;
        /// Without \a trace: the folder where the trace of a failed run is kept (default:
        /// the working folder); a run that passes leaves none.
        QString traceDir;
    };

    explicit SoakRunner(const Options &options);

    /// Runs the soak and prints the report; 0 when every check passed, 1 when one failed,
    /// 2 when the worker could not be started or the document not loaded.
    int run();

private:
    struct Tile
    {
        SoakModel::Request request;
        bool high = false;
    };
    enum class Reply { TextSelection, SaveAs, UnoValues };
    struct Memory
    {
        qint64 rss = 0;
        qint64 anonymous = 0;
    };
    struct ExpectedReply
    {
        Reply reply;
        QString echo;
        int barrier;
    };

    bool startWorker();
    void readGeometry();
    void onMessage(const LoEvent::Message &message);

    void soak();
    void reportTraffic();
    void checkAnswers();
    void checkLeftovers();
    void reportMemory();
    void step();
    void pump(int ms);
    bool waitUntil(const std::function<bool()> &condition, int timeoutMs);
    void drain();

    // requests
    SoakModel::Request poolRequest();
    SoakModel::Request silentRequest();
    /// Tells the model a request is sent, traces it and keeps it for duplicates and stops.
    void recordMake(const SoakModel::Request &request);
    void sendMake(const SoakModel::Request &request);
    void sendMakeMalformed(const SoakModel::Request &request);
    void sendShortMake();
    void sendStop(const SoakModel::Request &request);
    void sendClear();
    void giveBack(int index);
    void giveBackAll();
    int sendBarrier();

    // office commands and malformed frames
    void sendOfficeCommand();
    void sendJunkFrame();
    void sendNegativeSize();
    void expectReply(Reply reply, const QString &echo);

    static LoEvent::PayloadMakePage toPayload(const SoakModel::Request &request);
    QByteArray randomBytes(int count);
    int bounded(int limit) { return int(m_random.bounded(limit)); }

    // the system's view of the worker
    Memory sampleMemory();
    /// The segments the worker made, or with \a inUseOnly those some process is attached to
    /// (not those it keeps for reuse); -1 when the table cannot be read.
    int workerSegments(bool inUseOnly = false) const;
    QStringList keyFiles() const;
    /// The office's temporary folders ("lu", a process id, a random part, ".tmp").
    QStringList officeFolders() const;

    void showModelFaults();
    /// Sends bytes as they stand (malformed frames among them), traced as \a what.
    void sendRaw(const QString &what, const QByteArray &bytes);
    void trace(const QString &line);
    /// Closes the trace; prints its path when \a failed, removes a passing run's own trace.
    void finishTrace(bool failed);
    void check(bool ok, const QString &name, const QString &detail);
    void fail(const QString &text);

    Options m_options;
    QRandomGenerator m_random;
    KelpieClient m_client;
    SoakModel m_model;
    qint64 m_pid = 0;
    bool m_closing = false;
    bool m_stopGenerating = false;

    int m_documentType = 0;
    int m_parts = 1;
    int m_currentPart = 0;
    QVector<QSize> m_partSizes;
    QVector<SoakModel::Request> m_pool;
    /// Rows of neighbouring tiles, asked for a row at a time as a viewer does: the worker may
    /// paint them together.
    QVector<QVector<SoakModel::Request>> m_rows;
    QVector<SoakModel::Request> m_recent;
    int m_uniqueCounter = 0;
    int m_bogusKeys = 0;
    int m_saves = 0;

    QVector<LoEvent::PayloadNewTile> m_held;
    QQueue<ExpectedReply> m_replies;
    int m_barrierSent = 0;
    int m_barrierReached = 0;
    int m_modelFaultsShown = 0;

    QList<bool> m_statuses;
    int m_statusRepeats = 0;
    int m_tilesRead = 0;
    int m_segmentFailures = 0;
    int m_badCanvasLines = 0;
    int m_callbacks = 0;
    int m_debugLines = 0;
    int m_stray = 0;
    int m_malformed = 0;
    int m_officeCommands = 0;
    int m_stops = 0;
    int m_clears = 0;
    int m_givenBack = 0;

    QStringList m_keyFilesBefore;
    QStringList m_officeFoldersBefore;
    Memory m_memoryStart;
    Memory m_memoryWarm;
    Memory m_memoryPeak;
    Memory m_memoryEnd;
    qint64 m_soakMs = 0;
    QElapsedTimer m_clock;

    QFile m_trace;
    bool m_traceOnFailureOnly = false;
    qint64 m_traceFlushed = 0;
    QStringList m_failures;
    QStringList m_report;
};
