/*
 * Keeps tile images in a hash and their keys in a linked list, least recently used in front. Each
 * entry holds the iterator of its key's list node, so a touch or removal needs no search. The
 * hash, the list and the byte total must change together.
 */
#include "tilecache.h"

namespace Viewer {

TileCache::TileCache(qint64 maxBytes)
    : m_maxBytes(maxBytes)
{ }

void TileCache::setMaxBytes(qint64 maxBytes)
{
    m_maxBytes = maxBytes;
    shrinkTo(m_maxBytes);
}

qint64 TileCache::cost(const QImage &image)
{
    return image.sizeInBytes();
}

void TileCache::insert(const TileKey &key, const QImage &image)
{
    remove(key);
    const qint64 bytes = cost(image);
    if (bytes > m_maxBytes)
        return;
    // Making room first keeps the new tile from being evicted: a 300-byte image under a bound of
    // 1000 cuts the older ones to at most 700.
    shrinkTo(m_maxBytes - bytes);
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
    // Splicing moves the node itself, so the stored iterator stays valid.
    if (it != m_entries.end())
        m_uses.splice(m_uses.end(), m_uses, it->use);
}

bool TileCache::remove(const TileKey &key)
{
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return false;
    m_bytes -= cost(it->image);
    // shrinkTo() passes a reference to the key inside this node, so key must not be read after the
    // erase.
    m_uses.erase(it->use);
    m_entries.erase(it);
    return true;
}

QVector<TileKey> TileCache::removeIf(const std::function<bool(const TileKey &)> &predicate)
{
    QVector<TileKey> removed;
    for (auto it = m_uses.begin(); it != m_uses.end();) {
        // Copy the key and step on first, because remove() erases this node.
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

void TileCache::shrinkTo(qint64 bytes)
{
    while (m_bytes > bytes && !m_uses.empty())
        remove(m_uses.front());
}

} // namespace Viewer
