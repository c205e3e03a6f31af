#include "tilenodes.h"

#include <QSGNode>
#include <QSGSimpleRectNode>
#include <QSGSimpleTextureNode>

#include <algorithm>
#include <tuple>

namespace Viewer {

namespace {

// A fixed order for tiles of one depth: they lie side by side, so any order draws the same,
// but one that changed from frame to frame would move their nodes and repaint them all.
bool drawnBelow(const TileDrawing *a, const TileDrawing *b)
{
    if (a->depth != b->depth)
        return a->depth > b->depth;
    return std::tie(a->key.part, a->key.scaleBits, a->key.row, a->key.column)
            < std::tie(b->key.part, b->key.scaleBits, b->key.row, b->key.column);
}

void placeBefore(QSGNode *layer, QSGNode *node, QSGNode *next)
{
    if (next)
        layer->insertChildNodeBefore(node, next);
    else
        layer->appendChildNode(node);
}

} // namespace

TileNodes::TileNodes(TextureMaker makeTexture)
    : m_makeTexture(std::move(makeTexture))
{ }

void TileNodes::forget()
{
    m_nodes.clear();
}

QSGSimpleTextureNode *TileNodes::node(const TileKey &key) const
{
    return m_nodes.value(key).node;
}

void TileNodes::update(QSGNode *layer, const QVector<TileDrawing> &tiles)
{
    QVector<const TileDrawing *> order;
    order.reserve(tiles.size());
    for (const TileDrawing &tile : tiles)
        order.append(&tile);
    std::sort(order.begin(), order.end(), drawnBelow);

    // First what goes: tiles not drawn any more and tiles painted anew.
    QHash<TileKey, const TileDrawing *> wanted;
    wanted.reserve(order.size());
    for (const TileDrawing *tile : qAsConst(order))
        wanted.insert(tile->key, tile);
    for (auto it = m_nodes.begin(); it != m_nodes.end();) {
        const TileDrawing *tile = wanted.value(it.key());
        if (tile && tile->image.cacheKey() == it->imageKey) {
            ++it;
            continue;
        }
        layer->removeChildNode(it->node);
        delete it->node;
        it = m_nodes.erase(it);
    }

    // Then the rest in order: a kept node already in its place is passed over untouched.
    QSGNode *next = layer->firstChild();
    for (const TileDrawing *tile : qAsConst(order)) {
        if (wanted.value(tile->key) != tile)
            continue; // a key given twice: the first one counts
        Entry &entry = m_nodes[tile->key];
        if (!entry.node) {
            if (tile->image.isNull()) {
                m_nodes.remove(tile->key);
                continue;
            }
            entry.imageKey = tile->image.cacheKey();
            entry.node = new QSGSimpleTextureNode;
            entry.node->setOwnsTexture(true);
            entry.node->setFiltering(QSGTexture::Linear);
            entry.node->setTexture(m_makeTexture(tile->image));
            entry.node->setRect(tile->rect);
            placeBefore(layer, entry.node, next);
            continue;
        }
        if (entry.node->rect() != tile->rect)
            entry.node->setRect(tile->rect);
        if (entry.node == next) {
            next = next->nextSibling();
            continue;
        }
        layer->removeChildNode(entry.node);
        placeBefore(layer, entry.node, next);
    }
}

void updateRectNodes(QSGNode *layer, const QVector<QRectF> &rects, const QColor &color)
{
    QSGNode *child = layer->firstChild();
    for (const QRectF &rect : rects) {
        if (!child) {
            layer->appendChildNode(new QSGSimpleRectNode(rect, color));
            continue;
        }
        auto *node = static_cast<QSGSimpleRectNode *>(child);
        if (node->rect() != rect)
            node->setRect(rect);
        if (node->color() != color)
            node->setColor(color);
        child = child->nextSibling();
    }
    while (child) {
        QSGNode *extra = child;
        child = child->nextSibling();
        layer->removeChildNode(extra);
        delete extra;
    }
}

} // namespace Viewer
