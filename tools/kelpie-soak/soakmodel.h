#pragma once

#include "loevent.h"

#include <QHash>
#include <QQueue>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

/*!
    What the worker may legally do with the render requests one client sent, followed as the
    client sees it.

    The worker's main thread interleaves the client's messages with the answers coming back
    from its render thread, and the client cannot see where an answer fell among the messages
    it sent: a request for an area whose earlier request is answered just then may be dropped
    as a duplicate or accepted, and a request being painted when its StopRender arrives is
    still answered. Everything else is fixed by the order of the client's own messages, so the
    model keeps one World per reading of those open points. Each World predicts the shared-
    memory key every accepted request gets; an answer whose key, area, canvas and flags fit no
    outstanding request in a World rules that World out, and when none is left the worker did
    something no interleaving allows (an answer twice, an answer nobody asked for, a key out of
    turn).

    Two points settle what a StopRender or ClearTasks left open. An office command with a reply
    (a barrier) runs only after the render thread finished whatever it was painting, so once
    its reply is in, a request stopped before it was sent was either answered before the reply
    or never taken. And once the worker is idle, every request nobody withdrew must have been
    answered.

    The model does not send anything; the soak tells it what it sent and what came back.
*/
class SoakModel
{
public:
    /// The identity the worker de-duplicates by: page, rectangle and zoom (in hundredths).
    struct Task
    {
        int page = 0;
        QRect rect;
        qint64 zoomHundredths = 0;

        bool operator==(const Task &other) const
        {
            return page == other.page && rect == other.rect
                    && zoomHundredths == other.zoomHundredths;
        }
    };

    /// A render request as the worker reads it (after any short payload is taken into account).
    struct Request
    {
        int page = 0;
        QRect rect;
        QSize canvas;
        double zoom = 1.0;
        int flags = LoEvent::Visible;

        Task task() const;
        /// Canvas not of the rectangle's own size: the worker serves it first.
        bool high() const;
        /// Painted into a segment and answered with NewTile.
        bool answerable() const;
        /// Page -1: accepted but never painted, pending until stopped or cleared.
        bool parked() const;
    };

    /// How the request of one MakeTile/MakePage ended, in the World that explains the run.
    enum class Fate {
        Dropped, ///< a duplicate of a pending request
        Queued, ///< accepted, its answer still owed
        Answered,
        Withdrawn, ///< stopped or cleared before the render thread took it
        Silent, ///< accepted, painted or not, but never answered by design (no Visible, no canvas)
        Parked, ///< page -1, still pending
        Released, ///< page -1, stopped or cleared
        Failed, ///< the worker could not make its segment
    };

    struct Counts
    {
        int sent = 0;
        int accepted = 0;
        int dropped = 0;
        int answered = 0;
        int answeredAfterStop = 0;
        int withdrawn = 0;
        int silent = 0;
        int parked = 0;
        int failed = 0;
        int queued = 0;
    };

    SoakModel();

    /*!
        Keys are predicted as the worker of process \a pid draws them; without a process (the
        model's own tests) they are "LOK_1", "LOK_2", ...
    */
    void setWorkerPid(qint64 pid) { m_workerPid = pid; }

    /// Returns the request's number. Call in the order the messages are written.
    int makeSent(const Request &request);
    void stopSent(const Request &request);
    void clearSent();
    void keyGivenBack(const QString &key);
    /// An office command with a reply was sent; returns its number (from 1).
    int barrierSent();
    /// The reply to barrier \a number arrived (replies come in order).
    void barrierReached(int number);

    /// A NewTile arrived. False (see faults()) when no reading of the run explains it.
    bool answerReceived(const LoEvent::PayloadNewTile &tile);
    /// The worker said it could not make the segment under \a key.
    void segmentFailed(const QString &key);
    /*!
        The worker is idle: every request it still owes an answer for is lost. False when no
        reading of the run is left.
    */
    bool settle();

    /// Whether a request for \a task now would be accepted or dropped for certain, or is one
    /// of the legal duplicate races the model follows (at most a few open at once).
    bool mayMake(const Task &task) const;
    /// The tasks of page -1 requests still pending (in the first World).
    QVector<Request> parkedRequests() const;
    /// Answers the worker owes in the first World.
    int owed() const;
    /// The key the last request got in the first reading (empty: dropped), for traces.
    QString lastKey() const { return m_worlds.isEmpty() ? QString() : m_worlds.first().lastKey; }
    /// Number of readings still open.
    int worlds() const { return m_worlds.size(); }
    /// Counts in every World still open: the first one, then the ranges over all of them.
    QVector<Counts> counts() const;
    QStringList faults() const { return m_faults; }
    /// A fault was found; the model judges nothing after it.
    bool broken() const { return m_broken; }

private:
    struct Instance
    {
        QString key;
        Fate fate = Fate::Dropped;
        /// A StopRender or ClearTasks may have taken it out of its queue before the render
        /// thread took it: settled by the reply to this barrier.
        int stoppedBefore = 0;
        /// Its answer reached the worker's main thread before a later duplicate was accepted;
        /// the answer must then be in before the reply to this barrier.
        int answeredBefore = 0;
    };
    struct World
    {
        QSet<Task> pending;
        QQueue<QString> freeKeys;
        int counter = 0;
        /// Requests still owed (Queued) or parked, by number; the others are only counted.
        QHash<int, Instance> open;
        Counts counts;
        /// How the last request that had each key ended, to name a fault.
        QHash<QString, QPair<int, Fate>> lastByKey;
        /// The key the last request got; empty when it was dropped.
        QString lastKey;

        QString makeKey(qint64 workerPid);
        QVector<int> liveOf(const Task &task, const QVector<Request> &requests) const;
        void close(int id, Fate fate);
        QString signature(const QVector<Request> &requests) const;
    };

    void setWorlds(const QVector<World> &worlds);

    void fault(const QString &text);
    QString describe(const LoEvent::PayloadNewTile &tile) const;

public:
    /// One line for \a request, as in fault texts and traces.
    static QString describe(const Request &request);

    QVector<Request> m_requests;
    QVector<World> m_worlds;
    QSet<QString> m_held;
    /// Tasks whose requests end unseen (never answered by design, or a failed segment): the
    /// moment they leave the pending set cannot be told, so they are not requested again.
    QSet<Task> m_silentTasks;
    QStringList m_faults;
    int m_barriers = 0;
    int m_barriersReached = 0;
    bool m_broken = false;
    qint64 m_workerPid = 0;
};

uint qHash(const SoakModel::Task &task, uint seed = 0);
