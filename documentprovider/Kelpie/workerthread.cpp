#include "workerthread.h"

#include "officeworker.h"

#include <QMutexLocker>

WorkerThread::WorkerThread(QObject *parent)
    : QThread(parent)
    , m_officeWroker(qobject_cast<OfficeWorker *>(parent))
{
    setObjectName(QStringLiteral("WorkerThread"));
}

WorkerThread::~WorkerThread()
{
    requestStop();
    wait();
}

void WorkerThread::wake()
{
    m_condition.wakeOne();
}

void WorkerThread::requestStop()
{
    // Under the mutex, so the loop cannot test the flag and then miss the wake-up.
    QMutexLocker locker(&m_mutex);
    m_stoped = true;
    m_condition.wakeOne();
}

void WorkerThread::run()
{
    if (m_officeWroker)
        m_officeWroker->processing();
}
