#pragma once

#include <QDateTime>
#include <QDir>
#include <QList>
#include <QString>
#include <QVector>

#include <sys/types.h>

/*!
    \brief The System V shared-memory segments of the machine, as the kernel lists them in
    /proc/sysvipc/shm (the table ipcs -m prints).

    Other users of the machine (other test runs among them) have segments too, so a check of
    what a worker left behind looks at the segments that worker's process created. Reads the
    table anew on every call; safe from any thread.
*/
namespace SysVSegments {

struct Segment
{
    qint64 key = 0;
    int id = -1;
    qint64 size = 0;
    /// The process that made it, and the last one that attached or detached it.
    qint64 creator = 0;
    qint64 lastUser = 0;
    int attaches = 0;
    /// When it was made or its state last changed, in seconds since the epoch.
    qint64 changed = 0;
    /// The table's line as it stands, for messages.
    QString line;
};

/// Every segment listed; \a ok (when given) tells whether the table could be read at all.
QVector<Segment> all(bool *ok = nullptr);

/*!
    The segments process \a pid created. Process ids come round again, and a machine holds
    leftovers of processes long gone: for a process watch() was told of, segments made before
    it started are not its, also after it has ended.
*/
QVector<Segment> createdBy(qint64 pid, bool *ok = nullptr);

/*!
    Remembers when the process \a pid, which must be running, started, so that createdBy() and
    the functions built on it leave out the segments of an earlier process under the same id.
    Call it once the process has started, before it can make a segment.
*/
void watch(qint64 pid);

/*!
    Removes the segments process \a pid created, for a test that checks a process left none
    and cleans up either way; returns them as they stood.
*/
QVector<Segment> removeCreatedBy(qint64 pid, bool *ok = nullptr);

/*!
    The segments process \a pid created since \a since (to the second): those of the process
    that started then, not of an earlier one that had the same id.
*/
QVector<Segment> createdBy(qint64 pid, const QDateTime &since);

/*!
    The segments process \a pid created that some process is attached to: of a worker, the
    segments it holds for its client or paints into, without those it keeps for reuse under
    keys given back, which nobody is attached to.
*/
QVector<Segment> inUse(qint64 pid, bool *ok = nullptr);

/*!
    The System V key that Qt, and the tile segments after it, give the segment or semaphore
    named by \a keyFile: ftok() of the file with Qt's project id. -1 when the file is not there.
*/
key_t systemKeyOf(const QString &keyFile);

/*!
    Segments of "someone else's" under the System V keys that the next files made in a folder
    get, as leftovers of dead processes stand under the keys of inodes a busy folder hands out
    again: \a count probe files are made in \a folder, their keys read and the files removed,
    then a segment of one page is made under each key. They are removed with the object, or
    by remove().

    Only where the file system hands the lowest free inodes out again (ext4 does, tmpfs does
    not) do the next files get those keys: see inodesReused().
*/
class ForeignSegments
{
public:
    ForeignSegments(const QString &folder, int count);
    ~ForeignSegments();
    ForeignSegments(const ForeignSegments &) = delete;
    ForeignSegments &operator=(const ForeignSegments &) = delete;

    /// The keys of the segments this object made.
    QList<key_t> keys() const { return m_madeKeys; }
    /// Whether \a count segments were made and a file made in the folder now gets one of keys().
    bool inodesReused() const { return m_reused; }
    /// How many this object made (a key may hold a leftover of someone else's already).
    int made() const { return m_made; }
    /// How many of those still stand.
    int standing() const;
    /*!
        Removes them now. Other processes of the machine that make segments under key files
        meet them as long as they stand, so a test keeps them no longer than it needs to.
    */
    void remove();

private:
    void stage(const QDir &dir, int count);

    /// One per probe file, and those of the segments made.
    QList<key_t> m_keys;
    QList<key_t> m_madeKeys;
    QList<int> m_ids;
    int m_made = 0;
    bool m_reused = false;
};

} // namespace SysVSegments
