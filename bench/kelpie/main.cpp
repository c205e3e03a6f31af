// Tile throughput of the office worker against painting in-process, and its start-up against a
// headless office conversion, side by side on one text document in one run.
//
//  (a) in-process kit, one reused buffer          (the floor: painting alone)
//  (b) in-process kit, a fresh shared segment per tile  (what the worker does per tile)
//  (c) Kelpie over the socket and shared memory, one request at a time and pipelined,
//      the client copying every tile out and giving its key back
//  (d) two Kelpies in turns, one keeping the segments of keys given back (the default), one
//      with KELPIE_KEPT_SEGMENTS=0 making a segment per tile: (c)'s rates, and each worker's
//      memory (resident, and its segments as ipcs -m -b lists them) once every key is back
//      after more tiles held at once than the keeping bound
//
// One kit instance per process: (a) and (b) run here, (c) in the Kelpie child.
//
// What each timer covers:
//  (a)/(b) per tile: from before the paint (for (b) before the segment is made) to after the
//      segment is released; (b) makes and maps its segment the way the worker does.
//      Rates are tiles over the sum of their times.
//  (c) one at a time, per tile: from sending MakeTile to having the pixels copied out of the
//      segment and the key sent back; the next request follows only then.
//  (c) pipelined: from the first request to the last tile copied out.
//  start to first tile, Kelpie: from starting the process to the first tile copied out
//      (connect, load, request, paint, attach and copy included).
//  start to first tile, soffice: from starting the process to its exit with the PNG written.
//  Both start-ups are timed twice, each with a profile of its own: first fresh (the office
//  makes its profile on the way), then on that profile after one more, untimed, start.

#include "kelpieclient.h"
#include "median.h"
#include "processstatus.h"
#include "sysvsegments.h"
#include "tilesegment.h"
#include "workerscratch.h"

#include <LibreOfficeKit/LibreOfficeKit.hxx>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr int TileSize = 256;
// 256 pixels at 100 % are 256 * 15 twips.
constexpr int TileTwips = TileSize * 15;
const char *const InstallPath = "/usr/lib/libreoffice/program";
// The worker's default count bound of kept segments.
constexpr int KeptSegmentsBound = 64;
const char *const TextRenderArguments = "{\".uno:ShowAnnotations\":{\"type\":\"void\"}}";
const char *const PartRenderArguments =
        "{\".uno:Author\":{\"type\":\"string\",\"value\":\"Local Host #0\"}}";

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// Removed on the way out unless asked to keep it.
QString s_scratchToRemove;

[[noreturn]] void fail(const QString &why)
{
    out() << "kelpie-bench: " << why << Qt::endl;
    if (!s_scratchToRemove.isEmpty())
        QDir(s_scratchToRemove).removeRecursively();
    // The kit cannot be shut down cleanly within one process; leave without its atexit work.
    _exit(1);
}

QString fileUrl(const QString &path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString();
}

// A plain text of many pages; distinct words per paragraph so that no two tiles look alike.
void writeSourceText(const QString &path, int paragraphs)
{
    static const char *const words[] = {"office",   "worker",  "renders",  "tiles",      "through",
                                        "shared",   "memory",  "while",    "the",        "client",
                                        "reads",    "pages",   "of",       "a",          "long",
                                        "document", "with",    "numbered", "paragraphs", "and",
                                        "quiet",    "margins", "measured", "in",         "twips"};
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        fail(QStringLiteral("cannot write %1").arg(path));
    QTextStream text(&file);
    quint32 seed = 12345;
    for (int p = 1; p <= paragraphs; ++p) {
        text << "Paragraph " << p << ".";
        for (int w = 0; w < 70; ++w) {
            seed = seed * 1103515245u + 12345u;
            text << ' ' << words[(seed >> 16) % (sizeof(words) / sizeof(words[0]))];
        }
        text << ".\n\n";
    }
}

// A viewer's screen is a few tiles wide: the grid is cut into bands of this many columns, each
// asked for row by row down the document before the next band.
constexpr int ScreenColumns = 4;

QVector<QRect> tileGrid(long width, long height, int wanted, int twips)
{
    QVector<QRect> tiles;
    for (long band = 0; band < width && tiles.size() < wanted; band += ScreenColumns * twips) {
        for (long y = 0; y + twips <= height && tiles.size() < wanted; y += twips) {
            for (long x = band; x < qMin(width, band + ScreenColumns * long(twips))
                 && tiles.size() < wanted;
                 x += twips)
                tiles.append(QRect(int(x), int(y), twips, twips));
        }
    }
    return tiles;
}

// One document under test: the kit's calls for one tile are those the worker makes for its type.
struct Subject
{
    QString name;
    QString path;
    lok::Document *document = nullptr;
    int type = LOK_DOCTYPE_TEXT;
    int tileTwips = TileTwips;
    QVector<QRect> tiles;

    void paint(unsigned char *buffer, const QRect &r) const
    {
        switch (type) {
        case LOK_DOCTYPE_SPREADSHEET:
            document->setClientZoom(TileSize, TileSize, r.width(), r.height());
            document->paintPartTile(buffer, 0, TileSize, TileSize, r.x(), r.y(), r.width(),
                                    r.height());
            break;
        case LOK_DOCTYPE_PRESENTATION:
            document->paintPartTile(buffer, 0, TileSize, TileSize, r.x(), r.y(), r.width(),
                                    r.height());
            break;
        default:
            document->paintTile(buffer, TileSize, TileSize, r.x(), r.y(), r.width(), r.height());
            break;
        }
    }
};

// A flat spreadsheet document of \a rows by \a columns cells, a label and numbers a row. Flat
// XML rather than separated values, whose import asks its options in a dialog.
void writeSourceCells(const QString &path, int rows, int columns)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        fail(QStringLiteral("cannot write %1").arg(path));
    QTextStream xml(&file);
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\" "
           "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">\n"
           "<office:body><office:spreadsheet><table:table table:name=\"Bench\">\n";
    quint32 seed = 54321;
    for (int row = 1; row <= rows; ++row) {
        xml << "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>Row "
            << row << "</text:p></table:table-cell>";
        for (int column = 1; column < columns; ++column) {
            seed = seed * 1103515245u + 12345u;
            const quint32 value = (seed >> 12) % 100000;
            xml << "<table:table-cell office:value-type=\"float\" office:value=\"" << value
                << "\"><text:p>" << value << "</text:p></table:table-cell>";
        }
        xml << "</table:table-row>\n";
    }
    xml << "</table:table></office:spreadsheet></office:body></office:document>\n";
}

// Loads \a path into \a office the way the worker does and cuts its first page or part into
// tiles of \a twips.
Subject loadSubject(lok::Office &office, const QString &name, const QString &path, int twips,
                    int wanted)
{
    Subject subject;
    subject.name = name;
    subject.path = QFileInfo(path).absoluteFilePath();
    subject.tileTwips = twips;
    subject.document = office.documentLoad(fileUrl(subject.path).toUtf8(), "");
    if (!subject.document)
        fail(QStringLiteral("the kit cannot load %1").arg(subject.path));
    subject.type = subject.document->getDocumentType();
    if (subject.type == LOK_DOCTYPE_TEXT) {
        subject.document->initializeForRendering(TextRenderArguments);
    } else {
        subject.document->initializeForRendering(PartRenderArguments);
        subject.document->setPart(0);
    }
    long width = 0;
    long height = 0;
    subject.document->getDocumentSize(&width, &height);
    subject.tiles = tileGrid(width, height, wanted, twips);
    if (subject.tiles.isEmpty())
        fail(QStringLiteral("%1 gives no tiles").arg(subject.path));
    return subject;
}

// (a): one tile painted into the one buffer every (a) tile reuses.
double paintReused(const Subject &subject, std::vector<unsigned char> &buffer, const QRect &r)
{
    QElapsedTimer timer;
    timer.start();
    subject.paint(buffer.data(), r);
    return timer.nsecsElapsed() / 1e6;
}

// (b): one tile painted into a segment made for it and released after.
double paintIntoSegment(const Subject &subject, const QRect &r)
{
    static int counter = 0;
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<TileSegment> segment = TileSegment::create(
            QStringLiteral("kelpie_bench_%1_%2")
                    .arg(QCoreApplication::applicationPid())
                    .arg(++counter),
            TileSize * TileSize * 4);
    if (!segment)
        fail(QStringLiteral("cannot create a segment"));
    segment->prefault();
    subject.paint(segment->pixels(), r);
    segment.reset();
    return timer.nsecsElapsed() / 1e6;
}

// Requests one tile and waits for its answer, copying the pixels out and giving the key back.
bool fetchTile(KelpieClient &client, const QRect &rect, int timeoutMs)
{
    const LoEvent::PayloadNewTile tile = client.renderTile(
            KelpieClient::renderRequest(0, rect, QSize(TileSize, TileSize)), timeoutMs);
    return tile.rect == rect && !client.attachTile(tile).isNull();
}

// (c) one at a time: one tile through the worker.
double fetchTimed(KelpieClient &client, const QRect &r)
{
    QElapsedTimer timer;
    timer.start();
    if (!fetchTile(client, r, 60000))
        fail(QStringLiteral("tile at %1 went missing").arg(r.y()));
    return timer.nsecsElapsed() / 1e6;
}

// (c) pipelined: up to window requests in flight, each answer copied out and given back at once.
double fetchPipelined(KelpieClient &client, const QVector<QRect> &tiles, int window)
{
    int sent = 0;
    int done = 0;
    int failed = 0;
    QObject context;
    QObject::connect(&client, &KelpieClient::messageReceived, &context,
                     [&](const LoEvent::Message &m) {
                         if (m.header.commandType != LoEvent::NewTile)
                             return;
                         if (client.attachTile(LoEvent::decode<LoEvent::PayloadNewTile>(m))
                                     .isNull())
                             ++failed;
                         ++done;
                         if (sent < tiles.size())
                             client.makeTile(0, tiles.at(sent++), QSize(TileSize, TileSize));
                     });
    QElapsedTimer timer;
    timer.start();
    while (sent < qMin(window, tiles.size()))
        client.makeTile(0, tiles.at(sent++), QSize(TileSize, TileSize));
    if (!client.waitFor([&] { return done == tiles.size(); }, 120000) || failed > 0)
        fail(QStringLiteral("pipelined run lost tiles (%1 of %2 back, %3 unreadable)")
                     .arg(done)
                     .arg(tiles.size())
                     .arg(failed));
    return tiles.size() * 1e9 / double(timer.nsecsElapsed());
}

struct StartUp
{
    double connectedMs = 0;
    double loadedMs = 0;
    double firstTileMs = 0;
};

// Starts the worker and waits for its first tile; the client is left connected.
StartUp startWorker(KelpieClient &client, const QString &worker, const QString &document,
                    const QRect &firstTile)
{
    StartUp result;
    client.setForwardStandardError(false);
    QElapsedTimer timer;
    timer.start();
    if (!client.start(worker, document))
        fail(client.errorString());
    result.connectedMs = timer.nsecsElapsed() / 1e6;
    if (!client.waitFor(
                [&client] {
                    return client.count(LoEvent::LoadStatus) > 0
                            || client.count(LoEvent::Error) > 0;
                },
                120000)
        || client.count(LoEvent::Error) > 0)
        fail(QStringLiteral("the worker did not load the document"));
    result.loadedMs = timer.nsecsElapsed() / 1e6;
    // A viewer of parts shows the first one; the in-process kit paints its current part too.
    if (client.count(LoEvent::PageCount) > 0)
        client.setPart(0);
    if (!fetchTile(client, firstTile, 60000))
        fail(QStringLiteral("no first tile from the worker"));
    result.firstTileMs = timer.nsecsElapsed() / 1e6;
    return result;
}

struct Results
{
    StartUp coldStart;
    StartUp warmStart;
    // One at a time, tile by tile: (b) and (c) take turns on each tile, so index i of both is
    // the same tile at nearly the same moment.
    std::vector<double> pairedSegmentMs;
    std::vector<double> pairedReusedMs;
    std::vector<double> workerMs;
    // Tiles per second, one entry per round.
    std::vector<double> reusedRates;
    std::vector<double> segmentRates;
    std::vector<double> pairedSegmentRates;
    std::vector<double> workerRates;
    std::vector<double> pipelinedRates;
    // Resident memory: the worker after every tile was painted once and after the last round;
    // this process, which holds the same document in its own kit, after the last round.
    qint64 workerWarmKiB = -1;
    qint64 workerEndKiB = -1;
    qint64 inProcessEndKiB = -1;
    int workerTiles = 0;
};

// The rates of a measure's rounds, in whole tiles per second, as one line.
QString perRound(const std::vector<double> &rates)
{
    QStringList list;
    for (double v : rates)
        list << QString::number(v, 'f', 0);
    return list.join(QLatin1Char(' '));
}

double rate(const std::vector<double> &ms)
{
    double total = 0;
    for (double v : ms)
        total += v;
    return ms.size() * 1000.0 / total;
}

// The machine is shared, so its load drifts over seconds: every round measures each variant,
// and one at a time (b) and (c) alternate tile by tile (which goes first turns each tile and
// round), so that drift falls on both alike. Each kit paints only after the other one did, both
// ways round. (a) and the pipelined run are whole passes, each pipelined pass next to a (b) pass.
Results measure(const Subject &subject, const QString &worker, int window, int rounds,
                bool timeStartUp)
{
    const QVector<QRect> &tiles = subject.tiles;
    Results result;
    KelpieClient client;
    result.coldStart = startWorker(client, worker, subject.path, tiles.first());

    // The first paint of an area lays it out; both kits paint every tile once before timing.
    std::vector<unsigned char> buffer(size_t(TileSize) * TileSize * 4);
    for (const QRect &r : tiles) {
        paintReused(subject, buffer, r);
        fetchTimed(client, r);
    }
    const qint64 workerPid = client.process() ? client.process()->processId() : 0;
    result.workerWarmKiB = ProcessStatus::of(workerPid).residentKiB;
    result.workerTiles = tiles.size() + 1; // and the first tile

    for (int round = 0; round < rounds; ++round) {
        std::vector<double> pass;
        for (const QRect &r : tiles)
            pass.push_back(paintReused(subject, buffer, r));
        result.reusedRates.push_back(rate(pass));

        pass.clear();
        for (const QRect &r : tiles)
            pass.push_back(paintIntoSegment(subject, r));
        result.segmentRates.push_back(rate(pass));

        result.pipelinedRates.push_back(fetchPipelined(client, tiles, window));

        std::vector<double> segment;
        std::vector<double> reused;
        std::vector<double> viaWorker;
        for (int i = 0; i < tiles.size(); ++i) {
            if ((i + round) % 2 == 0) {
                reused.push_back(paintReused(subject, buffer, tiles.at(i)));
                segment.push_back(paintIntoSegment(subject, tiles.at(i)));
                viaWorker.push_back(fetchTimed(client, tiles.at(i)));
            } else {
                viaWorker.push_back(fetchTimed(client, tiles.at(i)));
                segment.push_back(paintIntoSegment(subject, tiles.at(i)));
                reused.push_back(paintReused(subject, buffer, tiles.at(i)));
            }
        }
        result.pairedReusedMs.insert(result.pairedReusedMs.end(), reused.begin(), reused.end());
        result.pairedSegmentRates.push_back(rate(segment));
        result.workerRates.push_back(rate(viaWorker));
        result.pairedSegmentMs.insert(result.pairedSegmentMs.end(), segment.begin(), segment.end());
        result.workerMs.insert(result.workerMs.end(), viaWorker.begin(), viaWorker.end());
        result.workerTiles += 2 * tiles.size();
    }
    result.workerEndKiB = ProcessStatus::of(workerPid).residentKiB;
    result.inProcessEndKiB = ProcessStatus::of(QCoreApplication::applicationPid()).residentKiB;

    client.close();
    client.waitForFinished(10000);
    if (!timeStartUp)
        return result;

    // The office finishes setting up a new profile over its first starts, so the reused-profile
    // start is timed after one more untimed start, exactly as for soffice.
    for (StartUp *timed : {static_cast<StartUp *>(nullptr), &result.warmStart}) {
        KelpieClient again;
        const StartUp start = startWorker(again, worker, subject.path, tiles.first());
        if (timed)
            *timed = start;
        again.close();
        again.waitForFinished(10000);
    }
    return result;
}

// Kept segments: two workers side by side, one keeping given-back segments at its default
// bound, one started with KELPIE_KEPT_SEGMENTS=0, which makes a segment for every tile.
struct WorkerMemory
{
    qint64 residentKiB = -1;
    qint64 sharedResidentKiB = -1;
    // What ipcs -m -b lists for the worker's process: its segments in all and those in use.
    int segments = 0;
    int segmentsInUse = 0;
    qint64 segmentBytes = 0;
};

struct KeepingResults
{
    std::vector<double> keptOneRates;
    std::vector<double> freshOneRates;
    std::vector<double> keptPipelinedRates;
    std::vector<double> freshPipelinedRates;
    WorkerMemory keptMemory;
    WorkerMemory freshMemory;
};

WorkerMemory workerMemory(qint64 pid)
{
    WorkerMemory memory;
    const ProcessStatus status = ProcessStatus::of(pid);
    memory.residentKiB = status.residentKiB;
    memory.sharedResidentKiB = status.sharedKiB;
    for (const SysVSegments::Segment &segment : SysVSegments::createdBy(pid)) {
        ++memory.segments;
        memory.segmentsInUse += segment.attaches > 0;
        memory.segmentBytes += segment.size;
    }
    return memory;
}

// Asks for the first count tiles at once and gives every key back only when all are there, so
// that count segments exist together; a keeping worker then keeps as many as its bound allows.
WorkerMemory fillAndGiveBack(KelpieClient &client, const QVector<QRect> &tiles, int count)
{
    client.clearLog();
    for (int i = 0; i < count; ++i)
        client.makeTile(0, tiles.at(i % tiles.size()), QSize(TileSize, TileSize));
    if (!client.waitFor([&] { return client.count(LoEvent::NewTile) == count; }, 120000))
        fail(QStringLiteral("the worker did not answer %1 tiles held at once").arg(count));
    for (const LoEvent::Message &m : client.messages(LoEvent::NewTile))
        client.removeSharedMem(LoEvent::decode<LoEvent::PayloadNewTile>(m).sharedMemKey);
    const qint64 pid = client.process()->processId();
    if (!client.waitFor([pid] { return SysVSegments::inUse(pid).isEmpty(); }, 30000))
        fail(QStringLiteral("the worker still uses segments after every key came back"));
    return workerMemory(pid);
}

KeepingResults measureKeeping(const QString &worker, const QString &document,
                              const QVector<QRect> &tiles, int window, int rounds)
{
    KeepingResults result;
    KelpieClient kept;
    KelpieClient fresh;
    QProcessEnvironment noKeeping = QProcessEnvironment::systemEnvironment();
    noKeeping.insert(QStringLiteral("KELPIE_KEPT_SEGMENTS"), QStringLiteral("0"));
    fresh.setProcessEnvironment(noKeeping);
    startWorker(kept, worker, document, tiles.first());
    startWorker(fresh, worker, document, tiles.first());
    for (const QRect &r : tiles) {
        fetchTimed(kept, r);
        fetchTimed(fresh, r);
    }

    // As in measure(): each round both ways round, one at a time tile by tile in turns.
    for (int round = 0; round < rounds; ++round) {
        const bool keptFirst = round % 2 == 0;
        for (KelpieClient *client : {keptFirst ? &kept : &fresh, keptFirst ? &fresh : &kept})
            (client == &kept ? result.keptPipelinedRates : result.freshPipelinedRates)
                    .push_back(fetchPipelined(*client, tiles, window));
        std::vector<double> keptMs;
        std::vector<double> freshMs;
        for (int i = 0; i < tiles.size(); ++i) {
            if ((i + round) % 2 == 0) {
                keptMs.push_back(fetchTimed(kept, tiles.at(i)));
                freshMs.push_back(fetchTimed(fresh, tiles.at(i)));
            } else {
                freshMs.push_back(fetchTimed(fresh, tiles.at(i)));
                keptMs.push_back(fetchTimed(kept, tiles.at(i)));
            }
        }
        result.keptOneRates.push_back(rate(keptMs));
        result.freshOneRates.push_back(rate(freshMs));
    }

    // More tiles at once than the count bound, so that the keeping worker ends at its bound.
    const int held = KeptSegmentsBound + 16;
    result.keptMemory = fillAndGiveBack(kept, tiles, held);
    result.freshMemory = fillAndGiveBack(fresh, tiles, held);
    for (KelpieClient *client : {&kept, &fresh}) {
        client->close();
        client->waitForFinished(10000);
    }
    return result;
}

void printKeeping(const KeepingResults &k, int window)
{
    const double keptOne = median(k.keptOneRates);
    const double freshOne = median(k.freshOneRates);
    const double keptPipelined = median(k.keptPipelinedRates);
    const double freshPipelined = median(k.freshPipelinedRates);
    out().setRealNumberPrecision(1);
    out() << "kept segments (default bound) against a segment per tile (KELPIE_KEPT_SEGMENTS=0), "
             "two workers in turns: one at a time "
          << keptOne << " against " << freshOne << " tiles/s, pipelined (" << window
          << " in flight) " << keptPipelined << " against " << freshPipelined << " tiles/s"
          << Qt::endl;
    out() << "per round: kept one at a time " << perRound(k.keptOneRates)
          << "; fresh one at a time " << perRound(k.freshOneRates) << "; kept pipelined "
          << perRound(k.keptPipelinedRates) << "; fresh pipelined "
          << perRound(k.freshPipelinedRates) << Qt::endl;
    out().setRealNumberPrecision(2);
    out() << "ratio kept/fresh: one at a time " << keptOne / freshOne << ", pipelined "
          << keptPipelined / freshPipelined << Qt::endl;
    const auto mib = [](qint64 bytes) { return QString::number(bytes / 1048576.0, 'f', 1); };
    const auto memoryLine = [&mib](const char *which, const WorkerMemory &m) {
        out() << "memory, " << which << ", every key back after " << KeptSegmentsBound + 16
              << " tiles held at once: VmRSS " << mib(m.residentKiB * 1024) << " MiB (RssShmem "
              << mib(m.sharedResidentKiB * 1024) << "), ipcs -m " << m.segments
              << " segments of the pid (" << m.segmentsInUse << " in use), "
              << mib(m.segmentBytes) << " MiB; RSS plus segments "
              << mib(m.residentKiB * 1024 + m.segmentBytes) << " MiB" << Qt::endl;
    };
    memoryLine("keeping", k.keptMemory);
    memoryLine("not keeping", k.freshMemory);
    out() << "ratio of RSS plus segments, keeping/not keeping: "
          << double(k.keptMemory.residentKiB * 1024 + k.keptMemory.segmentBytes)
                    / double(k.freshMemory.residentKiB * 1024 + k.freshMemory.segmentBytes)
          << Qt::endl;
}

// The tile figures of one subject.
void report(const Results &r, int window, int rounds)
{
    std::vector<double> added;
    std::vector<double> addedOverReused;
    for (size_t i = 0; i < r.workerMs.size(); ++i) {
        added.push_back(r.workerMs[i] - r.pairedSegmentMs[i]);
        addedOverReused.push_back(r.workerMs[i] - r.pairedReusedMs[i]);
    }
    const double a = median(r.reusedRates);
    const double b = median(r.segmentRates);
    const double bPaired = median(r.pairedSegmentRates);
    const double c = median(r.workerRates);
    const double cPipelined = median(r.pipelinedRates);

    out().setRealNumberPrecision(1);
    out() << rounds << " rounds; tiles/s are medians over the rounds; per round: (a) "
          << perRound(r.reusedRates) << "; (b) " << perRound(r.segmentRates)
          << "; (b) paired with (c) " << perRound(r.pairedSegmentRates) << "; (c) "
          << perRound(r.workerRates) << "; (c) pipelined " << perRound(r.pipelinedRates)
          << Qt::endl;
    out() << "(a) in-process, reused buffer        " << a << " tiles/s" << Qt::endl;
    out() << "(b) in-process, segment per tile     " << b << " tiles/s in passes, " << bPaired
          << " tiles/s taking turns with (c) one at a time" << Qt::endl;
    out() << "(c) Kelpie, one at a time            " << c << " tiles/s" << Qt::endl;
    out() << "(c) Kelpie, pipelined (" << window << " in flight)  " << cPipelined << " tiles/s"
          << Qt::endl;
    out().setRealNumberPrecision(2);
    out() << "ratio c/b: one at a time " << c / bPaired << " (against (b) in the same turns), "
          << "pipelined " << cPipelined / b << " (against (b) passes)" << Qt::endl;
    out() << "ratio c/a: one at a time " << c / a << ", pipelined " << cPipelined / a << Qt::endl;
    out() << "median added latency per tile, (c) one at a time over the same tile in the same "
             "turn: over (b) "
          << median(added) << " ms, over (a) " << median(addedOverReused) << " ms (median tile: (a) "
          << median(r.pairedReusedMs) << " ms, (b) " << median(r.pairedSegmentMs) << " ms, (c) "
          << median(r.workerMs) << " ms)" << Qt::endl;
}

double convertWithOffice(const WorkerScratch &scratch, const QString &document, const QString &run)
{
    const QString outDir = scratch.root() + QStringLiteral("/png-") + run;
    QProcess soffice;
    soffice.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    soffice.start(QStringLiteral("soffice"),
                  {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                   QStringLiteral("-env:UserInstallation=")
                           + fileUrl(scratch.root() + QStringLiteral("/profile-soffice")),
                   QStringLiteral("--convert-to"), QStringLiteral("png"),
                   QStringLiteral("--outdir"), outDir, document});
    if (!soffice.waitForFinished(300000) || soffice.exitCode() != 0)
        fail(QStringLiteral("soffice --convert-to png failed"));
    const double ms = timer.nsecsElapsed() / 1e6;
    const QString png = outDir + QLatin1Char('/') + QFileInfo(document).completeBaseName()
            + QStringLiteral(".png");
    if (!QFileInfo::exists(png))
        fail(QStringLiteral("soffice wrote no %1").arg(png));
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    // The kit's profile and Qt's shared-memory and socket names live under HOME and TMPDIR;
    // a run of its own keeps this bench away from any other office user on the machine. The
    // bench leaves by _exit, so it removes the folder itself.
    WorkerScratch scratch(QStringLiteral("kelpie-bench"));
    if (!scratch.isValid())
        fail(QStringLiteral("cannot make a scratch folder"));
    scratch.setAutoRemove(false);
    scratch.applyToThisProcess();
    QCoreApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Kelpie tile throughput and start-up."));
    parser.addHelpOption();
    const QCommandLineOption workerOption(QStringLiteral("worker"), QStringLiteral("Kelpie."),
                                          QStringLiteral("PATH"),
#ifdef KELPIE_BUILD_PATH
                                          QStringLiteral(KELPIE_BUILD_PATH)
#else
                                          QString()
#endif
    );
    const QCommandLineOption tilesOption(QStringLiteral("tiles"),
                                         QStringLiteral("Distinct tiles per variant."),
                                         QStringLiteral("N"), QStringLiteral("320"));
    const QCommandLineOption windowOption(QStringLiteral("window"),
                                          QStringLiteral("Requests in flight when pipelined."),
                                          QStringLiteral("N"), QStringLiteral("32"));
    const QCommandLineOption keepOption(QStringLiteral("keep-scratch"),
                                        QStringLiteral("Keep the scratch folder."));
    const QCommandLineOption roundsOption(QStringLiteral("rounds"),
                                          QStringLiteral("Timed passes over the tiles."),
                                          QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption sheetOption(
            QStringLiteral("spreadsheet"),
            QStringLiteral("Spreadsheet (default: a generated one)."), QStringLiteral("PATH"));
    const QCommandLineOption slidesOption(QStringLiteral("presentation"),
                                          QStringLiteral("Presentation."), QStringLiteral("PATH"),
#ifdef BENCH_SLIDES_PATH
                                          QStringLiteral(BENCH_SLIDES_PATH)
#else
                                          QString()
#endif
    );
    parser.addOptions({workerOption, tilesOption, windowOption, roundsOption, keepOption,
                       sheetOption, slidesOption});
    parser.addPositionalArgument(QStringLiteral("DOCUMENT"),
                                 QStringLiteral("Text document (default: a generated one)."));
    parser.process(app);
    if (!parser.isSet(keepOption))
        s_scratchToRemove = scratch.root();

    const QString worker = parser.value(workerOption);
    if (worker.isEmpty() || !QFileInfo(worker).isExecutable())
        fail(QStringLiteral("no Kelpie to start (--worker)"));
    const int wanted = qMax(1, parser.value(tilesOption).toInt());
    const int window = qMax(1, parser.value(windowOption).toInt());
    const int rounds = qMax(1, parser.value(roundsOption).toInt());

    std::unique_ptr<lok::Office> office(lok::lok_cpp_init(
            InstallPath,
            fileUrl(scratch.root() + QStringLiteral("/profile-inprocess")).toUtf8().constData()));
    if (!office)
        fail(QStringLiteral("cannot start the office kit"));

    QString document = parser.positionalArguments().value(0);
    if (document.isEmpty()) {
        // Made with the kit itself: plain text opened in the word processor, stored as ODF.
        const QString source = scratch.root() + QStringLiteral("/bench.txt");
        document = scratch.root() + QStringLiteral("/bench.odt");
        writeSourceText(source, 330);
        std::unique_ptr<lok::Document> text(office->documentLoad(fileUrl(source).toUtf8()));
        if (!text || !text->saveAs(fileUrl(document).toUtf8(), "odt"))
            fail(QStringLiteral("cannot make the bench document"));
    }
    document = QFileInfo(document).absoluteFilePath();

    // Loaded with the features the worker asks for, so that both kits paint the same way.
    office->setOptionalFeatures(LOK_FEATURE_DOCUMENT_PASSWORD
                                | LOK_FEATURE_DOCUMENT_PASSWORD_TO_MODIFY
                                | LOK_FEATURE_NO_TILED_ANNOTATIONS | LOK_FEATURE_RANGE_HEADERS
                                | LOK_FEATURE_VIEWID_IN_VISCURSOR_INVALIDATION_CALLBACK);
    Subject text = loadSubject(*office, QStringLiteral("text"), document, TileTwips, wanted);
    if (text.tiles.size() < qMin(wanted, 300))
        fail(QStringLiteral("the document gives only %1 tiles").arg(text.tiles.size()));

    QString sheet = parser.value(sheetOption);
    if (sheet.isEmpty()) {
        // Made with the kit: flat XML cells opened in the spreadsheet, stored as ODF.
        const QString source = scratch.root() + QStringLiteral("/bench.fods");
        sheet = scratch.root() + QStringLiteral("/bench.ods");
        writeSourceCells(source, 1300, 12);
        std::unique_ptr<lok::Document> cells(office->documentLoad(fileUrl(source).toUtf8()));
        if (!cells || !cells->saveAs(fileUrl(sheet).toUtf8(), "ods"))
            fail(QStringLiteral("cannot make the bench spreadsheet"));
    }
    // A slide is a few tiles across at 100 %: its tiles are painted at three times that.
    const QList<Subject> subjects {
            text, loadSubject(*office, QStringLiteral("spreadsheet"), sheet, TileTwips, wanted),
            loadSubject(*office, QStringLiteral("presentation"), parser.value(slidesOption),
                        TileTwips / 3, wanted)};

    out().setRealNumberNotation(QTextStream::FixedNotation);
    Results r;
    for (const Subject &subject : subjects) {
        out() << subject.name << " " << subject.path << ": " << subject.tiles.size()
              << " distinct tiles of " << TileSize << " x " << TileSize << " px ("
              << subject.tileTwips << " twips square), in bands " << ScreenColumns
              << " tiles wide; every variant measured warm" << Qt::endl;
        const Results measured = measure(subject, worker, window, rounds, &subject == &subjects.first());
        report(measured, window, rounds);
        if (&subject == &subjects.first())
            r = measured;
    }
    out().setRealNumberPrecision(1);
    const KeepingResults keeping = measureKeeping(worker, document, text.tiles, window, rounds);
    const double officeColdMs = convertWithOffice(scratch, document, QStringLiteral("fresh"));
    convertWithOffice(scratch, document, QStringLiteral("settle"));
    const double officeWarmMs = convertWithOffice(scratch, document, QStringLiteral("again"));

    out().setRealNumberPrecision(0);
    const auto startLine = [](const char *profile, const StartUp &kelpie, double officeMs) {
        out() << "start to first tile, " << profile << " profile: Kelpie " << kelpie.firstTileMs
              << " ms (listening " << kelpie.connectedMs << ", loaded " << kelpie.loadedMs
              << "), soffice --headless --convert-to png " << officeMs << " ms (ratio "
              << qSetRealNumberPrecision(2) << kelpie.firstTileMs / officeMs
              << qSetRealNumberPrecision(0) << ")" << Qt::endl;
    };
    startLine("fresh", r.coldStart, officeColdMs);
    startLine("reused", r.warmStart, officeWarmMs);
    const auto mib = [](qint64 kib) { return QString::number(kib / 1024.0, 'f', 1); };
    out() << "memory: Kelpie VmRSS " << mib(r.workerWarmKiB) << " MiB after every tile once, "
          << mib(r.workerEndKiB) << " MiB after " << r.workerTiles << " tiles (ratio "
          << QString::number(double(r.workerEndKiB) / r.workerWarmKiB, 'f', 2)
          << "); this process with the same document in its own kit " << mib(r.inProcessEndKiB)
          << " MiB (Kelpie/in-process ratio "
          << QString::number(double(r.workerEndKiB) / r.inProcessEndKiB, 'f', 2) << ")" << Qt::endl;
    printKeeping(keeping, window);

    if (!s_scratchToRemove.isEmpty())
        QDir(s_scratchToRemove).removeRecursively();
    out().flush();
    std::fflush(stdout);
    _exit(0);
}
