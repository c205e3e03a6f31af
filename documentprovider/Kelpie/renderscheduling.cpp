// Render scheduling: accepting, withdrawing and clearing render requests on the main thread,
// the two priority containers, the render thread's loop, and the processing status the client
// is told about.

#include "officeworker.h"

#include "tileblock.h"
#include "workerthread.h"

#include <QDataStream>
#include <QMutexLocker>

#include <algorithm>
#include <functional>

namespace {

// A short payload leaves the fields it does not reach as they are preset here. The stream
// zeroes what it cannot read, so the presets go back in by where the payload ends.
LoEvent::PayloadMakePage readRenderRequest(const LoEvent::Message &message)
{
    LoEvent::PayloadMakePage payload;
    QDataStream stream(message.payload);
    stream >> payload;

    // Wire offsets: pageIndex 0, rect 4, canvasSize 20, zoom 28, renderRequest 36, end 40.
    const int size = message.payload.size();
    if (size < 20)
        payload.rect = QRect();
    if (size < 28)
        payload.canvasSize = QSize();
    if (size < 40)
        payload.renderRequest = LoEvent::Visible;
    return payload;
}

// A canvas that is not the rectangle's own size means the client zooms: it waits for that one.
bool isHighPriority(const LoEvent::PayloadMakePage &payload)
{
    const QRect &rect = payload.rect;
    return payload.canvasSize.width() != rectSpan(rect.left(), rect.right())
            || payload.canvasSize.height() != rectSpan(rect.top(), rect.bottom());
}

// The key of the request taken out, empty when none matched.
template<typename Container>
QString removeFirstMatch(Container &commands, const OfficeWorker::Task &task)
{
    for (int i = 0; i < commands.size(); ++i) {
        if (OfficeWorker::Task(commands.at(i)) == task) {
            const QString key = commands.at(i).keySharedMem;
            commands.removeAt(i);
            return key;
        }
    }
    return QString();
}

// Takes out of \a queued, whose next request the loop takes from its front (or with
// \a newestFirst its back), the neighbours \a lead is painted with.
template<typename Container>
TileBlock takeBlock(const RenderCommand &lead, Container &queued, bool newestFirst, int side)
{
    const int count = queued.size();
    const auto position = [count, newestFirst](int n) { return newestFirst ? count - 1 - n : n; };
    QVector<const RenderCommand *> inTakeOrder;
    inTakeOrder.reserve(count);
    for (int n = 0; n < count; ++n)
        inTakeOrder.append(&queued.at(position(n)));
    TileBlock block = planTileBlock(lead, inTakeOrder, side);
    QVector<int> positions;
    for (int n : qAsConst(block.taken))
        positions.append(position(n));
    std::sort(positions.begin(), positions.end(), std::greater<int>());
    for (int at : qAsConst(positions))
        queued.removeAt(at);
    return block;
}

} // namespace

void OfficeWorker::acceptRenderRequest(const LoEvent::Message &message)
{
    const LoEvent::PayloadMakePage payload = readRenderRequest(message);
    const Task task(payload);
    if (m_pendingTasks.contains(task))
        return;
    m_pendingTasks.insert(task);
    RenderCommand cmd(payload, true, makeKey());
    cmd.joinsBlocks = message.header.commandType == LoEvent::MakeTile;
    addRenderCmd(cmd, isHighPriority(payload));
    setProcessingStatus(true);
}

void OfficeWorker::stopRenderRequest(const LoEvent::Message &message)
{
    const LoEvent::PayloadMakePage payload = readRenderRequest(message);
    const Task task(payload);
    removeRenderCmd(task, isHighPriority(payload));
    m_pendingTasks.remove(task);
    if (m_pendingTasks.isEmpty())
        setProcessingStatus(false);
}

void OfficeWorker::clearTasks()
{
    clearRenderCmd();
    m_pendingTasks.clear();
    setProcessingStatus(false);
}

void OfficeWorker::addRenderCmd(const RenderCommand &cmd, bool high)
{
    m_workerThread->mutex()->lock();
    if (high)
        m_highRenderCommands.enqueue(cmd);
    else
        m_lowRenderCommands.push(cmd);
    m_workerThread->mutex()->unlock();
    m_workerThread->wake();
}

void OfficeWorker::removeRenderCmd(const Task &task, bool high)
{
    QMutexLocker locker(m_workerThread->mutex());
    const QString key = high ? removeFirstMatch(m_highRenderCommands, task)
                             : removeFirstMatch(m_lowRenderCommands, task);
    // The key of a withdrawn request is not handed out again.
    if (!key.isEmpty())
        m_keptSegments.drop(key);
}

void OfficeWorker::clearRenderCmd()
{
    QMutexLocker locker(m_workerThread->mutex());
    // The keys of the dropped requests are not handed out again.
    for (const RenderCommand &cmd : qAsConst(m_highRenderCommands))
        m_keptSegments.drop(cmd.keySharedMem);
    for (const RenderCommand &cmd : qAsConst(m_lowRenderCommands))
        m_keptSegments.drop(cmd.keySharedMem);
    m_highRenderCommands.clear();
    m_lowRenderCommands.clear();
}

void OfficeWorker::processing()
{
    QMutex *mutex = m_workerThread->mutex();
    while (!m_workerThread->isStoped()) {
        LoEvent::Message officeCommand;
        bool haveOfficeCommand = false;
        TileBlock block;

        mutex->lock();
        if (m_workerThread->isStoped()) {
            mutex->unlock();
            break;
        }
        if (m_queueCommands.isEmpty() && m_highRenderCommands.isEmpty()
            && m_lowRenderCommands.isEmpty())
            m_workerThread->waitCondition()->wait(mutex);
        if (!m_queueCommands.isEmpty()) {
            officeCommand = m_queueCommands.dequeue();
            haveOfficeCommand = true;
        } else if (!m_highRenderCommands.isEmpty()) {
            const RenderCommand lead = m_highRenderCommands.dequeue();
            block = takeBlock(lead, m_highRenderCommands, false, m_tileBlockSide);
        } else if (!m_lowRenderCommands.isEmpty()) {
            const RenderCommand lead = m_lowRenderCommands.pop();
            block = takeBlock(lead, m_lowRenderCommands, true, m_tileBlockSide);
        }
        mutex->unlock();

        if (haveOfficeCommand)
            processingLoCmd(officeCommand);
        else if (!block.isSingle())
            processingRenderBlock(block);
        else if (!block.tiles.isEmpty() && block.tiles.first().pageIndex != -1)
            processingRenderCmd(block.tiles.first());
    }
}

void OfficeWorker::finishTask(const RenderCommand &cmd)
{
    m_pendingTasks.remove(Task(cmd));
    if (m_pendingTasks.isEmpty())
        setProcessingStatus(false);
}

void OfficeWorker::setProcessingStatus(bool processing)
{
    if (processing == m_processing)
        return;
    m_processing = processing;
    sendMessage(LoEvent::Message(LoEvent::ProcessingStatus, processing));
}
