#include "tileblock.h"

#include <QPair>

#include <algorithm>
#include <climits>

namespace {

// Cells around the lead that can share a block with it: up to three either way.
constexpr int Reach = TileBlockSide - 1;
constexpr int GridSide = 2 * Reach + 1;

bool mayLead(const RenderCommand &cmd)
{
    const QRect &r = cmd.rect;
    // Requests without Visible need no segment to copy into; a bad canvas or an empty
    // rectangle is refused on its own path, which says why.
    return cmd.joinsBlocks && cmd.renderPart && cmd.pageIndex != -1
            && (cmd.renderRequest & LoEvent::Visible) == LoEvent::Visible
            && canvasBytes(cmd.canvasSize) > 0 && rectSpan(r.left(), r.right()) > 0
            && rectSpan(r.top(), r.bottom()) > 0;
}

// The zoom plays no part in painting; equal in single precision is one zoom to the client.
bool sameZoom(const RenderCommand &a, const RenderCommand &b)
{
    return float(a.zoom) == float(b.zoom);
}

// Where \a cmd lies on lead's grid, in cells from lead; false when it cannot join lead.
bool cellOf(const RenderCommand &lead, const RenderCommand &cmd, QPoint *cell)
{
    if (!cmd.joinsBlocks || !cmd.renderPart || cmd.pageIndex != lead.pageIndex
        || cmd.canvasSize != lead.canvasSize || cmd.renderRequest != lead.renderRequest
        || !sameZoom(lead, cmd))
        return false;
    const qint64 width = rectSpan(lead.rect.left(), lead.rect.right());
    const qint64 height = rectSpan(lead.rect.top(), lead.rect.bottom());
    if (rectSpan(cmd.rect.left(), cmd.rect.right()) != width
        || rectSpan(cmd.rect.top(), cmd.rect.bottom()) != height)
        return false;
    const qint64 dx = qint64(cmd.rect.left()) - lead.rect.left();
    const qint64 dy = qint64(cmd.rect.top()) - lead.rect.top();
    if (dx % width != 0 || dy % height != 0)
        return false;
    const qint64 column = dx / width;
    const qint64 row = dy / height;
    if (column < -Reach || column > Reach || row < -Reach || row > Reach)
        return false;
    *cell = QPoint(int(column), int(row));
    return true;
}

// A side of the union from \a first cells before lead's edge to \a last cells after it, or
// false when it leaves int's range; the kit takes int edges and spans.
bool unionSide(int edge, qint64 span, int first, int last, int *start, int *length)
{
    const qint64 from = edge + first * span;
    const qint64 count = qint64(last - first + 1) * span;
    if (from < INT_MIN || from + count - 1 > INT_MAX || count > INT_MAX)
        return false;
    *start = int(from);
    *length = int(count);
    return true;
}

// The first cell, counted from the lead, of the square of \a side cells along one axis that
// holds the lead at \a edge on a grid of \a span.
int squareStart(int edge, qint64 span, int side)
{
    const qint64 cell = edge >= 0 ? edge / span : -((-qint64(edge) + span - 1) / span);
    const qint64 square = cell >= 0 ? cell / side : -((-cell + side - 1) / side);
    return int(square * side - cell);
}

} // namespace

TileBlock planTileBlock(const RenderCommand &lead, const QVector<const RenderCommand *> &queued,
                        int side)
{
    TileBlock block;
    block.tiles.append(lead);
    block.cells.append(QPoint(0, 0));
    block.rect = lead.rect;
    block.canvas = lead.canvasSize;
    const int reach = qBound(1, side, TileBlockSide) - 1;
    if (reach == 0 || !mayLead(lead))
        return block;

    // present[row][column], from -Reach to Reach around the lead: the first request there.
    int present[GridSide][GridSide];
    for (auto &row : present)
        for (int &index : row)
            index = -1;
    int candidates = 0;
    for (int i = 0; i < queued.size(); ++i) {
        QPoint cell;
        if (!cellOf(lead, *queued.at(i), &cell) || cell == QPoint(0, 0))
            continue;
        int &slot = present[cell.y() + Reach][cell.x() + Reach];
        if (slot == -1) {
            slot = i;
            ++candidates;
        }
    }
    if (candidates == 0)
        return block;

    const qint64 width = rectSpan(lead.rect.left(), lead.rect.right());
    const qint64 height = rectSpan(lead.rect.top(), lead.rect.bottom());
    const auto filled = [&present](int left, int top, int right, int bottom) {
        for (int row = top; row <= bottom; ++row)
            for (int column = left; column <= right; ++column)
                if (column != 0 || row != 0) {
                    if (present[row + Reach][column + Reach] == -1)
                        return false;
                }
        return true;
    };

    // Blocks keep to squares of side × side tiles laid over the whole grid, so that a screen
    // of tiles taken from its middle outwards falls into whole squares instead of leaving
    // strips of one or two tiles around the first block, each of which costs a kit call of
    // its own.
    const int square = reach + 1;
    const int firstColumn = squareStart(lead.rect.left(), width, square);
    const int firstRow = squareStart(lead.rect.top(), height, square);

    int best = 1;
    int bestColumns = 1;
    QRect bestCells(0, 0, 1, 1);
    QRect bestRect = lead.rect;
    QSize bestCanvas = lead.canvasSize;
    for (int left = firstColumn; left <= 0; ++left) {
        for (int right = 0; right < firstColumn + square; ++right) {
            for (int top = firstRow; top <= 0; ++top) {
                for (int bottom = 0; bottom < firstRow + square; ++bottom) {
                    const int columns = right - left + 1;
                    const int rows = bottom - top + 1;
                    const int tiles = columns * rows;
                    if (tiles < best || (tiles == best && columns <= bestColumns))
                        continue;
                    // Each factor is below 2^31 and at most four: the products fit in 64 bits.
                    if (qint64(lead.canvasSize.width()) * columns > INT_MAX
                        || qint64(lead.canvasSize.height()) * rows > INT_MAX)
                        continue;
                    const QSize canvas(lead.canvasSize.width() * columns,
                                       lead.canvasSize.height() * rows);
                    const int bytes = canvasBytes(canvas);
                    if (bytes == 0 || bytes > TileBlockMaxBytes)
                        continue;
                    int x, w, y, h;
                    if (!unionSide(lead.rect.left(), width, left, right, &x, &w)
                        || !unionSide(lead.rect.top(), height, top, bottom, &y, &h))
                        continue;
                    if (!filled(left, top, right, bottom))
                        continue;
                    best = tiles;
                    bestColumns = columns;
                    bestCells = QRect(left, top, columns, rows);
                    bestRect = QRect(x, y, w, h);
                    bestCanvas = canvas;
                }
            }
        }
    }
    if (best == 1)
        return block;

    // The members in take order, so that their answers follow the loop's own order.
    QVector<QPair<int, QPoint>> members;
    for (int row = bestCells.top(); row <= bestCells.bottom(); ++row) {
        for (int column = bestCells.left(); column <= bestCells.right(); ++column) {
            if (column != 0 || row != 0)
                members.append({present[row + Reach][column + Reach],
                                QPoint(column - bestCells.left(), row - bestCells.top())});
        }
    }
    std::sort(members.begin(), members.end(),
              [](const QPair<int, QPoint> &a, const QPair<int, QPoint> &b) {
                  return a.first < b.first;
              });
    block.cells.first() = QPoint(-bestCells.left(), -bestCells.top());
    for (const auto &member : qAsConst(members)) {
        block.tiles.append(*queued.at(member.first));
        block.cells.append(member.second);
        block.taken.append(member.first);
    }
    block.rect = bestRect;
    block.canvas = bestCanvas;
    return block;
}

int tileBlockSideFromEnvironment()
{
    bool ok = false;
    const int side = qEnvironmentVariableIntValue("KELPIE_TILE_BLOCKS", &ok);
    return ok && side >= 1 && side <= TileBlockSide ? side : TileBlockSide;
}
