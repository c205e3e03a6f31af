#pragma once

#include "tilegrid.h"

#include <QHash>
#include <QImage>
#include <QSet>

#include <algorithm>
#include <functional>
#include <list>

namespace Viewer {

/*!
    \brief Painted tiles, least recently used first out, bounded in bytes.

    Tiles of every grid live side by side, so a view can show the tiles of the zoom it just
    left, scaled, until those of the new zoom cover it. Inserting beyond the bound drops the
    least recently used tiles; an image larger than the whole bound is not kept at all. The
    tiles a view wants now (setWanted()) go only after every other tile, and the bound grows
    to hold at least a floor the view sets (setFloorBytes()), so that the tiles on screen never
    drop one another.
    Not thread safe: the GUI thread fills it, the scene graph reads it while that thread
    waits.
*/
class TileCache
{
public:
    /// The default bound: 64 MiB of pixels.
    static constexpr qint64 DefaultMaxBytes = 64 * 1024 * 1024;

    /// The bytes of one painted tile: 256 × 256 pixels of four bytes.
    static constexpr qint64 TileBytes = qint64(TileSize) * TileSize * 4;

    explicit TileCache(qint64 maxBytes = DefaultMaxBytes);

    qint64 maxBytes() const { return m_maxBytes; }
    /// Changes the bound, dropping least recently used tiles until it holds.
    void setMaxBytes(qint64 maxBytes);
    /// The bound in force: maxBytes(), or the floor when that is higher.
    qint64 effectiveMaxBytes() const { return std::max(m_maxBytes, m_floorBytes); }
    /// The bound in force is never below \a bytes; 0 takes the floor away.
    void setFloorBytes(qint64 bytes);
    /// The tiles of \a keys are dropped only once no other tile is left to drop.
    void setWanted(const QSet<TileKey> &keys);
    /// Bytes of pixels held now.
    qint64 bytes() const { return m_bytes; }
    int count() const { return m_entries.size(); }

    /// Stores \a image under \a key (replacing what was there) as the most recently used.
    void insert(const TileKey &key, const QImage &image);
    bool contains(const TileKey &key) const { return m_entries.contains(key); }
    /// The image under \a key, a null image when there is none; does not count as a use.
    QImage image(const TileKey &key) const;
    /// Marks \a key as just used.
    void touch(const TileKey &key);
    bool remove(const TileKey &key);
    /// Removes every tile \a predicate accepts and returns their keys.
    QVector<TileKey> removeIf(const std::function<bool(const TileKey &)> &predicate);
    void clear();
    /// Every key, least recently used first.
    QVector<TileKey> keys() const;

    /// The bytes a tile image takes.
    static qint64 cost(const QImage &image);

private:
    struct Entry
    {
        QImage image;
        std::list<TileKey>::iterator use;
    };

    void dropUnwantedTo(qint64 bytes);
    void shrinkTo(qint64 bytes);

    qint64 m_maxBytes;
    qint64 m_floorBytes = 0;
    qint64 m_bytes = 0;
    QSet<TileKey> m_wanted;
    QHash<TileKey, Entry> m_entries;
    std::list<TileKey> m_uses;
};

} // namespace Viewer
