/*
 * Keeps painted tiles in a hash and their order of use in a list, oldest at the front. Each entry
 * holds the iterator of its list node, so a tile is moved or dropped without searching the list.
 * Hash, list and byte total have to change together, as they do in insert(), remove() and clear().
 */
#include "tilecache.h"

namespace Viewer {

TileCache::TileCache(qint64 maxBytes)
    : m_maxBytes(maxBytes)
{ }

void TileCache::setMaxBytes(qint64 maxBytes)
{
    m_maxBytes = maxBytes;
    shrinkTo(effectiveMaxBytes());
}

void TileCache::setFloorBytes(qint64 bytes)
{
    m_floorBytes = bytes;
    shrinkTo(effectiveMaxBytes());
}

void TileCache::setWanted(const QSet<TileKey> &keys)
{
    // Drops nothing by itself; the new set counts from the next eviction on.
    m_wanted = keys;
}

qint64 TileCache::cost(const QImage &image)
{
    return image.sizeInBytes();
}

void TileCache::insert(const TileKey &key, const QImage &image)
{
    // Takes the old image's bytes off the total first and keeps the key from standing in the list
    // twice.
    remove(key);
    const qint64 bytes = cost(image);
    const qint64 bound = effectiveMaxBytes();
    if (bytes > bound)
        return;
    // Makes room beforehand: under a bound of 64 MiB, a tile of 256 KiB needs the rest down to
    // 63.75 MiB.
    dropUnwantedTo(bound - bytes);
    // A tile nobody wants now (a late answer) is not worth one that is wanted.
    if (m_bytes > bound - bytes && !m_wanted.contains(key))
        return;
    shrinkTo(bound - bytes);
    m_uses.push_back(key);
    m_entries.insert(key, Entry {image, std::prev(m_uses.end())});
    m_bytes += bytes;
}

QImage TileCache::image(const TileKey &key) const
{
    const auto it = m_entries.constFind(key);
    return it == m_entries.constEnd() ? QImage() : it->image;
}

void TileCache::touch(const TileKey &key)
{
    const auto it = m_entries.find(key);
    // Splicing moves the node itself, so the iterator kept in the entry stays valid.
    if (it != m_entries.end())
        m_uses.splice(m_uses.end(), m_uses, it->use);
}

bool TileCache::remove(const TileKey &key)
{
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return false;
    m_bytes -= cost(it->image);
    m_uses.erase(it->use);
    m_entries.erase(it);
    return true;
}

QVector<TileKey> TileCache::removeIf(const std::function<bool(const TileKey &)> &predicate)
{
    QVector<TileKey> removed;
    for (auto it = m_uses.begin(); it != m_uses.end();) {
        // Copied and stepped past first, since remove() erases the node the iterator stood on.
        const TileKey key = *it++;
        if (predicate(key)) {
            remove(key);
            removed.append(key);
        }
    }
    return removed;
}

void TileCache::clear()
{
    m_entries.clear();
    m_uses.clear();
    m_bytes = 0;
}

QVector<TileKey> TileCache::keys() const
{
    return QVector<TileKey>(m_uses.begin(), m_uses.end());
}

void TileCache::dropUnwantedTo(qint64 bytes)
{
    for (auto it = m_uses.begin(); m_bytes > bytes && it != m_uses.end();) {
        const TileKey key = *it++;
        if (!m_wanted.contains(key))
            remove(key);
    }
}

void TileCache::shrinkTo(qint64 bytes)
{
    // Dropping a wanted tile while others are left would only have it asked for again.
    dropUnwantedTo(bytes);
    // Still too much means only wanted tiles are left, and the oldest of them go.
    while (m_bytes > bytes && !m_uses.empty())
        remove(m_uses.front());
}

} // namespace Viewer
