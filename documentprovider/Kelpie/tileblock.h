#pragma once

// Neighbouring tile requests painted together: which queued requests join the one the render
// thread takes, so that the kit paints their union in one call. Plain values and one pure
// function, called under the render containers' lock.

#include "rendercommand.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVector>

/// The most tiles a block holds along either of its sides.
constexpr int TileBlockSide = 4;
/// The most bytes a block's own paint buffer may take: sixteen tiles of 512 × 512 pixels.
constexpr int TileBlockMaxBytes = 16 << 20;

/*!
    Requests painted in one kit call: rectangles of one size, side by side on the grid of the
    first one, of one page, zoom, canvas size and flags. A block of one is painted alone.
*/
struct TileBlock
{
    /// The requests in the order they are answered; the first is the one the loop took.
    QVector<RenderCommand> tiles;
    /// Per request, its column and row in the block, counted from the block's top left.
    QVector<QPoint> cells;
    /// Indexes into the queued requests planTileBlock() was given of tiles[1], tiles[2], ...
    QVector<int> taken;
    /// The union of the rectangles, in twips, and the canvas it is painted at.
    QRect rect;
    QSize canvas;

    bool isSingle() const { return tiles.size() <= 1; }
};

/*!
    The block \a lead is painted in. \a queued holds the other requests of lead's container in
    the order the render loop would take them; those that join come in the block in that order,
    after lead.

    A request joins when lead and it are visible tile requests (not pages) of one page, zoom,
    canvas size and flags, its rectangle has lead's width and height and lies on lead's grid,
    and the block stays a full rectangle of at most TileBlockSide × TileBlockSide tiles whose
    union canvas a buffer can hold (at most TileBlockMaxBytes). Of two requests for one area
    only the first joins. A block lies within the square of side × side tiles, laid over
    lead's grid from its origin, that holds lead. Of the blocks that could be made, the one of
    most tiles is chosen.
    \a side, from 1 to TileBlockSide, narrows the block's sides further; 1 paints lead alone.
*/
TileBlock planTileBlock(const RenderCommand &lead, const QVector<const RenderCommand *> &queued,
                        int side = TileBlockSide);

/*!
    The side the environment variable KELPIE_TILE_BLOCKS sets for a worker's blocks: a number
    from 1 (every tile painted alone) to TileBlockSide; TileBlockSide when unset or not such a
    number.
*/
int tileBlockSideFromEnvironment();
