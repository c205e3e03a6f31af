// Painting into shared memory: a key per request, the segment the kit paints a request into
// on the render thread, the answer on the main thread, and the segments' return.

#include "officeworker.h"

#include "tileblock.h"
#include "tilesegment.h"
#include "tsanhandoff.h"
#include "workerthread.h"

#include <LibreOfficeKit/LibreOfficeKit.hxx>

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>

#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>

namespace {

// The span as the kit's int parameters take it: the low 32 bits, as int arithmetic gave them.
int kitSpan(int first, int last)
{
    return int(quint32(rectSpan(first, last)));
}

// The office draws a sheet's grid lines one pixel short of the right and bottom edges of what
// it paints, which shows as a gap in every line at every tile's edge. The sheet is painted
// wider and higher by the fewest pixels that span whole twips at the same scale, and the extra
// dropped; with no room for that (at most the canvas again) it is painted as asked.
void paintSheetArea(lok::Document *document, unsigned char *buffer, int part, const QSize &canvas,
                    int left, int top, int width, int height)
{
    const int w = canvas.width();
    const int h = canvas.height();
    const qint64 extraWide = w / std::gcd(qint64(width), qint64(w));
    const qint64 extraHigh = h / std::gcd(qint64(height), qint64(h));
    const qint64 wide = w + extraWide;
    const qint64 high = h + extraHigh;
    const qint64 twipsWide = width + extraWide * width / w;
    const qint64 twipsHigh = height + extraHigh * height / h;
    std::unique_ptr<unsigned char[]> larger;
    if (twipsWide <= INT_MAX && twipsHigh <= INT_MAX && wide * high * 4 <= INT_MAX)
        larger.reset(new (std::nothrow) unsigned char[size_t(wide * high * 4)]());
    if (!larger) {
        document->paintPartTile(buffer, part, w, h, left, top, width, height);
        return;
    }
    document->paintPartTile(larger.get(), part, int(wide), int(high), left, top, int(twipsWide),
                            int(twipsHigh));
    const size_t row = size_t(w) * 4;
    for (int y = 0; y < h; ++y)
        std::memcpy(buffer + y * row, larger.get() + size_t(y) * size_t(wide) * 4, row);
}

// Paints \a canvas pixels of the area at \a left, \a top of \a width × \a height twips as
// the kit paints \a cmd's document type. A spreadsheet is told \a cmd's own zoom first, tile
// canvas over tile area, so that an area of several tiles is painted at their scale.
void paintArea(lok::Document *document, unsigned char *buffer, const RenderCommand &cmd,
               const QSize &canvas, int left, int top, int width, int height)
{
    const int w = canvas.width();
    const int h = canvas.height();
    switch (document->getDocumentType()) {
    case LOK_DOCTYPE_SPREADSHEET:
        document->setClientZoom(cmd.canvasSize.width(), cmd.canvasSize.height(),
                                kitSpan(cmd.rect.left(), cmd.rect.right()),
                                kitSpan(cmd.rect.top(), cmd.rect.bottom()));
        paintSheetArea(document, buffer, cmd.pageIndex, canvas, left, top, width, height);
        break;
    case LOK_DOCTYPE_PRESENTATION:
        document->paintPartTile(buffer, cmd.pageIndex, w, h, left, top, width, height);
        break;
    default:
        document->paintTile(buffer, w, h, left, top, width, height);
        break;
    }
}

// The answered segment stays with the main thread until the client gives its key back.
void keepSegment(QMap<QString, QSharedMemory *> &segments, const RenderCommand &cmd)
{
    QSharedMemory *previous = segments.value(cmd.keySharedMem);
    if (previous != cmd.mem)
        delete previous;
    segments.insert(cmd.keySharedMem, cmd.mem);
}

// The fields a page answer and a tile answer share, echoed from the request.
template<typename Payload>
Payload answerFor(const RenderCommand &cmd)
{
    Payload payload;
    payload.pageIndex = cmd.pageIndex;
    payload.zoom = cmd.zoom;
    payload.sharedMemKey = cmd.keySharedMem;
    payload.renderRequest = cmd.renderRequest;
    return payload;
}

} // namespace

QString OfficeWorker::makeKey()
{
    if (!m_availableKeyList.isEmpty())
        return m_availableKeyList.dequeue();
    // Workers of one user share the temporary folder and with it the key space.
    return TileSegment::workerKey(QCoreApplication::applicationPid(), ++m_countKey);
}

void OfficeWorker::processingRenderCmd(const RenderCommand &cmd)
{
    lok::Document *document = m_document.load();
    const int bytes = canvasBytes(cmd.canvasSize);
    if (!document || bytes == 0) {
        // Never hand the kit a canvas it cannot paint: its painters crash on those.
        if (document)
            qDebug() << "Bad canvas" << cmd.canvasSize << "for" << cmd.keySharedMem;
        finishUnanswered(cmd);
        return;
    }

    const bool visible = (cmd.renderRequest & LoEvent::Visible) == LoEvent::Visible;
    std::unique_ptr<TileSegment> mem;
    std::unique_ptr<unsigned char[]> privateBuffer;
    unsigned char *buffer = nullptr;
    if (visible) {
        mem = paintingSegment(cmd, bytes);
        if (!mem)
            return;
        buffer = mem->pixels();
        // The kit blends its antialiased edges over what the buffer holds and leaves what lies
        // outside the document as it finds it: a kept segment still holds an earlier tile.
        std::memset(buffer, 0, size_t(bytes));
    } else {
        // Up to 2 GiB: a failed allocation is a failed request, not the end of the worker.
        privateBuffer.reset(new (std::nothrow) unsigned char[bytes]());
        buffer = privateBuffer.get();
        if (!buffer) {
            qDebug() << "Not make paint buffer" << cmd.keySharedMem << cmd.canvasSize;
            finishUnanswered(cmd);
            return;
        }
    }

    const QRect &r = cmd.rect;
    paintArea(document, buffer, cmd, cmd.canvasSize, r.left(), r.top(),
              kitSpan(r.left(), r.right()), kitSpan(r.top(), r.bottom()));
    if (!visible) {
        finishUnanswered(cmd);
        return;
    }
    handOver(cmd, std::move(mem));
}

void OfficeWorker::processingRenderBlock(const TileBlock &block)
{
    lok::Document *document = m_document.load();
    const RenderCommand &lead = block.tiles.first();
    // The planner made sure that the union's canvas fits a buffer.
    const int bytes = canvasBytes(block.canvas);
    std::unique_ptr<unsigned char[]> buffer;
    if (document && bytes > 0)
        buffer.reset(new (std::nothrow) unsigned char[bytes]()); // blank, as a new segment
    if (!buffer) {
        // Each on its own still gets its answer, or its own reason for none.
        for (const RenderCommand &cmd : block.tiles)
            processingRenderCmd(cmd);
        return;
    }

    paintArea(document, buffer.get(), lead, block.canvas, block.rect.left(), block.rect.top(),
              block.rect.width(), block.rect.height());

    const int tileWidth = lead.canvasSize.width();
    const int tileHeight = lead.canvasSize.height();
    const size_t tileRow = size_t(tileWidth) * 4;
    const size_t blockRow = size_t(block.canvas.width()) * 4;
    const int tileBytes = canvasBytes(lead.canvasSize);
    for (int i = 0; i < block.tiles.size(); ++i) {
        const RenderCommand &cmd = block.tiles.at(i);
        std::unique_ptr<TileSegment> mem = paintingSegment(cmd, tileBytes);
        if (!mem)
            continue;
        const QPoint cell = block.cells.at(i);
        const unsigned char *from = buffer.get() + size_t(cell.y()) * tileHeight * blockRow
                + size_t(cell.x()) * tileRow;
        unsigned char *to = mem->pixels();
        for (int row = 0; row < tileHeight; ++row, from += blockRow, to += tileRow)
            std::memcpy(to, from, tileRow);
        handOver(cmd, std::move(mem));
    }
}

std::unique_ptr<TileSegment> OfficeWorker::paintingSegment(const RenderCommand &cmd, int bytes)
{
    // Made and marked under the way out's lock: a segment comes into being either before the
    // way out looks, which takes it along, or not at all. A block is painted before any of its
    // segments is made, so the way out may well come while none is in paint.
    QMutexLocker locker(&m_paintingLock);
    if (m_paintingClosed)
        return nullptr;
    // Our keys are ours alone and their files go with their segments, kept ones included,
    // so a key file that is there otherwise belongs to someone else, who may still be using
    // it: it is left alone.
    TileSegment::Report report;
    std::unique_ptr<TileSegment> mem = m_keptSegments.segmentFor(cmd.keySharedMem, bytes, &report);
    m_painting = mem.get();
    locker.unlock();
    if (!mem) {
        qDebug() << "Not make shared memory" << cmd.keySharedMem << cmd.canvasSize
                 << qUtf8Printable(report.cause);
        finishUnanswered(cmd);
        return mem;
    }
    // Segments of others under the keys of our fresh key files: left by processes that died,
    // as a rule, and worth a line to whoever wonders where the machine's segments went.
    if (report.clashes > 0)
        qDebug() << "Shared memory" << cmd.keySharedMem << "made past"
                 << qUtf8Printable(report.cause);
    mem->prefault();
    return mem;
}

void OfficeWorker::handOver(const RenderCommand &cmd, std::unique_ptr<TileSegment> mem)
{
    RenderCommand answer(cmd);
    // Queued before the mark goes, under the way out's lock, so that the way out finds the
    // segment either in paint or among the answers it takes in.
    QMutexLocker locker(&m_paintingLock);
    // From here on the handle belongs to the main thread, which deletes it.
    mem->moveToThread(thread());
    answer.mem = mem.release();
    TsanHandOff::invoke(this, cmd.renderPart ? "partRendered" : "fullRendered",
                        Q_ARG(RenderCommand, answer));
    m_painting = nullptr;
}

void OfficeWorker::finishUnanswered(const RenderCommand &cmd)
{
    // A request that gets no answer must still leave the pending set, on the main thread.
    // What is kept under its key would wait for a give back that may never come.
    m_keptSegments.drop(cmd.keySharedMem);
    TsanHandOff::invoke(this, "renderedNotVisible", Q_ARG(RenderCommand, cmd));
}

void OfficeWorker::partRendered(RenderCommand cmd)
{
    TsanHandOff::delivered();
    keepSegment(m_sharedMemoryList, cmd);
    LoEvent::PayloadNewTile tile = answerFor<LoEvent::PayloadNewTile>(cmd);
    tile.rect = cmd.rect;
    tile.canvasSize = cmd.canvasSize;
    sendMessage(LoEvent::Message(LoEvent::NewTile, tile));
    finishTask(cmd);
}

void OfficeWorker::fullRendered(RenderCommand cmd)
{
    TsanHandOff::delivered();
    keepSegment(m_sharedMemoryList, cmd);
    LoEvent::PayloadNewPage page = answerFor<LoEvent::PayloadNewPage>(cmd);
    page.size = cmd.canvasSize;
    sendMessage(LoEvent::Message(LoEvent::NewPage, page));
    finishTask(cmd);
}

void OfficeWorker::renderedNotVisible(RenderCommand cmd)
{
    TsanHandOff::delivered();
    finishTask(cmd);
}

void OfficeWorker::removeSharedMem(const QString &key)
{
    // Queued for reuse, a key that is not ours or is free already would be handed out under
    // someone else's segment or twice; an empty one would never make a segment at all.
    const int number = TileSegment::workerKeyNumber(key, QCoreApplication::applicationPid());
    if (number == 0 || number > m_countKey || m_availableKeyList.contains(key)) {
        qDebug() << "RemoveSharedMem ignored, not a key handed out:" << key;
        return;
    }
    // Every handle in the list is a tile segment of the render thread's making.
    m_keptSegments.keep(key, std::unique_ptr<TileSegment>(
                                     static_cast<TileSegment *>(m_sharedMemoryList.take(key))));
    m_availableKeyList.enqueue(key);
}

void OfficeWorker::releaseSharedMemory()
{
    // A tile may be in the painter's hands or already on its way here: let the render thread
    // finish its item (a tile takes milliseconds; an office command holds no segment, so we do
    // not wait long for one), then take in the answers it queued before dropping everything.
    m_workerThread->requestStop();
    if (!m_workerThread->wait(2000))
        removeSegmentInPaint();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    qDeleteAll(m_sharedMemoryList);
    m_sharedMemoryList.clear();
    m_keptSegments.clear();
}

void OfficeWorker::removeSegmentInPaint()
{
    // System V segments outlive their process; the painter's mapping stays valid until we
    // exit, which is next. The lock is kept until then, so that the painter cannot hand the
    // segment over or drop it meanwhile, nor make another one (the rest of a block). Our
    // handles take no Qt lock, so no semaphore goes too.
    m_paintingLock.lock();
    m_paintingClosed = true;
    if (!m_painting)
        return;
    TileSegment::removeByKeyFile(m_painting->nativeKey());
}
