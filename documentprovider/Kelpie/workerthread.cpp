#include "officeworker.h"

#include <QMutexLocker>
#include <QtMath>

#include <cmath>

RenderCommand::RenderCommand()
{
    pageIndex = -1;
    rect = QRect();
    canvasSize = QSize();
    zoom = 0;
    renderRequest = LoEvent::Visible;
}

RenderCommand::RenderCommand(const LoEvent::PayloadMakePage &payload, bool renderPart,
                             const QString &key)
    : LoEvent::PayloadMakePage(payload)
    , renderPart(renderPart)
    , keySharedMem(key)
{ }

OfficeWorker::Task::Task(int pageNumber, const QRect &rect, float zoom)
    : pageNumber(pageNumber)
    , rect(rect)
    , zoom(zoom)
{ }

OfficeWorker::Task::Task(const LoEvent::PayloadMakePage &payload)
    : Task(payload.pageIndex, payload.rect, float(payload.zoom))
{ }

bool OfficeWorker::Task::operator==(const Task &other) const
{
    // The client's zoom is single precision; compare it as such also where qreal is double.
    const float a = zoom;
    const float b = other.zoom;
    // The fuzzy test holds for no zoom that is not a number and for no infinity, not even
    // against itself: such a request could never be found again, so it would stay pending and
    // keep the client's processing status up for good.
    const bool same = (std::isnan(a) && std::isnan(b)) || a == b
            || std::fabs(a - b) * 100000.f <= qMin(std::fabs(a), std::fabs(b));
    return pageNumber == other.pageNumber && rect == other.rect && same;
}

uint qHash(const OfficeWorker::Task &task, uint seed)
{
    Q_UNUSED(seed)
    // Only what equality compares exactly: the zoom is compared fuzzily, and no rounding of it
    // can keep two zooms that are one task from landing on either side of a step.
    const qint32 bits[5] = {task.pageNumber, task.rect.left(), task.rect.top(), task.rect.right(),
                            task.rect.bottom()};
    return qHashBits(bits, sizeof(bits), 0);
}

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
