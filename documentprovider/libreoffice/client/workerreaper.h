#pragma once

#include "officetemporarynames.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>

class QProcess;
class QTimer;

/*!
    \brief Sees a started worker to its end after its link has gone: lets it end by itself
    until a deadline, kills it then, and removes what it left (WorkerRemains::remove()).

    A link that is destroyed or restarted while its worker still runs hands the process over
    with adopt(). The reaper belongs to the application object, so it outlives the link, and
    nothing waits on the caller's thread. When the application object goes first (at exit), a
    worker still running gets what is left of its deadline, is killed and reaped then; without
    an application object that happens in adopt() itself.
*/
class WorkerReaper : public QObject
{
    Q_OBJECT
public:
    /// What the reap needs to know of a worker: its process id and the folders it used.
    struct Worker
    {
        qint64 processId = 0;
        /// The worker's temporary folder, where its key files, socket and office folders lie.
        QString tempPath;
        /// The socket name it listened on, resolved in tempPath.
        QString socketName;
        /// When it started: segments of that pid from before are someone else's.
        QDateTime startedAt;
        /*!
            The same moment by OfficeTemporaryNames::clockMilliseconds(): the office's folders
            of that pid named before it are someone else's.
        */
        qint64 startedAtClock = OfficeTemporaryNames::UnknownStart;
    };

    /*!
        Takes \a process, a started worker described by \a worker: it is killed when it has
        not ended by \a deadline, and reaped when it has ended.
    */
    static void adopt(QProcess *process, const Worker &worker, QDeadlineTimer deadline);

    /// Removes what the ended \a worker left; nothing while its process still runs.
    static void reap(const Worker &worker);

    ~WorkerReaper() override;

private:
    WorkerReaper(QProcess *process, const Worker &worker, QDeadlineTimer deadline);
    void processEnded();

    QProcess *m_process;
    Worker m_worker;
    QDeadlineTimer m_deadline;
    QTimer *m_kill;
};
