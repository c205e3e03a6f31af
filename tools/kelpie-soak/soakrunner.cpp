/*
 * Runs a random but seeded load against a worker process and judges what comes back. run starts
 * the worker, soak repeats step and pump until time is up, then either drain collects everything
 * owed or the client leaves abruptly, and the checks fill a report. Each modelled message is told
 * to m_model before it is written, in the same order, because the model relies on that order.
 * Incoming messages arrive in onMessage while pump waits; it feeds the model, the held tiles and
 * the queue of expected office replies. The result is a pass only if m_failures stays empty.
 */
#include "soakrunner.h"

#include "processstatus.h"
#include "rawframe.h"
#include "sysvsegments.h"

#include <LibreOfficeKit/LibreOfficeKitEnums.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// One stream is shared by all output. The lines written to it end in Qt::endl, which flushes, so
// progress and faults appear at once even if the run is killed later.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// How many answers may be owed before the soak waits for some, and how many tiles it keeps.
constexpr int MaxOwed = 32;
constexpr int MaxHeld = 24;
// Settles what a StopRender or ClearTasks left open, and shows a hang early.
constexpr int BarrierEveryMs = 250;
// The end of the warm-up, for the memory figures: the office's caches fill in the first minute.
constexpr qint64 WarmUpMs = 60000;
// No progress for this long while draining means the worker is idle or stuck.
constexpr int DrainTimeoutMs = 60000;

const QByteArray TextMime = QByteArrayLiteral("text/plain;charset=utf-8");

// The captured text is the key, which lets the model close exactly the request whose segment could
// not be made.
const QRegularExpression SegmentFailure(QStringLiteral("^Not make shared memory \"([^\"]*)\""));

// Splits the seed so that both halves reach the generator: 4294967298, which is 2^32 + 2, becomes
// the words 2 and 1.
std::array<quint32, 2> seedWords(quint64 seed)
{
    return {quint32(seed), quint32(seed >> 32)};
}

QString kib(qint64 value)
{
    return QStringLiteral("%1 KiB").arg(value);
}

} // namespace

SoakRunner::SoakRunner(const Options &options)
    : m_options(options)
    , m_random(seedWords(options.seed).data(), 2)
{
    m_client.setForwardStandardError(options.verbose);
    // Trace times and the total printed at the end count from here, so they include starting the
    // worker and loading the document.
    m_clock.start();
    // Without a trace of its own a run still keeps one, so that a rare fault can be read
    // afterwards; it is removed when the run passes.
    m_traceOnFailureOnly = options.trace.isEmpty();
    // Seed and process id in the name keep runs that share a folder from overwriting each other's
    // trace.
    const QString traceFile = m_traceOnFailureOnly
            ? QDir(options.traceDir.isEmpty() ? QStringLiteral(".") : options.traceDir)
                      .absoluteFilePath(QStringLiteral("kelpie-soak-%1-%2.trace")
                                                .arg(options.seed)
                                                .arg(QCoreApplication::applicationPid()))
            : options.trace;
    m_trace.setFileName(traceFile);
    // Not being able to write the trace does not stop the run; trace and finishTrace do nothing
    // while the file is closed.
    if (!m_trace.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out() << "cannot write the trace " << traceFile << Qt::endl;
    // Connected before the worker is started, so that messages sent during loading are handled and
    // traced too.
    QObject::connect(&m_client, &KelpieClient::messageReceived, &m_client,
                     [this](const LoEvent::Message &message) { onMessage(message); });
    QObject::connect(&m_client, &KelpieClient::disconnected, &m_client, [this] {
        // checkLeftovers sets m_closing before it closes the link itself; only a disconnect before
        // that is a failure. Either way no new traffic is generated.
        if (!m_closing)
            fail(QStringLiteral("the worker closed the link during the soak"));
        m_stopGenerating = true;
    });
}

void SoakRunner::fail(const QString &text)
{
    // The list is capped so that a fault repeated for the whole run cannot grow it without end.
    // Each one is still printed, and the verdict depends only on whether the list is empty.
    if (m_failures.size() < 50)
        m_failures.append(text);
    out() << "FAULT: " << text << Qt::endl;
}

// Prints only faults added since the last call. They are not put into m_failures here; the
// "answers" check at the end turns them into a failed run.
void SoakRunner::showModelFaults()
{
    const QStringList faults = m_model.faults();
    for (int i = m_modelFaultsShown; i < faults.size(); ++i)
        out() << "FAULT: " << faults.at(i) << Qt::endl;
    m_modelFaultsShown = faults.size();
}

// A failed check enters both the report and m_failures, so one failure is enough to change the
// exit code.
void SoakRunner::check(bool ok, const QString &name, const QString &detail)
{
    m_report.append(QStringLiteral("%1 %2: %3").arg(ok ? "PASS" : "FAIL", name, detail));
    if (!ok)
        m_failures.append(name + QStringLiteral(": ") + detail);
}

bool SoakRunner::startWorker()
{
    // What already lies in the temp folder is noted before the worker starts, so that
    // checkLeftovers does not blame this run for files of earlier ones.
    m_keyFilesBefore = keyFiles();
    m_officeFoldersBefore = officeFolders();
    if (!m_client.start(m_options.worker, m_options.document, 120000)) {
        out() << "cannot start the worker: " << m_client.errorString() << Qt::endl;
        return false;
    }
    m_pid = m_client.process()->processId();
    m_model.setWorkerPid(m_pid);
    // Either message ends the wait, so a document that cannot be loaded is reported at once
    // instead of after three minutes. If both are there, the load status wins.
    const bool loaded = m_client.waitFor(
            [this] {
                return m_client.count(LoEvent::LoadStatus) > 0
                        || m_client.count(LoEvent::Error) > 0;
            },
            180000);
    if (!loaded || m_client.count(LoEvent::LoadStatus) == 0) {
        out() << "the document did not load"
              << (m_client.count(LoEvent::Error)
                          ? QStringLiteral(", error %1")
                                    .arg(LoEvent::decode<int>(m_client.message(LoEvent::Error)))
                          : QString())
              << Qt::endl;
        return false;
    }
    readGeometry();
    return true;
}

void SoakRunner::readGeometry()
{
    m_documentType = LoEvent::decode<int>(m_client.message(LoEvent::DocumentType));
    // Documents that report a page count have parts of their own; the others send page rectangles
    // within a single part, and so m_parts is 1.
    if (m_client.count(LoEvent::PageCount) > 0) {
        m_parts = qMax(1, LoEvent::decode<int>(m_client.message(LoEvent::PageCount)));
        for (const LoEvent::Message &message : m_client.messages(LoEvent::PageSize))
            m_partSizes.append(LoEvent::decode<LoEvent::PayloadPageSize>(message).size);
    } else {
        const QList<QRect> pages = LoEvent::decode<QList<QRect>>(
                m_client.message(LoEvent::PageRectangles));
        m_parts = 1;
        if (!pages.isEmpty())
            m_partSizes.append(pages.first().size());
    }
    if (m_partSizes.isEmpty() || m_partSizes.first().isEmpty())
        m_partSizes = {QSize(12240, 15840)};

    // A small pool of areas, so that requests meet their duplicates and keys come round again.
    const int pages = qMin(m_parts, 3);
    const QVector<double> zooms {1.0, 0.5, 2.0};
    for (int page = 0; page < pages; ++page) {
        for (int cell = 0; cell < 4; ++cell) {
            // Cells 0 to 3 start at (0,0), (3840,0), (0,3840) and (3840,3840), so they touch
            // without overlapping.
            const QPoint at((cell % 2) * 3840, (cell / 2) * 3840);
            for (double zoom : zooms) {
                SoakModel::Request high;
                high.page = page;
                high.rect = QRect(at, QSize(3840, 3840));
                high.canvas = QSize(256, 256);
                high.zoom = zoom;
                m_pool.append(high);
                // Painted at its own size: the low-priority queue, newest first.
                SoakModel::Request low = high;
                // The rectangle differs from the high one in position and size, so the two are
                // separate tasks although one lies inside the other.
                low.rect = QRect(at + QPoint(100, 100), QSize(256, 256));
                low.canvas = low.rect.size();
                m_pool.append(low);
            }
        }
        // Two rows of four beside each other at each size, of both containers, below the pool.
        for (int row = 0; row < 2; ++row) {
            for (const int twips : {1920, 256}) {
                QVector<SoakModel::Request> tiles;
                for (int column = 0; column < 4; ++column) {
                    SoakModel::Request tile;
                    tile.page = page;
                    // The pool ends at y = 7679, so rows starting at 8000 share no area with it.
                    // The second row starts at 9920 for the large tiles and at 8256 for the small
                    // ones.
                    tile.rect = QRect(column * twips, 8000 + row * twips, twips, twips);
                    // A canvas of the rectangle's own size sends the 256 tiles through the low
                    // queue; 128x128 for a 1920 rectangle makes the others high.
                    tile.canvas = twips == 256 ? tile.rect.size() : QSize(128, 128);
                    tiles.append(tile);
                }
                m_rows.append(tiles);
            }
        }
    }
    // All the loading messages needed have been decoded by now; this must not move above the reads
    // from the log.
    m_client.clearLog();
}

void SoakRunner::onMessage(const LoEvent::Message &message)
{
    using namespace LoEvent;
    // A tile has a line of its own below, with the zoom in full.
    if (message.header.commandType != NewTile)
        trace(QStringLiteral("<- ") + LoEvent::describe(message));
    switch (quint8(message.header.commandType)) {
    case NewTile: {
        const PayloadNewTile tile = LoEvent::decode<LoEvent::PayloadNewTile>(message);
        if (m_trace.isOpen())
            trace(QStringLiteral("answer %1 page %2 %3,%4 %5x%6 canvas %7x%8 zoom %9 flags %10")
                          .arg(tile.sharedMemKey)
                          .arg(tile.pageIndex)
                          .arg(tile.rect.x())
                          .arg(tile.rect.y())
                          .arg(tile.rect.width())
                          .arg(tile.rect.height())
                          .arg(tile.canvasSize.width())
                          .arg(tile.canvasSize.height())
                          .arg(double(tile.zoom), 0, 'g', 17)
                          .arg(int(tile.renderRequest)));
        // The model judges the answer before the tile joins m_held, since giving it back later
        // makes the key legal to hand out again.
        m_model.answerReceived(tile);
        showModelFaults();
        // Read what the kit painted: the segment must be there and hold the whole canvas.
        const QImage image = m_client.attachTile(tile, false);
        if (image.isNull())
            fail(QStringLiteral("tile %1 cannot be read").arg(tile.sharedMemKey));
        else
            ++m_tilesRead;
        // Kept even if the image could not be read: the worker did hand out the key, so it has to
        // be given back like any other.
        m_held.append(tile);
        break;
    }
    case ProcessingStatus: {
        const bool value = LoEvent::decode<bool>(message);
        // The status is expected to alternate, so two equal values in a row mean that a change was
        // lost or sent twice.
        if (!m_statuses.isEmpty() && m_statuses.last() == value) {
            ++m_statusRepeats;
            fail(QStringLiteral("ProcessingStatus %1 sent twice in a row").arg(value));
        }
        m_statuses.append(value);
        break;
    }
    case CallbackTextSelection:
    case SaveAsStatus:
    case CallbakUnoCommand: {
        const quint8 type = quint8(message.header.commandType);
        if (m_replies.isEmpty()) {
            fail(QStringLiteral("office reply %1 nobody asked for")
                         .arg(LoEvent::describe(message)));
            break;
        }
        // Replies must come in the order of their commands, so the oldest expectation is the one
        // this message has to meet.
        const ExpectedReply expected = m_replies.dequeue();
        QString echo;
        Reply reply = Reply::TextSelection;
        if (type == SaveAsStatus) {
            reply = Reply::SaveAs;
            const PayloadSaveAsStatus status = LoEvent::decode<LoEvent::PayloadSaveAsStatus>(
                    message);
            // Joined in the same form as the echo that sendOfficeCommand queued, so path and
            // format are compared in one step.
            echo = status.path + QLatin1Char('|') + status.format;
        } else if (type == CallbakUnoCommand) {
            reply = Reply::UnoValues;
            echo = QString::fromUtf8(LoEvent::decode<LoEvent::PayloadUnoEvent>(message).command);
        }
        if (reply != expected.reply || echo != expected.echo)
            fail(QStringLiteral("office reply out of order: %1 where %2 was due")
                         .arg(LoEvent::describe(message), expected.echo));
        // The barrier counts as reached even if the reply was the wrong one. That mismatch is
        // already a failure, and the waits on m_barrierReached can still end.
        m_barrierReached = expected.barrier;
        if (m_trace.isOpen())
            trace(QStringLiteral("reached %1").arg(expected.barrier));
        m_model.barrierReached(expected.barrier);
        showModelFaults();
        break;
    }
    case Debug: {
        ++m_debugLines;
        const QString text = LoEvent::decode<QString>(message);
        const QRegularExpressionMatch failure = SegmentFailure.match(text);
        if (failure.hasMatch()) {
            ++m_segmentFailures;
            // The model has to know, or the request would stay owed and be reported a second time
            // as a lost answer.
            m_model.segmentFailed(failure.captured(1));
            fail(QStringLiteral("the worker could not make a segment: %1").arg(text));
        } else if (text.startsWith(QLatin1String("Bad canvas"))) {
            ++m_badCanvasLines;
        }
        break;
    }
    case CallbakEvent:
        ++m_callbacks;
        break;
    case Error:
        fail(QStringLiteral("Error %1 during the soak").arg(LoEvent::decode<int>(message)));
        break;
    // Types with no case of their own are only counted; they do not fail the run.
    default:
        ++m_stray;
        break;
    }
}

// The condition is never true, so this waits for the full time while incoming messages are
// delivered to onMessage. Callers must expect m_held, m_replies and the model to have changed
// afterwards.
void SoakRunner::pump(int ms)
{
    m_client.waitFor([] { return false; }, ms);
    // A run killed for taking too long keeps its trace up to the last tenth of a second.
    if (m_trace.isOpen() && m_clock.elapsed() - m_traceFlushed >= 100) {
        m_trace.flush();
        m_traceFlushed = m_clock.elapsed();
    }
    // The log would keep every message of the run.
    if (m_client.log().size() > 2000)
        m_client.clearLog();
}

// Returns at once, without pumping, if the condition already holds. A lost connection ends the
// wait early, as nothing more can arrive.
bool SoakRunner::waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // Tested once more, because the last pump may have met the condition just as time ran out
        // or the link closed.
        if (timer.hasExpired(timeoutMs) || !m_client.isConnected())
            return condition();
        pump(20);
    }
    return true;
}

LoEvent::PayloadMakePage SoakRunner::toPayload(const SoakModel::Request &request)
{
    return KelpieClient::renderRequest(request.page, request.rect, request.canvas, request.zoom,
                                       LoEvent::RenderRequestFlags(request.flags));
}

// The bytes start out uninitialized, and the loop sets every one of them.
QByteArray SoakRunner::randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(bounded(256));
    return bytes;
}

SoakModel::Request SoakRunner::poolRequest()
{
    // bounded(n) must stay below n, since its result is used directly as an index here and in many
    // other places.
    SoakModel::Request request = m_pool.at(bounded(m_pool.size()));
    if (request.high()) {
        static const QVector<QSize> canvases {{256, 256}, {128, 128}, {256, 128}, {200, 300},
                                              {512, 512}, {1, 1},     {3, 700}};
        // None of these sizes is 3840x3840, so the request stays in the high queue. The canvas is
        // not part of the task, so the same area asked for at another size is still a duplicate.
        request.canvas = canvases.at(bounded(canvases.size()));
    }
    // Flags with Visible set are all answered and echoed as sent.
    const int flags = bounded(20);
    // One request in twenty gets each of the two unusual flag sets, the other eighteen the plain
    // one.
    request.flags = flags == 0 ? int(LoEvent::Visible | LoEvent::Cached) : (flags == 1 ? 5 : 1);
    // The same area at a zoom the worker takes for the same.
    if (request.zoom == 1.0 && bounded(3) == 0)
        request.zoom = 1.000001;
    // Zooms that are no number, infinite or absurd are the client's business: echoed, one task.
    if (bounded(50) == 0) {
        static const QVector<double> odd {qQNaN(), qInf(), -qInf(), -1.0, 1e30};
        // The two infinities share one identity, NaN has its own, -1.0 becomes -100, and 1e30 is
        // told apart by its bits.
        request.zoom = odd.at(bounded(odd.size()));
    }
    return request;
}

SoakModel::Request SoakRunner::silentRequest()
{
    // Never answered, so its area is never asked for again: one of its own every time.
    SoakModel::Request request;
    request.page = 0;
    // The counter goes up with every call, so the first area starts at x = 1000256 and none is
    // used twice. Callers may therefore send the request without asking mayMake.
    request.rect = QRect(1000000 + 256 * ++m_uniqueCounter, 0, 256, 256);
    request.zoom = 1.0;
    // Two cases lack the Visible flag; the other three keep it but have a canvas that is too
    // large, of zero width or of negative width. The model still counts them all as accepted and
    // gives each a key.
    switch (bounded(5)) {
    case 0:
        request.canvas = QSize(64, 64);
        request.flags = LoEvent::NoFlags;
        break;
    case 4:
        // More bytes than a segment size can say.
        request.canvas = QSize(50000, 50000);
        break;
    case 1:
        request.canvas = QSize(64, 64);
        request.flags = LoEvent::Cached;
        break;
    case 2:
        request.canvas = QSize(0, 64);
        break;
    default:
        request.canvas = QSize(-8, 16);
        break;
    }
    return request;
}

// Must be called immediately before the request is written, and only once, because the model
// numbers requests and assigns keys in call order.
void SoakRunner::recordMake(const SoakModel::Request &request)
{
    const int id = m_model.makeSent(request);
    if (m_trace.isOpen())
        trace(QStringLiteral("make #%1 %3 worlds %4 %2")
                      .arg(id)
                      .arg(SoakModel::describe(request))
                      .arg(m_model.lastKey())
                      .arg(m_model.worlds()));
    // Duplicates and stops pick from what was asked for lately.
    if (request.answerable()) {
        m_recent.append(request);
        // Only the last twelve are kept, so that stops and repeats mostly meet requests that are
        // still pending or just answered.
        if (m_recent.size() > 12)
            m_recent.removeFirst();
    }
}

void SoakRunner::sendMake(const SoakModel::Request &request)
{
    // One request in five goes out as MakePage. The model treats both types alike, so nothing else
    // depends on the choice.
    const LoEvent::CommandType type = bounded(5) == 0 ? LoEvent::MakePage : LoEvent::MakeTile;
    recordMake(request);
    m_client.sendMessage(LoEvent::Message(type, toPayload(request)));
}

void SoakRunner::sendMakeMalformed(const SoakModel::Request &request)
{
    // Frames the worker must take as the request they carry.
    const QByteArray payload = LoEvent::encode(toPayload(request));
    ++m_malformed;
    // The model is given an ordinary request: the damage is only in the framing, and the worker is
    // expected to answer as usual. The caller must have asked mayMake first.
    recordMake(request);
    switch (bounded(3)) {
    case 0: {
        // Bytes after the end of the record.
        const QByteArray tail = randomBytes(1 + bounded(32));
        sendRaw(QStringLiteral("make with a tail"),
                rawFrame(LoEvent::MakeTile, payload.size() + tail.size(), payload + tail));
        break;
    }
    case 1:
        // A signature that is not "Office".
        sendRaw(QStringLiteral("make with another signature"),
                rawFrame(LoEvent::MakeTile, payload.size(), payload, randomBytes(6)));
        break;
    default: {
        // One frame in pieces, the first cut inside the header.
        const QByteArray bytes = rawFrame(LoEvent::MakeTile, payload.size(), payload);
        const int first = 1 + bounded(10);
        // The second cut lies between the first and the last byte, so the last piece always holds
        // at least one byte, while the middle one may be empty.
        const int second = first + bounded(bytes.size() - first);
        sendRaw(QStringLiteral("make in pieces, first"), bytes.left(first));
        // Waiting between the pieces gives each a chance to go out by itself instead of being
        // joined with the next.
        pump(1);
        sendRaw(QStringLiteral("make in pieces, second"), bytes.mid(first, second - first));
        pump(1);
        sendRaw(QStringLiteral("make in pieces, last"), bytes.mid(second));
        break;
    }
    }
}

void SoakRunner::sendShortMake()
{
    // A record cut short: the worker keeps the null rectangle, the invalid canvas and Visible
    // for what the payload does not reach, and reads the zoom it does not reach as 0.
    // Offsets: page 0, rectangle 4, canvas 20, zoom 28, flags 36, end 40.
    const int length = 4 + bounded(36);
    SoakModel::Request sent = length >= 28 ? poolRequest() : silentRequest();
    if (length < 20)
        sent.page = 1000 + m_uniqueCounter;
    // From here there are two versions: sent is what the bytes are cut from, read is what the
    // worker makes of them. With length 30, page, rectangle and canvas are kept, while the zoom
    // reads as 0.
    SoakModel::Request read = sent;
    if (length < 20)
        read.rect = QRect();
    if (length < 28)
        read.canvas = QSize();
    if (length < 36)
        read.zoom = 0;
    // The flags end at byte 40, which no length here reaches, so they read as Visible whatever was
    // sent.
    read.flags = LoEvent::Visible;
    // The question concerns the request as read; a zoom cut to 0 makes it a different task from
    // the one drawn from the pool.
    if (!m_model.mayMake(read.task()))
        return;
    ++m_malformed;
    recordMake(read);
    const QByteArray payload = LoEvent::encode(toPayload(sent)).left(length);
    sendRaw(QStringLiteral("make cut short"), rawFrame(LoEvent::MakeTile, length, payload));
}

void SoakRunner::sendStop(const SoakModel::Request &request)
{
    ++m_stops;
    if (m_trace.isOpen())
        trace(QStringLiteral("stop %1").arg(SoakModel::describe(request)));
    // The model hears of the stop first and matches it by task and queue, so the canvas in the
    // request matters although it is not part of the task.
    m_model.stopSent(request);
    m_client.stopRender(toPayload(request));
}

void SoakRunner::sendClear()
{
    ++m_clears;
    trace(QStringLiteral("clear"));
    m_model.clearSent();
    LoEvent::Message message;
    message.header.commandType = LoEvent::ClearTasks;
    // Any payload is ignored.
    if (bounded(2) == 0)
        message.payload = randomBytes(bounded(16));
    m_client.sendMessage(message);
}

// Removes the tile from m_held and reports its key to the model before the worker. m_held.size() +
// m_givenBack is therefore the number of tiles ever received, which drain uses to see progress.
void SoakRunner::giveBack(int index)
{
    const QString key = m_held.takeAt(index).sharedMemKey;
    if (m_trace.isOpen())
        trace(QStringLiteral("back %1").arg(key));
    m_model.keyGivenBack(key);
    m_client.removeSharedMem(key);
    ++m_givenBack;
}

void SoakRunner::giveBackAll()
{
    while (!m_held.isEmpty())
        giveBack(0);
}

// Call once for each office command that is replied to, directly before writing it. The queue is
// matched against replies strictly in order, so a missing or misplaced call makes every later
// reply look wrong.
void SoakRunner::expectReply(Reply reply, const QString &echo)
{
    m_replies.enqueue({reply, echo, m_model.barrierSent()});
    if (m_trace.isOpen())
        trace(QStringLiteral("barrier %1").arg(m_replies.last().barrier));
    ++m_barrierSent;
}

// Writes the bytes as they are and only traces them. If the worker is to act on the frame, the
// caller has to tell the model beforehand.
void SoakRunner::sendRaw(const QString &what, const QByteArray &bytes)
{
    trace(QStringLiteral("-> %1 (%2 bytes)").arg(what).arg(bytes.size()));
    m_client.sendBytes(bytes);
}

void SoakRunner::trace(const QString &line)
{
    if (!m_trace.isOpen())
        return;
    const qint64 ms = m_clock.elapsed();
    // Seconds are padded to four places and milliseconds filled with zeros: 12345 ms is written as
    // "  12.345 ", so lines stay aligned and sort by time.
    m_trace.write(QStringLiteral("%1.%2 ")
                          .arg(ms / 1000, 4)
                          .arg(ms % 1000, 3, 10, QLatin1Char('0'))
                          .toUtf8()
                  + line.toUtf8() + '\n');
}

void SoakRunner::finishTrace(bool failed)
{
    if (!m_trace.isOpen())
        return;
    const QString path = m_trace.fileName();
    const bool empty = m_trace.size() == 0;
    m_trace.close();
    // A trace named by the user is never deleted. One the runner named itself is removed when the
    // run passes, and also when it failed without writing anything.
    if (failed && !empty)
        out() << "trace of the run: " << path << Qt::endl;
    else if (m_traceOnFailureOnly)
        QFile::remove(path);
}

// Returns the barrier's number; the caller can wait until m_barrierReached is at least that.
// Everything written before it has then been passed by the worker's office commands.
int SoakRunner::sendBarrier()
{
    expectReply(Reply::TextSelection, QString());
    m_client.getTextSelection(QString::fromLatin1(TextMime));
    return m_barrierSent;
}

void SoakRunner::sendOfficeCommand()
{
    ++m_officeCommands;
    int choice = bounded(10);
    // Typing, formatting and saving change the document, and with it what the office holds.
    if (m_options.noEdits && (choice < 2 || choice == 4 || choice == 9))
        choice = 6;
    switch (choice) {
    case 0:
    case 1: {
        const int letter = 'a' + bounded(26);
        trace(QStringLiteral("-> key %1").arg(QChar(letter)));
        m_client.postKeyEvent(LOK_KEYEVENT_KEYINPUT, letter, 0);
        m_client.postKeyEvent(LOK_KEYEVENT_KEYUP, letter, 0);
        break;
    }
    case 2: {
        LoEvent::PayloadMouseEvent event;
        event.x = 500 + bounded(4000);
        event.y = 500 + bounded(4000);
        event.count = 1;
        event.buttons = 1;
        event.modifier = 0;
        event.pageIndex = m_currentPart;
        // Press and release use the same position and part, which makes them a click rather than a
        // drag.
        event.type = LOK_MOUSEEVENT_MOUSEBUTTONDOWN;
        trace(QStringLiteral("-> click %1,%2 part %3")
                      .arg(event.x)
                      .arg(event.y)
                      .arg(event.pageIndex));
        m_client.postMouseEvent(event);
        event.type = LOK_MOUSEEVENT_MOUSEBUTTONUP;
        m_client.postMouseEvent(event);
        break;
    }
    case 3: {
        const int type = bounded(3);
        const int x = 500 + bounded(4000);
        const int y = 500 + bounded(4000);
        trace(QStringLiteral("-> select %1 %2,%3").arg(type).arg(x).arg(y));
        m_client.postSelectEvent(type, x, y);
        break;
    }
    case 4: {
        static const QVector<QByteArray> commands {".uno:Bold", ".uno:Undo", ".uno:Italic"};
        const QByteArray command = commands.at(bounded(commands.size()));
        trace(QStringLiteral("-> uno ") + QString::fromLatin1(command));
        m_client.postUnoCommand(command);
        break;
    }
    case 5:
        // Remembered because later clicks name the part they are meant for.
        m_currentPart = bounded(m_parts);
        trace(QStringLiteral("-> part %1").arg(m_currentPart));
        m_client.setPart(m_currentPart);
        break;
    case 6:
    case 7:
        sendBarrier();
        break;
    case 8: {
        const QByteArray command = bounded(2) ? QByteArrayLiteral(".uno:Undo")
                                              : QByteArrayLiteral(".uno:Redo");
        // The reply must name this command again, so the command itself is queued as the expected
        // echo.
        expectReply(Reply::UnoValues, QString::fromUtf8(command));
        trace(QStringLiteral("-> values ") + QString::fromLatin1(command));
        m_client.getUnoCommandValues(command);
        break;
    }
    default: {
        // Saving is slow on the office; now and then is enough.
        if (bounded(10) != 0) {
            sendBarrier();
            break;
        }
        const QString path = QDir(QDir::tempPath())
                                     .filePath(
                                             QStringLiteral("kelpie-soak-save-%1.%2")
                                                     .arg(++m_saves % 3)
                                                     .arg(QFileInfo(m_options.document).suffix()));
        expectReply(Reply::SaveAs, path + QLatin1Char('|'));
        trace(QStringLiteral("-> save ") + path);
        m_client.saveAs(path);
        break;
    }
    }
}

void SoakRunner::sendJunkFrame()
{
    // Types the worker does not handle, its own types among them: ignored, the stream in step.
    ++m_malformed;
    static const QVector<qint8> unknown {0, 31, 32, 64, 99, 127, -128, -1};
    // Half of the frames use a type from the list and half one from 1 to 17. The negative entries
    // become 128 and 255 when cast to an unsigned byte.
    const qint8 type = bounded(2) ? unknown.at(bounded(unknown.size())) : qint8(1 + bounded(17));
    const QByteArray payload = randomBytes(bounded(48));
    // One frame in four has a random signature. The model is told nothing about junk, because it
    // must have no effect on requests or keys.
    const QByteArray signature = bounded(4) ? QByteArray(LoEvent::EVENT_ID, 6) : randomBytes(6);
    sendRaw(QStringLiteral("junk type %1").arg(type),
            rawFrame(quint8(type), payload.size(), payload, signature));
}

void SoakRunner::sendNegativeSize()
{
    // Sizes from -11 to -1 make the header the whole message, read with an empty payload.
    ++m_malformed;
    const qint32 size = -1 - bounded(11);
    switch (bounded(5)) {
    case 0:
        sendJunkFrame();
        sendRaw(QStringLiteral("unknown type, size %1").arg(size),
                rawFrame(quint8(40 + bounded(80)), size));
        break;
    case 1:
        // Although malformed, this frame still clears the queues, so it is counted, traced and
        // modelled like a regular clear.
        ++m_clears;
        trace(QStringLiteral("clear"));
        m_model.clearSent();
        sendRaw(QStringLiteral("clear, size %1").arg(size), rawFrame(LoEvent::ClearTasks, size));
        break;
    case 2:
        // A null MIME type; the reply still comes, in turn.
        expectReply(Reply::TextSelection, QString());
        sendRaw(QStringLiteral("text selection, size %1").arg(size),
                rawFrame(LoEvent::GetTextSelection, size));
        break;
    case 3:
        // An empty payload is read as part 0, so the remembered part has to follow, or later
        // clicks would name the wrong one.
        m_currentPart = 0;
        sendRaw(QStringLiteral("part, size %1").arg(size), rawFrame(LoEvent::SetPart, size));
        break;
    default: {
        // Stops page 0, the null rectangle, zoom 0: nothing the soak asks for.
        SoakModel::Request empty;
        empty.page = 0;
        empty.rect = QRect();
        empty.canvas = QSize();
        empty.zoom = 0;
        ++m_stops;
        if (m_trace.isOpen())
            trace(QStringLiteral("stop %1").arg(SoakModel::describe(empty)));
        m_model.stopSent(empty);
        sendRaw(QStringLiteral("stop, size %1").arg(size), rawFrame(LoEvent::StopRender, size));
        break;
    }
    }
}

// Does one random thing per call. Waiting for overdue answers and returning tiles come first; only
// then does a roll of 0 to 99 choose the traffic, and each branch covers the numbers up to its own
// limit.
void SoakRunner::step()
{
    // The model must not run far ahead of the worker: with 32 answers owed in any World, this step
    // only waits.
    if (m_model.owed() >= MaxOwed) {
        pump(5);
        return;
    }
    // Above the limit a tile always goes back, below it in about one step of three. A random one
    // is picked, so keys return in a different order from the one they were given out in.
    if (!m_held.isEmpty() && (m_held.size() > MaxHeld || bounded(3) == 0)) {
        giveBack(bounded(m_held.size()));
        return;
    }
    const int roll = bounded(100);
    if (roll < 10) {
        // Now and then a whole row is asked for without Visible: painted, never answered.
        QVector<SoakModel::Request> row = m_rows.at(bounded(m_rows.size()));
        // Without Visible the tasks of the row enter the model's silent set, and mayMake refuses
        // them for the rest of the run.
        const int flags = bounded(10) == 0 ? int(LoEvent::Cached) : int(LoEvent::Visible);
        for (SoakModel::Request &request : row) {
            request.flags = flags;
            if (m_model.mayMake(request.task()))
                sendMake(request);
        }
    } else if (roll < 40) {
        const SoakModel::Request request = poolRequest();
        if (m_model.mayMake(request.task()))
            sendMake(request);
    } else if (roll < 47) {
        // A request whose equal may be pending or just answered: dropped or accepted.
        if (!m_recent.isEmpty()) {
            SoakModel::Request request = m_recent.at(bounded(m_recent.size()));
            if (request.high() && bounded(2))
                request.canvas = QSize(192, 192);
            if (m_model.mayMake(request.task()))
                sendMake(request);
        }
    } else if (roll < 51) {
        sendMake(silentRequest());
    } else if (roll < 53) {
        SoakModel::Request parked;
        parked.page = -1;
        // There are only three such areas, so repeats meet a pending one and are dropped. mayMake
        // is not needed: parked requests are never answered, so no race can arise.
        parked.rect = QRect(bounded(3) * 256, 0, 256, 256);
        parked.canvas = QSize(64, 64);
        sendMake(parked);
    } else if (roll < 56) {
        sendShortMake();
    } else if (roll < 60) {
        const SoakModel::Request request = poolRequest();
        if (m_model.mayMake(request.task()))
            sendMakeMalformed(request);
    } else if (roll < 70) {
        if (!m_recent.isEmpty()) {
            SoakModel::Request request = m_recent.at(bounded(m_recent.size()));
            // Now and then the stop names the other queue: nothing is taken out, the request is
            // still answered, but no longer pending.
            if (bounded(8) == 0)
                request.canvas = request.high() ? request.rect.size() : request.rect.size() / 2;
            sendStop(request);
        }
    } else if (roll < 72) {
        sendClear();
    } else if (roll < 73) {
        // A key the worker never gave out: it ignores it and never hands it out.
        const QString key = QStringLiteral("SOAK_%1").arg(++m_bogusKeys);
        if (m_trace.isOpen())
            trace(QStringLiteral("back %1").arg(key));
        m_client.removeSharedMem(key);
    } else if (roll < 90) {
        sendOfficeCommand();
    } else if (roll < 96) {
        sendJunkFrame();
    } else {
        sendNegativeSize();
    }
}

// The order matters: settle takes everything still queued as lost, so it may run only after the
// barrier and after answers have stopped arriving.
void SoakRunner::drain()
{
    // Nothing new: the page -1 requests go, the open readings are settled by a request whose
    // key tells how many were accepted, and then everything owed must arrive.
    for (const SoakModel::Request &parked : m_model.parkedRequests())
        sendStop(parked);
    // Worlds that disagree on how many requests were accepted predict different keys for the
    // probe, so its answer removes the wrong ones. Three tries limit the time spent; any that
    // remain are left to the barrier and to settle.
    for (int probe = 0; probe < 3 && m_model.worlds() > 1 && !m_model.broken(); ++probe) {
        SoakModel::Request request;
        request.page = 0;
        request.rect = QRect(2000000 + 256 * ++m_uniqueCounter, 0, 256, 256);
        request.canvas = request.rect.size();
        const int before = m_held.size() + m_givenBack;
        sendMake(request);
        // Compares the number of tiles ever received, so the wait ends with any new answer, not
        // necessarily the probe's own.
        waitUntil([&] { return m_held.size() + m_givenBack > before; }, DrainTimeoutMs);
    }
    const int barrier = sendBarrier();
    waitUntil([&] { return m_barrierReached >= barrier; }, DrainTimeoutMs);

    int answers = m_held.size() + m_givenBack;
    for (;;) {
        const bool done = waitUntil([&] { return m_model.owed() == 0; }, DrainTimeoutMs);
        // Another round is granted only if answers arrived during the last one. A slow worker can
        // thus take longer than one timeout, while a stuck one ends the loop.
        if (done || m_held.size() + m_givenBack == answers)
            break;
        answers = m_held.size() + m_givenBack;
    }
    m_model.settle();
    showModelFaults();
    // Requests that are never answered leave the pending set once painted; then it is empty.
    waitUntil([&] { return !m_statuses.isEmpty() && !m_statuses.last(); }, DrainTimeoutMs);
}

void SoakRunner::soak()
{
    QElapsedTimer clock;
    clock.start();
    qint64 lastBarrier = 0;
    qint64 lastSample = 0;
    qint64 lastProgress = 0;
    // A tenth of the run, but at most a minute: a run of 300 s warms up for 30 s, one of 600 s or
    // more for 60 s.
    const qint64 warmUpMs = qMin<qint64>(WarmUpMs, qint64(m_options.seconds) * 100);
    while (clock.elapsed() < qint64(m_options.seconds) * 1000 && !m_stopGenerating
           && !m_model.broken()) {
        step();
        pump(1);
        const qint64 now = clock.elapsed();
        // Regular barriers limit how long stops and duplicates stay undecided, which keeps the
        // number of Worlds small enough for mayMake to allow new races.
        if (now - lastBarrier >= BarrierEveryMs) {
            lastBarrier = now;
            sendBarrier();
        }
        if (now - lastSample >= 1000) {
            lastSample = now;
            const Memory memory = sampleMemory();
            // An rss of 0 means no sample has been kept yet. A failed reading also gives 0, so it
            // is tried again a second later.
            if (m_memoryWarm.rss == 0 && now >= warmUpMs)
                m_memoryWarm = memory;
        }
        if (now - lastProgress >= 30000) {
            lastProgress = now;
            const SoakModel::Counts counts = m_model.counts().value(0);
            const Memory memory = sampleMemory();
            out() << now / 1000 << " s: sent " << counts.sent << ", answered " << counts.answered
                  << ", owed " << counts.queued << ", held " << m_held.size() << ", RSS "
                  << kib(memory.rss) << " (anonymous " << kib(memory.anonymous) << "), readings "
                  << m_model.worlds() << Qt::endl;
        }
        // An office command the worker never answers shows a hang.
        if (m_barrierSent - m_barrierReached > 200
            && !waitUntil([&] { return m_barrierSent - m_barrierReached <= 100; },
                          DrainTimeoutMs)) {
            fail(QStringLiteral("the worker stopped answering office commands"));
            break;
        }
    }
    m_soakMs = clock.elapsed();
    // A run that ended before its warm-up was over takes the last state as the baseline, which
    // leaves little growth to report.
    if (m_memoryWarm.rss == 0)
        m_memoryWarm = sampleMemory();
}

void SoakRunner::reportTraffic()
{
    const QVector<SoakModel::Counts> all = m_model.counts();
    const SoakModel::Counts counts = all.value(0);
    QString ambiguity;
    if (all.size() > 1)
        ambiguity = QStringLiteral(" (%1 readings still open; the first shown)").arg(all.size());
    m_report.append(QStringLiteral("requests sent %1: accepted %2, dropped as duplicates %3, "
                                   "answered %4 (%5 of them after a StopRender or ClearTasks), "
                                   "withdrawn %6, unanswered by design %7, failed %8, owed %9%10")
                            .arg(counts.sent)
                            .arg(counts.accepted)
                            .arg(counts.dropped)
                            .arg(counts.answered)
                            .arg(counts.answeredAfterStop)
                            .arg(counts.withdrawn)
                            .arg(counts.silent)
                            .arg(counts.failed)
                            .arg(counts.queued)
                            .arg(ambiguity));
    m_report.append(QStringLiteral("other traffic: %1 stops, %2 clears, %3 keys given back, %4 "
                                   "office commands (%5 replies), %6 malformed frames, %7 tiles "
                                   "read, %8 callbacks, %9 debug lines")
                            .arg(m_stops)
                            .arg(m_clears)
                            .arg(m_givenBack)
                            .arg(m_officeCommands)
                            .arg(m_barrierReached)
                            .arg(m_malformed)
                            .arg(m_tilesRead)
                            .arg(m_callbacks)
                            .arg(m_debugLines));
    // A run in which nothing was answered has tested nothing and must not pass.
    check(counts.answered > 0, QStringLiteral("traffic"),
          QStringLiteral("%1 answers").arg(counts.answered));
}

void SoakRunner::checkAnswers()
{
    const QStringList faults = m_model.faults();
    check(faults.isEmpty() && !m_model.broken(), QStringLiteral("answers"),
          faults.isEmpty() ? QStringLiteral("every answer once, for a request accepted and not "
                                            "withdrawn; none lost; no key out of turn")
                           : faults.first());
    // An empty queue means every command was answered; replies of the wrong kind or order were
    // already recorded as failures on arrival.
    check(m_replies.isEmpty(), QStringLiteral("office replies"),
          QStringLiteral("%1 of %2 in order").arg(m_barrierReached).arg(m_barrierSent));
    check(m_statusRepeats == 0 && !m_statuses.isEmpty() && !m_statuses.last(),
          QStringLiteral("processing status"),
          QStringLiteral("%1 changes, %2 repeated, last %3")
                  .arg(m_statuses.size())
                  .arg(m_statusRepeats)
                  .arg(m_statuses.isEmpty() ? QStringLiteral("none")
                                            : (m_statuses.last() ? "true" : "false")));
    check(m_segmentFailures == 0, QStringLiteral("segments made"),
          QStringLiteral("%1 failures").arg(m_segmentFailures));

    // One segment in use per tile the client still holds, then none once all are back; the
    // worker keeps given-back ones for reuse, attached by nobody.
    const int heldSegments = workerSegments(true);
    check(heldSegments == m_held.size(), QStringLiteral("segments while holding"),
          QStringLiteral("%1 segments of the worker in use for %2 held keys")
                  .arg(heldSegments)
                  .arg(m_held.size()));
    giveBackAll();
    // The barrier is written after the give-backs, so its reply shows that the worker has got past
    // them before the segments are counted again.
    const int barrier = sendBarrier();
    waitUntil([&] { return m_barrierReached >= barrier; }, DrainTimeoutMs);
    const int liveSegments = workerSegments(true);
    check(liveSegments == 0, QStringLiteral("segments after give-back"),
          QStringLiteral("%1 segments of the worker in use, %2 kept for reuse")
                  .arg(liveSegments)
                  .arg(workerSegments() - liveSegments));
}

void SoakRunner::checkLeftovers()
{
    // Set before closing, or the disconnect handler would record this intended end as a failure.
    m_closing = true;
    m_client.close();
    const bool exited = m_client.waitForFinished(30000);
    check(exited && m_client.exitStatus() == QProcess::NormalExit && m_client.exitCode() == 0,
          QStringLiteral("worker exit"),
          exited ? QStringLiteral("%1, code %2")
                           .arg(m_client.exitStatus() == QProcess::NormalExit ? "normal" : "crash")
                           .arg(m_client.exitCode())
                 : QStringLiteral("still running 30 s after the client left"));
    // Counts every segment the worker created, in use or not. An unreadable list gives -1 and
    // fails here as well, instead of passing for none left.
    const int leftSegments = workerSegments();
    check(leftSegments == 0, QStringLiteral("ipcs -m"),
          QStringLiteral("%1 segments created by pid %2 left").arg(leftSegments).arg(m_pid));
    const auto checkNoneLeft = [this](const QString &what, QStringList left,
                                      const QStringList &before) {
        // The list is taken by value, so entries that existed before the worker started can be
        // removed from it without touching the caller's.
        for (const QString &old : before)
            left.removeAll(old);
        check(left.isEmpty(), what,
              left.isEmpty() ? QStringLiteral("none left in %1").arg(QDir::tempPath())
                             : QStringLiteral("left in %1: %2")
                                       .arg(QDir::tempPath(), left.mid(0, 5).join(", ")));
    };
    checkNoneLeft(QStringLiteral("key files"), keyFiles(), m_keyFilesBefore);
    checkNoneLeft(QStringLiteral("office folders"),
                  officeFolders().filter(QRegularExpression(QStringLiteral("^lu%1").arg(m_pid))),
                  m_officeFoldersBefore);
    const QString socketFile = QDir(QDir::tempPath()).filePath(m_client.socketName());
    check(!QFileInfo::exists(socketFile), QStringLiteral("socket file"),
          QFileInfo::exists(socketFile) ? QStringLiteral("%1 left").arg(socketFile)
                                        : QStringLiteral("none left"));
    // The saved documents are the soak's own output, not the worker's leftovers, so they are
    // deleted without a check.
    for (const QString &file :
         QDir(QDir::tempPath()).entryList({QStringLiteral("kelpie-soak-save-*")}, QDir::Files))
        QFile::remove(QDir(QDir::tempPath()).filePath(file));
}

void SoakRunner::reportMemory()
{
    // Anonymous memory is the worker's own; the resident total also counts the tiles it holds.
    const QString memory = QStringLiteral("RSS start %1, after warm-up %2, end %3, peak %4; "
                                          "anonymous start %5, after warm-up %6, end %7, peak %8")
                                   .arg(kib(m_memoryStart.rss), kib(m_memoryWarm.rss),
                                        kib(m_memoryEnd.rss), kib(m_memoryPeak.rss),
                                        kib(m_memoryStart.anonymous), kib(m_memoryWarm.anonymous),
                                        kib(m_memoryEnd.anonymous), kib(m_memoryPeak.anonymous));
    // A negative limit turns the check off, and the figures are then only reported.
    if (m_options.maxRssGrowthMiB >= 0) {
        const qint64 growth = m_memoryEnd.anonymous - m_memoryWarm.anonymous;
        // The samples are in KiB and the limit in MiB: a limit of 20 allows 20480 KiB of growth
        // since the warm-up.
        check(growth <= qint64(m_options.maxRssGrowthMiB * 1024), QStringLiteral("memory"),
              memory
                      + QStringLiteral(" (limit: anonymous +%1 MiB after warm-up)")
                                .arg(m_options.maxRssGrowthMiB));
    } else {
        m_report.append(QStringLiteral("INFO memory: ") + memory);
    }
}

// Returns 0 for a pass, 1 if any check or event failed, and 2 if the worker or the document could
// not be started, in which case nothing was judged.
int SoakRunner::run()
{
    out() << "kelpie-soak: seed " << m_options.seed << ", " << m_options.seconds << " s, worker "
          << m_options.worker << ", document " << m_options.document
          << (m_options.abruptEnd ? ", abrupt end" : "") << (m_options.noEdits ? ", no edits" : "")
          << Qt::endl;
    if (m_trace.isOpen())
        out() << "trace: " << m_trace.fileName()
              << (m_traceOnFailureOnly ? " (kept if the run fails)" : "") << Qt::endl;
    if (!startWorker()) {
        finishTrace(true);
        return 2;
    }
    m_memoryStart = sampleMemory();
    out() << "loaded in " << m_clock.elapsed() << " ms: type " << m_documentType << ", " << m_parts
          << " part(s), worker pid " << m_pid << ", RSS " << kib(m_memoryStart.rss) << Qt::endl;

    soak();
    if (m_options.abruptEnd) {
        // The client goes while requests are owed and tiles held: the worker must still take
        // every segment with it.
        for (int i = 0; i < 16 && m_client.isConnected(); ++i) {
            // These are sent without pumping in between, so the answers are still outstanding when
            // checkLeftovers closes the link.
            const SoakModel::Request request = poolRequest();
            if (m_model.mayMake(request.task()))
                sendMake(request);
        }
        // Memory must be sampled while the worker is alive; after checkLeftovers its process is
        // gone.
        m_memoryEnd = sampleMemory();
        m_report.append(QStringLiteral("left with %1 tiles held and up to %2 answers owed")
                                .arg(m_held.size())
                                .arg(m_model.owed()));
        reportTraffic();
        // Neither drain nor settle ran, so missing answers are no fault here; only those that did
        // arrive have been judged.
        check(m_model.faults().isEmpty(), QStringLiteral("answers"),
              m_model.faults().isEmpty() ? QStringLiteral("every answer so far explained")
                                         : m_model.faults().first());
    } else {
        // After a fault nothing more is judged: no waiting for what may never come.
        if (m_client.isConnected() && !m_model.broken())
            drain();
        reportTraffic();
        checkAnswers();
        // Taken after checkAnswers has given all tiles back, so the end figure does not include
        // tiles the client was still holding.
        m_memoryEnd = sampleMemory();
    }
    checkLeftovers();
    reportMemory();

    out() << "---- after " << m_soakMs / 1000.0 << " s of traffic, " << m_clock.elapsed() / 1000.0
          << " s in all ----" << Qt::endl;
    for (const QString &line : qAsConst(m_report))
        out() << line << Qt::endl;
    out() << (m_failures.isEmpty() ? "RESULT: PASS" : "RESULT: FAIL") << Qt::endl;
    // Comes last because only now is it known whether the trace has to be kept.
    finishTrace(!m_failures.isEmpty());
    return m_failures.isEmpty() ? 0 : 1;
}

SoakRunner::Memory SoakRunner::sampleMemory()
{
    // Nothing read (the worker gone) counts as nothing sampled.
    const ProcessStatus status = ProcessStatus::of(m_pid);
    Memory memory;
    memory.rss = qMax<qint64>(0, status.residentKiB);
    memory.anonymous = qMax<qint64>(0, status.anonymousKiB);
    // The peak is the highest of the samples taken, about one a second during the soak, so a
    // shorter spike can be missed.
    m_memoryPeak.rss = qMax(m_memoryPeak.rss, memory.rss);
    m_memoryPeak.anonymous = qMax(m_memoryPeak.anonymous, memory.anonymous);
    return memory;
}

int SoakRunner::workerSegments(bool inUseOnly) const
{
    // The creator's pid tells the worker's segments from others'.
    bool readable = false;
    const int count = (inUseOnly ? SysVSegments::inUse(m_pid, &readable)
                                 : SysVSegments::createdBy(m_pid, &readable))
                              .size();
    // The value -1 keeps an unreadable list apart from an empty one, which the callers would
    // otherwise take as proof that nothing is left.
    return readable ? count : -1;
}

QStringList SoakRunner::officeFolders() const
{
    return QDir(QDir::tempPath())
            .entryList({QStringLiteral("lu*.tmp")},
                       QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

QStringList SoakRunner::keyFiles() const
{
    // Qt's System V shared memory and its semaphores name themselves by files in the temp folder.
    return QDir(QDir::tempPath())
            .entryList({QStringLiteral("qipc_sharedmemory_*"), QStringLiteral("qipc_systemsem_*")},
                       QDir::Files | QDir::System | QDir::Hidden);
}
