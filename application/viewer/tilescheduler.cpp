/*
 * Reconciles three sets of tiles: those a plan wants, those the cache holds and those under way in
 * m_outstanding. Sending adds to m_outstanding, answers and withdrawals take from it, and an
 * invalidation only marks its entries stale. Arrivals and invalidations finish by running
 * schedule() on the stored plan again, which is what moves the margin forward between two plans of
 * the view. The parser at the end turns a text report into the part and rectangle that such an
 * invalidation takes.
 */
#include "tilescheduler.h"

#include <QSet>

namespace Viewer {

TileScheduler::TileScheduler(TileCache *cache, TileRequests *requests)
    : m_cache(cache)
    , m_requests(requests)
{ }

void TileScheduler::send(const TileKey &key, bool margin)
{
    // Rectangle and scale come from the key alone, so a later withdrawal works out the same values
    // again.
    const TileGrid grid = TileGrid::fromKey(key);
    m_outstanding.insert(key, Request {margin, false});
    m_requests->requestTile(key, grid.twipRect(key), grid.scale());
}

void TileScheduler::schedule(const TilePlan &whole)
{
    // A plan larger than the cache never rests: each tile that comes drops one still wanted,
    // which is then asked for again. The screen is never cut, the margin is.
    const qint64 room = m_cache->maxBytes() / TileCache::TileBytes - whole.visible.size();
    // With room for 40 tiles and 30 visible, a margin of 24 is cut to 10; with 50 visible the room
    // is -10, taken as 0.
    TilePlan plan = whole;
    plan.margin.resize(int(qBound<qint64>(0, room, plan.margin.size())));
    // \a whole may be m_plan itself, so it must not be read below this line. A margin cut here
    // stays cut until the view hands over a new plan.
    m_plan = plan;
    QSet<TileKey> visible(plan.visible.begin(), plan.visible.end());
    QSet<TileKey> wanted = visible;
    for (const TileKey &key : plan.margin)
        wanted.insert(key);
    m_cache->setWanted(wanted);
    m_cache->setFloorBytes(plan.visible.size() * TileCache::TileBytes);

    // Gathered first, since removing from the hash would upset the iteration.
    QVector<TileKey> unwanted;
    for (auto it = m_outstanding.cbegin(); it != m_outstanding.cend(); ++it) {
        if (!wanted.contains(it.key()))
            unwanted.append(it.key());
    }
    // After a jump nothing under way is of use; one message takes it all back, and the
    // worker then starts on the new tiles at once.
    if (unwanted.size() >= 2 && unwanted.size() == m_outstanding.size()) {
        m_requests->withdrawAll();
        m_outstanding.clear();
    } else {
        for (const TileKey &key : qAsConst(unwanted)) {
            const TileGrid grid = TileGrid::fromKey(key);
            m_requests->withdrawTile(key, grid.twipRect(key), grid.scale());
            m_outstanding.remove(key);
        }
    }

    for (const TileKey &key : plan.visible) {
        // A margin request whose tile has become visible is not sent twice; it only stops counting
        // against the margin window.
        if (!m_cache->contains(key) && !m_outstanding.contains(key))
            send(key, false);
        else if (m_outstanding.contains(key))
            m_outstanding[key].margin = false;
    }
    int marginOut = 0;
    for (const Request &request : qAsConst(m_outstanding))
        marginOut += request.margin ? 1 : 0;
    for (const TileKey &key : plan.margin) {
        if (marginOut >= m_marginWindow)
            break;
        if (!m_cache->contains(key) && !m_outstanding.contains(key)) {
            send(key, true);
            ++marginOut;
        }
    }
}

void TileScheduler::tileArrived(const TileKey &key, const QImage &image)
{
    const auto it = m_outstanding.constFind(key);
    // Read before the removal, which invalidates the iterator.
    const bool stale = it != m_outstanding.constEnd() && it->stale;
    m_outstanding.remove(key);
    if (!image.isNull())
        m_cache->insert(key, image);
    // A stale answer stays on screen until the fresh one comes.
    if (stale) {
        // The stale image now counts as cached, so schedule() would not ask for the tile again;
        // the repeat has to be sent here.
        if (m_plan.visible.contains(key))
            send(key, false);
        else if (m_plan.margin.contains(key))
            send(key, true);
    }
    schedule(m_plan);
}

void TileScheduler::invalidateWhere(const std::function<bool(const TileKey &)> &touched)
{
    m_cache->removeIf(touched);
    // Marked rather than withdrawn: schedule() skips keys under way, and tileArrived() sends the
    // repeat.
    for (auto it = m_outstanding.begin(); it != m_outstanding.end(); ++it) {
        if (touched(it.key()))
            it->stale = true;
    }
    schedule(m_plan);
}

void TileScheduler::invalidate(int part, const QRect &twips)
{
    invalidateWhere([&](const TileKey &key) {
        return key.part == part
                && (twips.isNull() || TileGrid::fromKey(key).twipRect(key).intersects(twips));
    });
}

void TileScheduler::invalidateAll()
{
    invalidateWhere([](const TileKey &) { return true; });
}

// Sends nothing and keeps the plan; the next schedule() asks again for what the cache lacks.
void TileScheduler::forget()
{
    m_outstanding.clear();
}

} // namespace Viewer

namespace Viewer {

Invalidation parseInvalidation(const QByteArray &payload, int currentPart)
{
    Invalidation result;
    const QByteArray text = payload.trimmed();
    if (text == "EMPTY") {
        result.valid = true;
        result.everything = true;
        result.part = currentPart;
        return result;
    }
    const QList<QByteArray> fields = text.split(',');
    if (fields.size() < 4)
        return result;
    // Four fields leave the last slot at \a currentPart; fields past the fifth are ignored.
    int values[5] = {0, 0, 0, 0, currentPart};
    for (int i = 0; i < fields.size() && i < 5; ++i) {
        bool ok = false;
        values[i] = fields.at(i).trimmed().toInt(&ok);
        if (!ok)
            return result;
    }
    // A rectangle of 0 by 0 would be null, which invalidate() takes for the whole part.
    if (values[2] <= 0 || values[3] <= 0)
        return result;
    result.valid = true;
    result.part = values[4];
    result.twips = QRect(values[0], values[1], values[2], values[3]);
    return result;
}

} // namespace Viewer
