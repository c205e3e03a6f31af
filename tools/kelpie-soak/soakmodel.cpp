/*
 * Predicts what a worker process may answer to one client's render requests, without talking to
 * it. The caller reports requests, stops, clears, returned keys and barriers in the order it
 * writes them, and answers as they arrive. All of this acts on a list of World values, one per
 * ordering of events the client cannot see: makeSent splits a World when a duplicate may or may
 * not have been accepted, while barrierReached, answerReceived and settle drop those that
 * contradict what arrived. If none would remain, a fault is recorded, the list stays as it was,
 * and later events are no longer judged.
 */
#include "soakmodel.h"

#include "tilesegment.h"

#include <QDebug>
#include <QHashFunctions>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// More readings than this and the soak stops sending duplicates until answers settle them.
constexpr int MaxWorldsForDuplicates = 8;

// The worker compares zooms fuzzily in single precision, a zoom that is no number equal to
// another such. The soak only sends zooms for which that is the same as comparing hundredths,
// or, far off ones, the single-precision value itself; the two infinities pass the fuzzy test
// against each other (infinity is not more than infinity), so they are one zoom.
qint64 zoomIdentity(double zoom)
{
    // Narrowing comes first, so the rounding starts from the value the worker compares. 1.0 and
    // 1.000001 both end as 100 and are one task.
    const float value = float(zoom);
    if (std::isnan(value))
        return LLONG_MIN;
    if (std::isinf(value))
        return LLONG_MIN + 1;
    const double hundredths = std::floor(double(value) * 100.0 + 0.5);
    // Below this bound the conversion to qint64 cannot overflow. A zoom of 1e30 gives about 1e32
    // hundredths and falls through to its bit pattern.
    if (std::fabs(hundredths) < 1e15)
        return qint64(hundredths);
    quint32 bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    // The bits are at most 2^32 - 1, so the result stays next to LLONG_MIN. It can meet neither
    // the two values reserved above for NaN and infinity nor a count of hundredths, which lies
    // within 1e15 of zero.
    return LLONG_MIN + 2 + bits;
}

// The answer carries the request's own zoom, not just one taken for the same.
bool sameEcho(double sent, double echoed)
{
    // Stricter than zoomIdentity: 1.0 and 1.000001 are one task but different floats, so an answer
    // to one is not accepted as the echo of the other. NaN needs its own test because it does not
    // equal itself.
    const float a = float(sent);
    const float b = float(echoed);
    return a == b || (std::isnan(a) && std::isnan(b));
}

QString rectText(const QRect &rect)
{
    return QStringLiteral("%1,%2 %3x%4")
            .arg(rect.x())
            .arg(rect.y())
            .arg(rect.width())
            .arg(rect.height());
}

} // namespace

uint qHash(const SoakModel::Task &task, uint seed)
{
    // Copying into an array of one integer type leaves no padding bytes, so equal tasks hash equal
    // bytes. These are the same fields operator== compares, the rectangle being given by its four
    // edges; a field added to one must be added to the other.
    const qint64 fields[6] = {task.page,         task.rect.left(),   task.rect.top(),
                              task.rect.right(), task.rect.bottom(), task.zoomHundredths};
    return qHashBits(fields, sizeof(fields), seed);
}

SoakModel::Task SoakModel::Request::task() const
{
    // Canvas and flags are left out, so two requests for one area that differ only in those still
    // count as duplicates of each other.
    return Task {page, rect, zoomIdentity(zoom)};
}

bool SoakModel::Request::high() const
{
    // A 3840x3840 rectangle on a 256x256 canvas is high, a 256x256 one on the same canvas is not.
    // A null rectangle with an invalid canvas is high too, since 0 differs from -1.
    return canvas.width() != rect.width() || canvas.height() != rect.height();
}

bool SoakModel::Request::answerable() const
{
    if (parked() || !(flags & LoEvent::Visible))
        return false;
    if (canvas.width() <= 0 || canvas.height() <= 0)
        return false;
    // The product is taken in 64 bits because it can exceed an int: 50000 x 50000 at 4 bytes a
    // pixel is 10,000,000,000, far over INT_MAX, so such a request counts as unanswerable.
    return qint64(canvas.width()) * canvas.height() * 4 <= INT_MAX;
}

bool SoakModel::Request::parked() const
{
    return page == -1;
}

// Takes the key that was given back longest ago, and raises the counter only when none is free.
// Each call uses up a key, so it must run exactly once per accepted request. That makes later keys
// depend on how many requests were accepted, which is how an answer's key tells Worlds apart.
QString SoakModel::World::makeKey(qint64 workerPid)
{
    if (!freeKeys.isEmpty())
        return freeKeys.dequeue();
    ++counter;
    return workerPid ? TileSegment::workerKey(workerPid, counter)
                     : QStringLiteral("LOK_%1").arg(counter);
}

// Lists the requests for this task whose answer could still be on its way: queued, and not already
// assumed answered in this World. Stopped ones are included, because a stop may have come too
// late.
QVector<int> SoakModel::World::liveOf(const Task &task, const QVector<Request> &requests) const
{
    QVector<int> live;
    for (auto it = open.cbegin(); it != open.cend(); ++it) {
        if (it->fate == Fate::Queued && it->answeredBefore == 0
            && requests.at(it.key()).task() == task)
            live.append(it.key());
    }
    // QHash iterates in no fixed order; sorting by request number makes the order of the Worlds
    // built from this list repeatable.
    std::sort(live.begin(), live.end());
    return live;
}

// Takes a request out of the open set and books how it ended. The id must be in the set. Removing
// it invalidates iterators to that entry, so callers either collect ids first or leave their loop
// right after the call. The key is not put back among the free ones here; only keyGivenBack does
// that.
void SoakModel::World::close(int id, Fate fate)
{
    const Instance instance = open.take(id);
    // Only these two endings are remembered per key, since they are the ones answerReceived names
    // when a key turns up again.
    if (fate == Fate::Answered || fate == Fate::Withdrawn)
        lastByKey.insert(instance.key, qMakePair(id, fate));
    switch (fate) {
    case Fate::Answered:
        ++counts.answered;
        // A stop was sent, yet the answer came: the request had already been taken for painting.
        if (instance.stoppedBefore != 0)
            ++counts.answeredAfterStop;
        break;
    case Fate::Withdrawn:
    case Fate::Released:
        ++counts.withdrawn;
        break;
    case Fate::Failed:
        ++counts.failed;
        break;
    default:
        break;
    }
}

QString SoakModel::World::signature(const QVector<Request> &requests) const
{
    // Everything that decides what the worker may still do, but not which of two equal
    // messages it took: readings that differ only in that are one reading.
    QStringList parts;
    for (auto it = open.cbegin(); it != open.cend(); ++it) {
        const Request &r = requests.at(it.key());
        // The zoom is written with 17 digits so that 1.0 and 1.000001 stay distinct here, as they
        // do in the echo check.
        parts << QStringLiteral("%1/%2/%3/%4x%5/%6/%7/%8/%9/%10")
                         .arg(r.page)
                         .arg(rectText(r.rect))
                         .arg(r.zoom, 0, 'g', 17)
                         .arg(r.canvas.width())
                         .arg(r.canvas.height())
                         .arg(r.flags)
                         .arg(it->key)
                         .arg(int(it->fate))
                         .arg(it->stoppedBefore)
                         .arg(it->answeredBefore);
    }
    // Open requests and pending tasks come out of hashes in arbitrary order, so both lists are
    // sorted before comparing. The free keys are not sorted: their order decides which key is
    // handed out next.
    parts.sort();
    QStringList tasks;
    for (const Task &task : pending)
        tasks << QStringLiteral("%1/%2/%3")
                         .arg(task.page)
                         .arg(rectText(task.rect))
                         .arg(task.zoomHundredths);
    tasks.sort();
    return QStringLiteral("%1|%2|%3|%4|%5/%6/%7")
            .arg(parts.join(QLatin1Char(';')), tasks.join(QLatin1Char(';')),
                 QStringList(freeKeys).join(QLatin1Char(',')))
            .arg(counter)
            .arg(counts.accepted)
            .arg(counts.dropped)
            .arg(counts.withdrawn);
}

// Replaces the list and keeps the first of any Worlds with equal signatures, in their given order,
// because several methods report from the first one. The argument must not be m_worlds itself,
// which is cleared before it is read, and must not be empty, since those methods call first()
// unchecked.
void SoakModel::setWorlds(const QVector<World> &worlds)
{
    m_worlds.clear();
    // With a single World there is nothing to merge, and the cost of building its signature is
    // saved.
    if (worlds.size() == 1) {
        m_worlds = worlds;
        return;
    }
    QSet<QString> seen;
    for (const World &world : worlds) {
        const QString signature = world.signature(m_requests);
        if (!seen.contains(signature)) {
            seen.insert(signature);
            m_worlds.append(world);
        }
    }
}

SoakModel::SoakModel()
{
    // The run starts with one World in which nothing has been sent. From here on the methods keep
    // at least one in the list.
    m_worlds.append(World());
}

int SoakModel::makeSent(const Request &request)
{
    // The number is the index into m_requests. The request has to be stored before any World is
    // touched, because liveOf and signature look requests up by that index.
    const int id = m_requests.size();
    m_requests.append(request);
    const Task task = request.task();
    if (!request.answerable() && !request.parked())
        m_silentTasks.insert(task);

    const auto accept = [&](World &world) {
        // A key is drawn for a silent request as well. Without that the counter would lag behind
        // and each new key predicted afterwards would be one too low.
        const QString key = world.makeKey(m_workerPid);
        world.lastKey = key;
        ++world.counts.accepted;
        if (!request.answerable() && !request.parked()) {
            // Painted or not, it ends unseen and its area is not asked for again; its key is
            // never used again either.
            ++world.counts.silent;
            return;
        }
        world.pending.insert(task);
        Instance instance;
        instance.key = key;
        instance.fate = request.parked() ? Fate::Parked : Fate::Queued;
        world.open.insert(id, instance);
    };

    QVector<World> next;
    for (World &world : m_worlds) {
        // Nothing equal is pending in this World, so acceptance is certain and no split is needed.
        if (!world.pending.contains(task)) {
            accept(world);
            next.append(world);
            continue;
        }
        // Pending, unless the answer of a request for the same area reached the worker's main
        // thread before this one: one reading per request that may have been answered then.
        const QVector<int> live = world.liveOf(task, m_requests);
        // Suppose request 0 holds LOK_1 and an equal request follows. One World assumes 0 was
        // answered first and gives the new request LOK_2; the other drops it. The next unrelated
        // request then gets LOK_3 or LOK_2, and its answer rules one of them out. If the pending
        // request is parked, the list is empty and only the dropped reading remains.
        for (int earlier : live) {
            World answeredFirst = world;
            // This is the number the next barrierSent will return. If the earlier answer is still
            // missing when that barrier's reply arrives, this World is wrong.
            answeredFirst.open[earlier].answeredBefore = m_barriers + 1;
            // Must come before accept, which inserts the same task again for the new request; the
            // other way round the new request would not count as pending.
            answeredFirst.pending.remove(task);
            accept(answeredFirst);
            next.append(answeredFirst);
        }
        // The original World is changed only after the copies were taken, so they do not inherit
        // the drop.
        ++world.counts.dropped;
        world.lastKey.clear();
        next.append(world);
    }
    setWorlds(next);
    return id;
}

// Marks matching requests as possibly withdrawn without deciding yet; barrierReached decides
// later. The task stops being pending at once, even if the stop names the other queue.
void SoakModel::stopSent(const Request &request)
{
    const Task task = request.task();
    const bool high = request.high();
    for (World &world : m_worlds) {
        world.pending.remove(task);
        // Ids are collected first because close removes entries from the hash being iterated. The
        // same pattern is used in clearSent and barrierReached.
        QVector<int> released;
        for (auto it = world.open.begin(); it != world.open.end(); ++it) {
            const Request &made = m_requests.at(it.key());
            if (!(made.task() == task))
                continue;
            if (it->fate == Fate::Parked) {
                // Nothing ever paints a parked request, so its end is certain and needs no
                // barrier, whichever queue the stop names.
                released.append(it.key());
            } else if (it->answeredBefore == 0 && made.high() == high && it->stoppedBefore == 0) {
                // Only a request still in the queue the stop searches can be taken out.
                it->stoppedBefore = m_barriers + 1;
            }
        }
        for (int id : released)
            world.close(id, Fate::Released);
    }
}

void SoakModel::clearSent()
{
    for (World &world : m_worlds) {
        world.pending.clear();
        QVector<int> released;
        for (auto it = world.open.begin(); it != world.open.end(); ++it) {
            // Unlike a stop, a clear reaches both queues, so high() plays no part here.
            if (it->fate == Fate::Parked)
                released.append(it.key());
            else if (it->answeredBefore == 0 && it->stoppedBefore == 0)
                it->stoppedBefore = m_barriers + 1;
        }
        for (int id : released)
            world.close(id, Fate::Released);
    }
}

// Call this when the give-back is sent, in sending order: the free keys are handed out first in,
// first out. From then on the same key may legally appear in a new answer.
void SoakModel::keyGivenBack(const QString &key)
{
    m_held.remove(key);
    for (World &world : m_worlds)
        world.freeKeys.enqueue(key);
}

int SoakModel::barrierSent()
{
    // Numbers start at 1, which leaves 0 in stoppedBefore and answeredBefore to mean that nothing
    // happened.
    return ++m_barriers;
}

void SoakModel::barrierReached(int number)
{
    if (broken())
        return;
    QVector<World> next;
    for (World &world : m_worlds) {
        bool consistent = true;
        QVector<int> withdrawn;
        for (auto it = world.open.cbegin(); it != world.open.cend(); ++it) {
            if (it->fate != Fate::Queued)
                continue;
            // With the reply to barrier 4 in, a request assumed answered before barrier 4 or
            // earlier must no longer be open, or the World is impossible. A request stopped before
            // 4 and still unanswered was never taken and is withdrawn, while one stopped after 4
            // was sent carries 5 and stays undecided.
            if (it->answeredBefore != 0 && it->answeredBefore <= number)
                consistent = false;
            else if (it->answeredBefore == 0 && it->stoppedBefore != 0
                     && it->stoppedBefore <= number)
                withdrawn.append(it.key());
        }
        if (!consistent)
            continue;
        for (int id : withdrawn)
            world.close(id, Fate::Withdrawn);
        next.append(world);
    }
    if (next.isEmpty()) {
        fault(QStringLiteral("an answer the worker had sent before office command %1 ran never "
                             "arrived")
                      .arg(number));
        return;
    }
    m_worlds = next;
}

bool SoakModel::answerReceived(const LoEvent::PayloadNewTile &tile)
{
    const QString key = tile.sharedMemKey;
    if (m_held.contains(key))
        fault(QStringLiteral("key %1 handed out again while the client holds it: %2")
                      .arg(key, describe(tile)));
    // Recorded even when the model is broken, so that the held keys keep matching what the client
    // has.
    m_held.insert(key);
    if (broken())
        return false;

    QVector<World> next;
    for (World &world : m_worlds) {
        for (auto it = world.open.begin(); it != world.open.end(); ++it) {
            if (it->fate != Fate::Queued || it->key != key)
                continue;
            const int id = it.key();
            const Request &made = m_requests.at(id);
            // The key fits but the content does not. Leaving the loop without appending rules this
            // World out, just as having no open request with the key does.
            if (made.page != tile.pageIndex || made.rect != tile.rect
                || made.canvas != tile.canvasSize || !sameEcho(made.zoom, tile.zoom)
                || made.flags != int(tile.renderRequest))
                break;
            // If this World already assumed the answer came earlier, the task was taken out of the
            // pending set then. The entry now there belongs to the later duplicate and must stay.
            if (it->answeredBefore == 0)
                world.pending.remove(made.task());
            world.close(id, Fate::Answered);
            next.append(world);
            break;
        }
    }
    if (next.isEmpty()) {
        // Say which kind of wrong it is, from the reading that was likeliest so far.
        QString what = QStringLiteral("an answer no accepted request was given key %1 for")
                               .arg(key);
        // As no World matched, none was changed by the loop above, and the first still shows the
        // state before this answer.
        const World &world = m_worlds.first();
        for (auto it = world.open.cbegin(); it != world.open.cend(); ++it) {
            if (it->key == key && it->fate == Fate::Queued)
                what = QStringLiteral("the answer does not echo request %1 (%2)")
                               .arg(it.key())
                               .arg(describe(m_requests.at(it.key())));
        }
        const auto last = world.lastByKey.constFind(key);
        // The key's history is consulted only when no open request holds the key; a wrong echo is
        // the more exact finding.
        if (what.startsWith(QLatin1String("an answer")) && last != world.lastByKey.cend()) {
            if (last->second == Fate::Answered)
                what = QStringLiteral("request %1 answered twice").arg(last->first);
            else if (last->second == Fate::Withdrawn)
                what = QStringLiteral("request %1 answered after it was withdrawn")
                               .arg(last->first);
        }
        fault(QStringLiteral("%1: %2").arg(what, describe(tile)));
        return false;
    }
    setWorlds(next);
    return true;
}

// Worlds in which no queued request has this key are kept unchanged; a failure report does not
// rule any out.
void SoakModel::segmentFailed(const QString &key)
{
    for (World &world : m_worlds) {
        for (auto it = world.open.begin(); it != world.open.end(); ++it) {
            if (it->fate == Fate::Queued && it->key == key) {
                // Its task leaves the pending set at a moment we cannot see.
                m_silentTasks.insert(m_requests.at(it.key()).task());
                world.close(it.key(), Fate::Failed);
                break;
            }
        }
    }
}

// Call only once the worker is idle, since anything still queued is then taken as lost. Parked
// requests may remain, as they are not owed an answer.
bool SoakModel::settle()
{
    if (broken())
        return false;
    QVector<World> next;
    for (const World &world : m_worlds) {
        const bool owesNothing = std::none_of(
                world.open.cbegin(), world.open.cend(),
                [](const Instance &instance) { return instance.fate == Fate::Queued; });
        if (owesNothing)
            next.append(world);
    }
    if (next.isEmpty()) {
        QStringList lost;
        const World &world = m_worlds.first();
        for (auto it = world.open.cbegin(); it != world.open.cend(); ++it) {
            // Five lost requests are enough to identify the fault; the rest are left out of the
            // text.
            if (it->fate != Fate::Queued || lost.size() >= 5)
                continue;
            const Request &made = m_requests.at(it.key());
            lost << QStringLiteral("#%1 page %2 %3 canvas %4x%5 zoom %6 flags %7 key %8")
                            .arg(it.key())
                            .arg(made.page)
                            .arg(rectText(made.rect))
                            .arg(made.canvas.width())
                            .arg(made.canvas.height())
                            .arg(made.zoom)
                            .arg(made.flags)
                            .arg(it->key);
        }
        fault(QStringLiteral("answers lost, the worker being idle: %1").arg(lost.join("; ")));
        return false;
    }
    m_worlds = next;
    return true;
}

// Must hold in every World: one where the outcome could not be followed is enough to refuse. A
// task with no live request there is certain to be accepted or dropped and does not count as a
// race.
bool SoakModel::mayMake(const Task &task) const
{
    if (m_silentTasks.contains(task) || broken())
        return false;
    bool racing = false;
    for (const World &world : m_worlds) {
        const QVector<int> live = world.liveOf(task, m_requests);
        if (live.isEmpty())
            continue;
        // The one race followed: an equal request still owed and not stopped, whose answer may
        // or may not reach the worker first. With more than one such request a StopRender
        // could not tell which one it takes out of its queue.
        if (live.size() > 1 || !world.pending.contains(task)
            || world.open.value(live.first()).stoppedBefore != 0)
            return false;
        racing = true;
    }
    // A race is followed only with one live request per World, so it at most doubles their number.
    // Starting from 4 or fewer therefore ends with no more than 8.
    return !racing || m_worlds.size() <= MaxWorldsForDuplicates / 2;
}

QVector<SoakModel::Request> SoakModel::parkedRequests() const
{
    QVector<Request> parked;
    if (broken())
        return parked;
    QSet<Task> seen;
    const World &world = m_worlds.first();
    for (auto it = world.open.cbegin(); it != world.open.cend(); ++it) {
        const Request &made = m_requests.at(it.key());
        // One request per task is enough, because a single stop releases all the parked requests
        // for it.
        if (it->fate == Fate::Parked && !seen.contains(made.task())) {
            seen.insert(made.task());
            parked.append(made);
        }
    }
    return parked;
}

// Takes the largest number over all Worlds, so 0 means that no World still expects an answer.
int SoakModel::owed() const
{
    int most = 0;
    for (const World &world : m_worlds) {
        most = qMax(most,
                    int(std::count_if(world.open.cbegin(), world.open.cend(),
                                      [](const Instance &instance) {
                                          return instance.fate == Fate::Queued;
                                      })));
    }
    return most;
}

QVector<SoakModel::Counts> SoakModel::counts() const
{
    QVector<Counts> all;
    for (const World &world : m_worlds) {
        Counts counts = world.counts;
        counts.sent = m_requests.size();
        for (const Instance &instance : world.open) {
            // The open set holds only queued and parked requests, since close removes the others;
            // whatever is not queued is parked.
            if (instance.fate == Fate::Queued)
                ++counts.queued;
            else
                ++counts.parked;
        }
        all.append(counts);
    }
    return all;
}

void SoakModel::fault(const QString &text)
{
    // The readings stay as they were before the event that none of them explains, for the
    // counts; nothing after it is judged.
    m_faults.append(text);
    m_broken = true;
}

QString SoakModel::describe(const Request &request)
{
    return QStringLiteral("page %1 %2 canvas %3x%4 zoom %5 flags %6")
            .arg(request.page)
            .arg(rectText(request.rect))
            .arg(request.canvas.width())
            .arg(request.canvas.height())
            .arg(request.zoom, 0, 'g', 17)
            .arg(request.flags);
}

QString SoakModel::describe(const LoEvent::PayloadNewTile &tile) const
{
    return QStringLiteral("NewTile page %1 %2 canvas %3x%4 zoom %5 flags %6 key %7")
            .arg(tile.pageIndex)
            .arg(rectText(tile.rect))
            .arg(tile.canvasSize.width())
            .arg(tile.canvasSize.height())
            .arg(double(tile.zoom))
            .arg(int(tile.renderRequest))
            .arg(tile.sharedMemKey);
}
