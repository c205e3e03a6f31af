#include "tilegrid.h"

#include <QtMath>

#include <algorithm>
#include <climits>
#include <cstring>

namespace Viewer {

bool operator==(const TileKey &a, const TileKey &b)
{
    return a.part == b.part && a.scaleBits == b.scaleBits && a.column == b.column && a.row == b.row;
}

uint qHash(const TileKey &key, uint seed)
{
    // Without the separate factors, exclusive or would give column 2, row 3 the same hash as
    // column 3, row 2.
    return ::qHash(key.part, seed) ^ ::qHash(key.scaleBits, seed) * 31u
            ^ ::qHash(key.column, seed) * 131u ^ ::qHash(key.row, seed) * 8191u;
}

namespace {

// Beyond this a tile's edges would leave the int range of twips within a few cells.
constexpr qint64 MostTileTwips = 1 << 24;
constexpr qint64 TileTwipsStep = 8;

} // namespace

TileGrid::TileGrid(double scale)
{
    if (!(scale > 0))
        return;
    // The kit paints a tile at its canvas over its twips: cells of unequal twips would each get
    // a zoom of their own, and the office rounds its column and row edges to pixels afresh at
    // each, so neighbouring tiles disagree about where a grid line or a line of text lies.
    // A multiple of eight: the worker widens what it paints of a sheet by the fewest pixels
    // that span whole twips, 256 / gcd(T, 256) of them, at most 32 so.
    const qint64 eighths = std::llround(TileSize / scale / TileTwipsStep);
    m_tileTwips = int(qBound<qint64>(1, eighths, MostTileTwips / TileTwipsStep) * TileTwipsStep);
    // The zoom travels to the worker and back; one precision on both ends keeps the key
    // of an answer equal to the key of its request. The twips per tile survive the trip:
    // single precision is far finer than the half twip that would change them.
    m_scale = double(float(double(TileSize) / m_tileTwips));
}

TileGrid TileGrid::fromKey(const TileKey &key)
{
    float scale;
    // Copying the bits restores the exact scale, so the rebuilt grid has the same edges as the one
    // that made the key.
    std::memcpy(&scale, &key.scaleBits, sizeof scale);
    return TileGrid(double(scale));
}

quint32 TileGrid::scaleBits() const
{
    const float scale = float(m_scale);
    quint32 bits;
    std::memcpy(&bits, &scale, sizeof bits);
    return bits;
}

int TileGrid::edge(int index) const
{
    return int(qBound<qint64>(INT_MIN, qint64(index) * m_tileTwips, INT_MAX));
}

QRect TileGrid::twipRect(int column, int row) const
{
    if (!isValid())
        return QRect();
    const int left = edge(column);
    const int top = edge(row);
    // QRect corners are inclusive, hence the -1: at scale 0.3 column 1 covers twips 853 to 1706
    // and column 2 starts at 1707.
    return QRect(QPoint(left, top), QPoint(edge(column + 1) - 1, edge(row + 1) - 1));
}

TileKey TileGrid::key(int part, int column, int row) const
{
    return TileKey {part, scaleBits(), column, row};
}

bool TileGrid::keyFor(int part, const QRect &twips, TileKey *key) const
{
    if (!isValid())
        return false;
    const int column = int(std::floor(double(twips.left()) / m_tileTwips + 0.5));
    const int row = int(std::floor(double(twips.top()) / m_tileTwips + 0.5));
    if (twipRect(column, row) != twips)
        return false;
    *key = this->key(part, column, row);
    return true;
}

QRect TileGrid::cellsMeeting(const QRectF &twips) const
{
    if (!isValid() || twips.isEmpty())
        return QRect();
    const int left = int(std::floor(twips.left() / m_tileTwips));
    const int top = int(std::floor(twips.top() / m_tileTwips));
    const int right = int(std::ceil(twips.right() / m_tileTwips)) - 1;
    const int bottom = int(std::ceil(twips.bottom() / m_tileTwips)) - 1;
    return QRect(QPoint(left, top), QPoint(std::max(left, right), std::max(top, bottom)));
}

namespace {

bool meetsPage(const QRect &tile, const QList<QRect> &pages)
{
    return std::any_of(pages.begin(), pages.end(),
                       [&](const QRect &page) { return page.intersects(tile); });
}

// Squared distance of a tile's centre from a point, in twips.
double distance(const QRect &tile, const QPointF &point)
{
    const QPointF d = QRectF(tile).center() - point;
    return d.x() * d.x() + d.y() * d.y();
}

QVector<TileKey> tilesIn(const TileGrid &grid, int part, const QRectF &area, const QRectF &except,
                         const QList<QRect> &pages, const QPointF &centre)
{
    struct Candidate
    {
        TileKey key;
        double distance;
    };
    QVector<Candidate> candidates;
    // A null QRect runs from 0 to -1, so both loops are skipped when no cell is met.
    const QRect cells = grid.cellsMeeting(area);
    for (int row = cells.top(); row <= cells.bottom(); ++row) {
        for (int column = cells.left(); column <= cells.right(); ++column) {
            const QRect twips = grid.twipRect(column, row);
            if (!except.isEmpty() && except.intersects(twips))
                continue;
            if (!meetsPage(twips, pages))
                continue;
            candidates.append({grid.key(part, column, row), distance(twips, centre)});
        }
    }
    // A stable sort leaves equally distant tiles in row, then column order, so the same view gives
    // the same plan.
    std::stable_sort(
            candidates.begin(), candidates.end(),
            [](const Candidate &a, const Candidate &b) { return a.distance < b.distance; });
    QVector<TileKey> keys;
    keys.reserve(candidates.size());
    for (const Candidate &candidate : qAsConst(candidates))
        keys.append(candidate.key);
    return keys;
}

} // namespace

TilePlan planTiles(const TileGrid &grid, int part, const QRectF &viewport,
                   const QList<QRect> &pages, qreal marginFactor)
{
    TilePlan plan;
    if (!grid.isValid() || viewport.isEmpty())
        return plan;
    const QPointF centre = viewport.center();
    plan.visible = tilesIn(grid, part, viewport, QRectF(), pages, centre);
    const qreal margin = viewport.height() * marginFactor;
    if (margin > 0) {
        // Only the height grows: a viewport 10000 twips tall with a factor of 1 becomes 30000
        // tall.
        const QRectF around = viewport.adjusted(0, -margin, 0, margin);
        plan.margin = tilesIn(grid, part, around, viewport, pages, centre);
    }
    return plan;
}

} // namespace Viewer
