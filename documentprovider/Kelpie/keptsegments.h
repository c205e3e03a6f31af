#pragma once

#include "tilesegment.h"

#include <QMutex>
#include <QString>

#include <deque>
#include <memory>

/*!
    The segments whose keys the client gave back, kept with their keys for the next request
    that takes the same key, so that it paints into a segment that is already there instead of
    making one.

    A kept segment is set aside (TileSegment::setAside()): the worker is detached from it, and
    it stays under its key and key file, not marked for removal, attached by nobody. In
    `ipcs -m` it shows as a segment of the worker's process with no attach.

    Bounded by a count and a byte total; a segment given back while keeping it would pass
    either is destroyed at once, and those kept already stay: the worker hands keys out again
    oldest given back first, so those are the segments its next requests take. A segment
    larger than the byte bound is not kept at all.

    Keys are given back on the main thread and segments taken on the render thread, so every
    member takes the store's own lock; no other lock is taken while it is held. Segments are
    made and attached outside it, but dropped from the store under it: the key of a kept
    segment may be handed out again already, and a new segment under it needs the key file.
*/
class KeptSegments
{
public:
    /// A large screen's tiles and its margin, asked for at once, at 256 × 256 pixels 32 MiB.
    static constexpr int DefaultMaxCount = 128;
    static constexpr qint64 DefaultMaxBytes = qint64(64) << 20;

    /// Keeps at most \a maxCount segments of \a maxBytes in all; 0 keeps none.
    explicit KeptSegments(int maxCount = DefaultMaxCount, qint64 maxBytes = DefaultMaxBytes);
    /// Destroys every kept segment.
    ~KeptSegments();
    KeptSegments(const KeptSegments &) = delete;
    KeptSegments &operator=(const KeptSegments &) = delete;

    /*!
        The count bound the environment variable KELPIE_KEPT_SEGMENTS sets (a number from 0
        up), else DefaultMaxCount.
    */
    static int maxCountFromEnvironment();

    /*!
        Keeps \a segment under \a key, whose client gave it back, in place of anything kept
        under the key before; destroys it instead when it cannot be kept.
    */
    void keep(const QString &key, std::unique_ptr<TileSegment> segment);

    /*!
        Destroys what is kept under \a key, whose request went before it was painted: the key
        is not handed out again, and its segment would hold a place of the bound for good.
    */
    void drop(const QString &key);

    /*!
        A segment of \a bytes under \a key, attached read-write: the one kept under the key
        when its size is \a bytes, else a new one (TileSegment::create(), with \a report),
        for which whatever was kept under the key is destroyed first.
    */
    std::unique_ptr<TileSegment> segmentFor(const QString &key, int bytes,
                                            TileSegment::Report *report = nullptr);

    /// Destroys every kept segment.
    void clear();

    int count() const;
    qint64 bytes() const;

private:
    struct Entry
    {
        QString key;
        SpareSegment spare;
    };

    /// Destroys what is kept under \a key; the caller holds the lock.
    void destroyLocked(const QString &key);
    /// Takes the segment kept under \a key out of the store; null when there is none.
    SpareSegment take(const QString &key);

    const int m_maxCount;
    const qint64 m_maxBytes;
    mutable QMutex m_lock;
    /// In the order given back.
    std::deque<Entry> m_entries;
    qint64 m_bytes = 0;
};
