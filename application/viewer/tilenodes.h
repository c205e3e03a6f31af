#pragma once

#include "tilegrid.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRectF>
#include <QVector>

#include <functional>

class QSGNode;
class QSGSimpleTextureNode;
class QSGTexture;

namespace Viewer {

/*!
    \brief A tile as a view draws it in one frame.

    \c depth orders the tiles of different grids: the larger it is, the lower the tile lies
    (a view gives the tiles of its own zoom the smallest depth, so that the sharpest pixels at
    hand end up on top).
*/
struct TileDrawing
{
    TileKey key;
    /// The tile's pixels; a new image (another QImage::cacheKey()) is a repainted tile.
    QImage image;
    /// Where the tile lies, in the item's coordinates.
    QRectF rect;
    double depth = 0;
};

/*!
    \brief The scene-graph nodes of a view's tiles, one texture node per tile, kept from
    frame to frame under the tile's key.

    update() makes a layer node show exactly the tiles it is given and touches only what
    changed since the last frame: a tile with the same image keeps its node and texture (its
    rectangle is set only when it moved), a tile with a new image gets a new node and texture
    in place of the old one, and a tile no longer given loses its node, texture and all. The
    order of the layer's children changes only where the tiles' order does. So each tile's
    pixels become a texture once, and a renderer that repaints only what changed (the
    software one) repaints only the tiles that came or went.

    The nodes belong to the layer, and the textures to their nodes. Use it where the scene
    graph may be touched: in QQuickItem::updatePaintNode(), with the GUI thread waiting.
*/
class TileNodes
{
public:
    /// Makes the texture of a tile's image (QQuickWindow::createTextureFromImage()).
    using TextureMaker = std::function<QSGTexture *(const QImage &)>;

    explicit TileNodes(TextureMaker makeTexture);
    TileNodes(const TileNodes &) = delete;
    TileNodes &operator=(const TileNodes &) = delete;

    /*!
        Makes \a layer, whose children are this object's alone, show \a tiles: deepest first,
        among equal depths in the order of their keys. \a layer is the one of the last call
        unless forget() came in between.
    */
    void update(QSGNode *layer, const QVector<TileDrawing> &tiles);
    /*!
        Forgets every node without deleting any: the node tree that held them is gone (the
        item lost its window or its scene graph), or goes now with its layer.
    */
    void forget();

    /// The node that shows the tile of \a key, null when none does.
    QSGSimpleTextureNode *node(const TileKey &key) const;
    int count() const { return m_nodes.size(); }

private:
    struct Entry
    {
        qint64 imageKey = 0;
        QSGSimpleTextureNode *node = nullptr;
    };

    TextureMaker m_makeTexture;
    QHash<TileKey, Entry> m_nodes;
};

/*!
    Makes \a layer show \a rects (item coordinates) filled with \a color, one rectangle node
    each, reusing the nodes it has: a rectangle that stays where it was is not touched, so
    that page backgrounds and highlights cost a repaint only where they change. \a layer's
    children are rectangle nodes of this function's alone.
*/
void updateRectNodes(QSGNode *layer, const QVector<QRectF> &rects, const QColor &color);

} // namespace Viewer
