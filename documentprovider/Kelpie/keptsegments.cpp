#include "keptsegments.h"

#include <QMutexLocker>


KeptSegments::KeptSegments(int maxCount, qint64 maxBytes)
    : m_maxCount(qMax(0, maxCount))
    , m_maxBytes(qMax<qint64>(0, maxBytes))
{
}

KeptSegments::~KeptSegments()
{
    clear();
}

int KeptSegments::maxCountFromEnvironment()
{
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("KELPIE_KEPT_SEGMENTS", &ok);
    // Unset, non-numeric or negative text gives the default; 0 passes and turns keeping off.
    return ok && count >= 0 ? count : DefaultMaxCount;
}

void KeptSegments::keep(const QString &key, std::unique_ptr<TileSegment> segment)
{
    if (!segment || m_maxCount == 0 || segment->size() > m_maxBytes)
        return;
    SpareSegment spare = TileSegment::setAside(std::move(segment));
    if (spare.isNull())
        return;

    // Dropped under the lock: the key of a kept segment may already be handed out again, and
    // the render thread that finds nothing kept under it makes a new segment at once, whose
    // key file the dropped one must no longer hold.
    QMutexLocker locker(&m_lock);
    destroyLocked(key);
    // Keys go out again oldest given back first, so the one given back now is the last of
    // them to be taken: when the store is full, each segment kept already serves a request
    // sooner than this one would. Dropping the oldest instead would drop just the segments of
    // the next keys drawn, whenever more keys than the bound are in rotation.
    if (int(m_entries.size()) >= m_maxCount || m_bytes + spare.size() > m_maxBytes) {
        spare = SpareSegment();
        return;
    }
    m_bytes += spare.size();
    m_entries.push_back(Entry {key, std::move(spare)});
}

void KeptSegments::drop(const QString &key)
{
    // Destroyed under the lock, for the same reason as in keep().
    QMutexLocker locker(&m_lock);
    destroyLocked(key);
}

void KeptSegments::destroyLocked(const QString &key)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->key == key) {
            m_bytes -= it->spare.size();
            m_entries.erase(it);
            return;
        }
    }
}

std::unique_ptr<TileSegment> KeptSegments::segmentFor(const QString &key, int bytes,
                                                      TileSegment::Report *report)
{
    SpareSegment kept = take(key);
    if (!kept.isNull() && kept.size() == bytes) {
        if (std::unique_ptr<TileSegment> segment = TileSegment::takeUp(std::move(kept))) {
            if (report)
                *report = TileSegment::Report();
            return segment;
        }
    }
    // Gone before the new one is made: it holds the key file the new one is made under.
    kept = SpareSegment();
    return TileSegment::create(key, bytes, report);
}

SpareSegment KeptSegments::take(const QString &key)
{
    QMutexLocker locker(&m_lock);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->key == key) {
            SpareSegment spare = std::move(it->spare);
            m_bytes -= spare.size();
            m_entries.erase(it);
            return spare;
        }
    }
    return SpareSegment();
}

void KeptSegments::clear()
{
    QMutexLocker locker(&m_lock);
    m_entries.clear();
    m_bytes = 0;
}

int KeptSegments::count() const
{
    QMutexLocker locker(&m_lock);
    return int(m_entries.size());
}

qint64 KeptSegments::bytes() const
{
    QMutexLocker locker(&m_lock);
    return m_bytes;
}
