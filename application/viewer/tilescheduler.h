#pragma once

#include "tilecache.h"
#include "tilegrid.h"

#include <QHash>
#include <QRect>

namespace Viewer {

/*!
    \brief What a TileScheduler asks of the link to the worker.
*/
class TileRequests
{
public:
    virtual ~TileRequests() = default;
    /// Ask for the tile \a key: \a twips painted at 256 × 256 pixels on a grid of \a scale.
    virtual void requestTile(const TileKey &key, const QRect &twips, double scale) = 0;
    /// Withdraw the request for \a key made with these values.
    virtual void withdrawTile(const TileKey &key, const QRect &twips, double scale) = 0;
    /// Withdraw every request at once.
    virtual void withdrawAll() = 0;
};

/*!
    \brief Decides which tiles to ask the worker for and which requests to take back.

    A view hands it the tiles it wants (a TilePlan) after every scroll, zoom or part switch.
    Visible tiles missing from the cache are asked for at once, nearest the centre first; the
    margin around them follows a few at a time (marginWindow()), so that tiles scrolled into
    view never queue behind a long run of margin tiles in the worker. Requests for tiles no
    longer wanted are withdrawn one by one, or all at once when none of them is wanted any
    more (a jump). The plan is fitted to the cache first: when the visible tiles and the margin
    do not fit its bound, the margin is cut from its far end, and the cache's bound is grown to
    hold at least the visible tiles; every tile of the plan is wanted in the cache
    (TileCache::setWanted()). So each tile asked for stays once it has come, and a view at rest
    asks for nothing. Lives on the GUI thread.
*/
class TileScheduler
{
public:
    TileScheduler(TileCache *cache, TileRequests *requests);

    /// At most this many margin requests are outstanding at once (default 4).
    void setMarginWindow(int window) { m_marginWindow = window; }
    int marginWindow() const { return m_marginWindow; }

    /*!
        Takes \a plan, fitted to the cache, as what the view wants now and sends and
        withdraws requests for it.
    */
    void schedule(const TilePlan &plan);
    /*!
        Takes the worker's answer for \a key into the cache. An answer painted before an
        invalidation that touched it is kept, since it is better than nothing, and asked for
        again while it is wanted.
    */
    void tileArrived(const TileKey &key, const QImage &image);
    /*!
        The document changed inside \a twips of \a part: drops the cached tiles of every grid
        that meet it and asks again for those of them that are wanted. Requests under way for
        such tiles are asked again once answered. A null \a twips stands for the whole part.
    */
    void invalidate(int part, const QRect &twips);
    /// Every part changed.
    void invalidateAll();
    /// The worker went away: nothing is outstanding any more.
    void forget();

    /// Requests sent and neither answered nor withdrawn.
    int outstanding() const { return m_outstanding.size(); }
    bool isOutstanding(const TileKey &key) const { return m_outstanding.contains(key); }
    /// The plan in force, as fitted to the cache.
    const TilePlan &plan() const { return m_plan; }

private:
    void invalidateWhere(const std::function<bool(const TileKey &)> &touched);
    void send(const TileKey &key, bool margin);

    TileCache *m_cache;
    TileRequests *m_requests;
    TilePlan m_plan;
    int m_marginWindow = 4;
    struct Request
    {
        bool margin = false;
        bool stale = false;
    };
    QHash<TileKey, Request> m_outstanding;
};

/*!
    \brief An invalidation report of the office, read.

    Its payload is "x, y, width, height" in twips, optionally followed by ", part", or
    "EMPTY" for the whole of the current part.
*/
struct Invalidation
{
    bool valid = false; ///< a rectangle was read
    bool everything = false; ///< "EMPTY": all of \c part
    int part = 0;
    QRect twips;
};

/// Reads an invalidation payload; reports without a part name \a currentPart.
Invalidation parseInvalidation(const QByteArray &payload, int currentPart);

} // namespace Viewer
