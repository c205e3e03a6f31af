#pragma once

// The render requests as the worker keeps them: the queued request with the key its answer
// will carry, and the identity by which duplicates are dropped and requests withdrawn. Plain
// values, copied between the main thread and the render thread.

#include "loevent.h"

#include <QMetaType>
#include <QRect>
#include <QString>

class QSharedMemory;

/*!
    One render request as it waits for the render thread and travels to the answer.

    The payload fields come from the client's MakePage/MakeTile; keySharedMem is chosen
    when the request is accepted and mem is filled in only on the copy handed to the answer.
*/
struct RenderCommand : public LoEvent::PayloadMakePage
{
    /// An empty command: page -1, null rectangle, invalid canvas, Visible, no key.
    RenderCommand();
    RenderCommand(const LoEvent::PayloadMakePage &payload, bool renderPart, const QString &key);

    /// true for tile answers (NewTile), false for page answers (NewPage).
    bool renderPart = true;
    /// The shared-memory key the answer carries.
    QString keySharedMem;
    /// The painted segment; set on the copy passed to the answer slot only.
    QSharedMemory *mem = nullptr;
    /// A tile request (MakeTile), which may be painted together with its neighbours; page
    /// requests are always painted alone.
    bool joinsBlocks = false;
};
Q_DECLARE_METATYPE(RenderCommand)

/*!
    The identity of a render request: page, rectangle and zoom. Canvas size and flags
    are not part of it, so a request differing only in those is a duplicate.
*/
struct RenderTask
{
    int pageNumber = -1;
    QRect rect;
    float zoom = 0;

    RenderTask() = default;
    RenderTask(int pageNumber, const QRect &rect, float zoom);
    explicit RenderTask(const LoEvent::PayloadMakePage &payload);
    /// Equal page and rectangle, zoom equal in single-precision fuzzy comparison.
    bool operator==(const RenderTask &other) const;
};

/// Page and rectangle only: what RenderTask::operator== compares exactly.
uint qHash(const RenderTask &task, uint seed = 0);

/*!
    right − left + 1 of two edges of a request's rectangle, without QRect::width()'s int
    overflow: the edges come from the client and may lie up to 2^32 apart.
*/
inline qint64 rectSpan(int first, int last)
{
    return qint64(last) - first + 1;
}

/// Byte count of a canvas of 4-byte pixels, or 0 when no segment or buffer can hold it.
int canvasBytes(const QSize &canvas);
