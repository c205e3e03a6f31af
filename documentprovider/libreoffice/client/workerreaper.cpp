/*
 * Sees a worker process to its end, then clears what it left, on one of three paths that finish in
 * reap(): at once when it has already stopped, in processEnded() while the event loop runs, or in
 * the destructor, which blocks. The timer only kills; the finished signal that follows leads to
 * the clearing.
 */
#include "workerreaper.h"

#include "workerremains.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <climits>

namespace {

// How long a killed worker may take to be gone: the kernel's part only.
constexpr int KilledWait = 2000;

} // namespace

void WorkerReaper::adopt(QProcess *process, const Worker &worker, QDeadlineTimer deadline)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (process->state() == QProcess::NotRunning) {
        reap(worker);
        process->deleteLater();
        return;
    }
    if (!application || application->thread() != QThread::currentThread()) {
        // Nothing outlives the caller here but the process: see it to its end now.
        WorkerReaper last(process, worker, deadline);
        // The destructor of last runs on this return and does the waiting.
        return;
    }
    new WorkerReaper(process, worker, deadline);
}

WorkerReaper::WorkerReaper(QProcess *process, const Worker &worker, QDeadlineTimer deadline)
    : QObject(QCoreApplication::instance()
                              && QCoreApplication::instance()->thread() == QThread::currentThread()
                      ? QCoreApplication::instance()
                      : nullptr)
    , m_process(process)
    , m_worker(worker)
    , m_deadline(deadline)
    , m_kill(new QTimer(this))
{
    // Cuts the former owner's slots; done after the connect below, it would cut that one too.
    process->disconnect();
    process->setParent(this);
    connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            &WorkerReaper::processEnded);
    m_kill->setSingleShot(true);
    connect(m_kill, &QTimer::timeout, process, &QProcess::kill);
    // An expired deadline gives 0, so the kill comes once the event loop runs.
    m_kill->start(int(qBound<qint64>(0, deadline.remainingTime(), INT_MAX)));
}

WorkerReaper::~WorkerReaper()
{
    if (!m_process)
        return;
    // The end of the application: what is left of the deadline, then the kill.
    m_process->disconnect(this);
    // With 3000 ms left this blocks for up to 3000 ms, then up to KilledWait more after the kill.
    if (m_process->state() != QProcess::NotRunning
        && !m_process->waitForFinished(
                int(qBound<qint64>(0, m_deadline.remainingTime(), INT_MAX)))) {
        m_process->kill();
        m_process->waitForFinished(KilledWait);
    }
    reap(m_worker);
}

void WorkerReaper::processEnded()
{
    m_kill->stop();
    reap(m_worker);
    m_process->deleteLater();
    // Tells the destructor that the worker is already reaped.
    m_process = nullptr;
    deleteLater();
}

void WorkerReaper::reap(const Worker &worker)
{
    WorkerRemains::remove(worker.processId, worker.tempPath, worker.socketName, worker.startedAt,
                          worker.startedAtClock);
}
