#include "rendercommand.h"

#include <QHashFunctions>
#include <QtGlobal>

#include <climits>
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

RenderTask::RenderTask(int pageNumber, const QRect &rect, float zoom)
    : pageNumber(pageNumber)
    , rect(rect)
    , zoom(zoom)
{ }

RenderTask::RenderTask(const LoEvent::PayloadMakePage &payload)
    : RenderTask(payload.pageIndex, payload.rect, float(payload.zoom))
{ }

bool RenderTask::operator==(const RenderTask &other) const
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

uint qHash(const RenderTask &task, uint seed)
{
    Q_UNUSED(seed)
    // Only what equality compares exactly: the zoom is compared fuzzily, and no rounding of it
    // can keep two zooms that are one task from landing on either side of a step.
    const qint32 bits[5] = {task.pageNumber, task.rect.left(), task.rect.top(), task.rect.right(),
                            task.rect.bottom()};
    return qHashBits(bits, sizeof(bits), 0);
}

int canvasBytes(const QSize &canvas)
{
    if (canvas.width() <= 0 || canvas.height() <= 0)
        return 0;
    // Both sides may be near 2^31: their product fits in 64 bits, four times it does not.
    const qint64 pixels = qint64(canvas.width()) * canvas.height();
    return pixels > INT_MAX / 4 ? 0 : int(pixels * 4);
}
