#pragma once

#include <QHashFunctions>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QVector>

namespace Viewer {

/// Edge of a painted tile in device pixels.
constexpr int TileSize = 256;

/*!
    \brief The identity of one tile: the part it belongs to, the grid it lies on and its
    cell in that grid.

    \c scaleBits are the bits of the grid's single-precision scale (device pixels per twip),
    so tiles of one zoom share a grid and tiles of another zoom never meet them.
*/
struct TileKey
{
    int part = 0;
    quint32 scaleBits = 0;
    int column = 0;
    int row = 0;
};

bool operator==(const TileKey &a, const TileKey &b);
inline bool operator!=(const TileKey &a, const TileKey &b)
{
    return !(a == b);
}
uint qHash(const TileKey &key, uint seed = 0);

/*!
    \brief A square grid of tiles over document space (twips) at one scale.

    The scale asked for is taken to the nearest one at which a tile spans a whole multiple of
    eight twips, tileTwips(): cell (c, r) then covers exactly the twips [Tc, T(c+1)) × [Tr, T(r+1))
    and the device pixels [256c, 256(c+1)) × [256r, 256(r+1)) of the document drawn at
    scale(). Every cell of a grid is painted at one zoom, with its pixel edges on whole twips,
    so that neighbours join without a seam.
*/
class TileGrid
{
public:
    TileGrid() = default;
    /*!
        A grid at about \a scale device pixels per twip: at 256 / T for the multiple T of eight
        twips nearest to 256 / \a scale, kept in single precision.
    */
    explicit TileGrid(double scale);
    /// The grid a key lies on.
    static TileGrid fromKey(const TileKey &key);

    bool isValid() const { return m_scale > 0; }
    double scale() const { return m_scale; }
    quint32 scaleBits() const;
    /// The twips a tile spans along either side.
    int tileTwips() const { return m_tileTwips; }

    /// The twips that cell (\a column, \a row) covers.
    QRect twipRect(int column, int row) const;
    QRect twipRect(const TileKey &key) const { return twipRect(key.column, key.row); }
    TileKey key(int part, int column, int row) const;
    /*!
        The key of the cell whose twips are exactly \a twips, as an answer of the worker
        gives them back; false when \a twips is no cell of this grid.
    */
    bool keyFor(int part, const QRect &twips, TileKey *key) const;
    /// The cells (as column, row) that meet \a twips.
    QRect cellsMeeting(const QRectF &twips) const;

private:
    int edge(int index) const;

    double m_scale = 0;
    int m_tileTwips = 0;
};

/*!
    \brief The tiles a view wants, in the order it wants them.

    \c visible meet the viewport, nearest its centre first; \c margin lie within one
    viewport height above or below it, nearest first. Only tiles that meet a page count.
*/
struct TilePlan
{
    QVector<TileKey> visible;
    QVector<TileKey> margin;
};

/*!
    Plans the tiles of \a part on \a grid for a viewport of \a viewport twips over
    \a pages (twips). \a marginFactor is the margin in viewport heights above and below.
*/
TilePlan planTiles(const TileGrid &grid, int part, const QRectF &viewport,
                   const QList<QRect> &pages, qreal marginFactor = 1.0);

} // namespace Viewer
