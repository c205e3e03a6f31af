#pragma once

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

class OfficeWorker;

/*!
    The render thread: runs OfficeWorker::processing until stopped. Its mutex guards the
    worker's office-command queue and both render containers, and nothing else.
*/
class WorkerThread : public QThread
{
    Q_OBJECT
public:
    explicit WorkerThread(QObject *parent);
    /// Stops the loop, wakes it and waits until the thread has ended.
    ~WorkerThread() override;

    QMutex *mutex() { return &m_mutex; }
    QWaitCondition *waitCondition() { return &m_condition; }
    /// Wakes one waiter; call after unlocking.
    void wake();
    /// Asks the loop to end once its current item is done and wakes it; does not wait.
    void requestStop();
    bool isStoped() const { return m_stoped.load(); }

protected:
    void run() override;

private:
    QMutex m_mutex;
    QWaitCondition m_condition;
    OfficeWorker *m_officeWroker = nullptr;
    std::atomic<bool> m_stoped {false};
};
