// The document viewer, side by side with its baselines, in one run:
//  (1) from the tap (source set) to the first page fully painted on screen (the first frame
//      after every visible tile is in), against `soffice --headless --convert-to png` of the
//      same document; both warm (one untimed run each first), medians of several runs;
//  (2) a 100-page text document scrolled at one screen per 200 ms: the share of frames that
//      show any unpainted visible area, the tiles per second delivered to the screen, and the
//      view's tile rate when it asks for a whole screen of tiles at once (zoomed out), against
//      the worker's own pipelined rate for the same tiles through the reference client;
//  (3) the viewer process's resident memory with the tile cache full, against the cache's bound;
//  (4) (1) again with a spare worker up before the tap, as the application keeps one, and the
//      spare's own memory while it waits (Rss and Pss of /proc/<pid>/smaps_rollup).
// Runs in a scratch HOME and TMPDIR of its own, on Qt's offscreen platform with the software
// scene graph.

#include "documentview.h"
#include "kelpieclient.h"
#include "longtext.h"
#include "median.h"
#include "processstatus.h"
#include "sparepool.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <memory>
#include <cstdlib>
#include <unistd.h>
#include <vector>

using Viewer::DocumentView;
using Viewer::SparePool;

namespace {

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

[[noreturn]] void fail(const QString &why)
{
    QTextStream(stderr) << "bench_viewer: " << why << '\n';
    std::exit(1);
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

struct Scratch
{
    QString root;
};

Scratch makeScratch()
{
    // Short, under /tmp: the worker's socket path must stay within 107 bytes.
    QByteArray templ("/tmp/viewer-bench-XXXXXX");
    if (!mkdtemp(templ.data()))
        fail(QStringLiteral("cannot make a scratch folder"));
    Scratch s {QString::fromLocal8Bit(templ)};
    QDir().mkpath(s.root + QStringLiteral("/home"));
    QDir().mkpath(s.root + QStringLiteral("/tmp"));
    qputenv("HOME", (s.root + QStringLiteral("/home")).toLocal8Bit());
    qputenv("TMPDIR", (s.root + QStringLiteral("/tmp")).toLocal8Bit());
    return s;
}

// One window with one view, as a page of the application holds it.
struct Screen
{
    Screen()
    {
        window.resize(480, 800);
        view = new DocumentView(window.contentItem());
        view->setSize(QSizeF(480, 800));
        window.show();
        QObject::connect(&window, &QQuickWindow::frameSwapped, [this] { ++frames; });
    }
    ~Screen() { delete view; }

    bool open(const QString &document)
    {
        view->setSource(QUrl::fromLocalFile(document));
        return waitFor([this] { return view->status() != DocumentView::Loading; }, 120000)
                && view->status() == DocumentView::Ready;
    }

    QQuickWindow window;
    DocumentView *view = nullptr;
    // Counted on the render thread.
    std::atomic<int> frames {0};
};

struct SpareMemory
{
    qint64 residentKiB = -1;
    qint64 proportionalKiB = -1;
};

// Rss and Pss of \a pid: Pss shares the kit's libraries out among the processes mapping them.
SpareMemory memoryOf(qint64 pid)
{
    SpareMemory memory;
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return memory;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 2 && fields.at(0) == "Rss:")
            memory.residentKiB = fields.at(1).toLongLong();
        if (fields.size() >= 2 && fields.at(0) == "Pss:")
            memory.proportionalKiB = fields.at(1).toLongLong();
    }
    return memory;
}

// A pool with its spare up and settled, as the application has one once the list has idled;
// the next spare it would start after the tap's load waits beyond the measurement.
std::unique_ptr<SparePool> readySpare(const QString &worker, SpareMemory *memory = nullptr)
{
    auto pool = std::make_unique<SparePool>(worker);
    pool->setRestartDelay(600000);
    pool->warm();
    if (!waitFor([&] { return pool->isReady(); }, 120000))
        fail(QStringLiteral("the spare worker never became ready"));
    // The user taps a while after the list appeared: the spare has made and dropped its first,
    // empty document by then.
    QElapsedTimer settle;
    settle.start();
    waitFor([&] { return settle.elapsed() >= 2000; }, 3000);
    if (memory)
        *memory = memoryOf(pool->spareProcessId());
    return pool;
}

// (1) from the source being set to the first frame after the first screen is painted;
// \a loadedMs gets the part until the worker reported the document loaded.
double tapToFirstPage(const QString &document, double *loadedMs = nullptr)
{
    Screen screen;
    QElapsedTimer timer;
    timer.start();
    QObject context;
    QObject::connect(screen.view, &DocumentView::statusChanged, &context, [&] {
        if (loadedMs && screen.view->status() == DocumentView::Ready)
            *loadedMs = timer.nsecsElapsed() / 1e6;
    });
    screen.view->setSource(QUrl::fromLocalFile(document));
    if (!waitFor(
                [&] {
                    return screen.view->status() == DocumentView::Ready
                            && screen.view->isScreenPainted();
                },
                120000))
        fail(QStringLiteral("the first page was never painted"));
    const int framesBefore = screen.frames;
    screen.window.requestUpdate();
    // A request made while the render thread finishes a frame can be lost in it; asked again
    // until a frame comes.
    QElapsedTimer asked;
    asked.start();
    const auto frameCame = [&] {
        if (screen.frames > framesBefore)
            return true;
        if (asked.elapsed() >= 100) {
            screen.view->update();
            screen.window.requestUpdate();
            asked.restart();
        }
        return false;
    };
    if (!waitFor(frameCame, 10000))
        fail(QStringLiteral("no frame came after the first page of %1").arg(document));
    return timer.nsecsElapsed() / 1e6;
}

double convertWithOffice(const Scratch &scratch, const QString &document, int run)
{
    const QString outDir = scratch.root + QStringLiteral("/png-%1").arg(run);
    QProcess soffice;
    soffice.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    soffice.start(QStringLiteral("soffice"),
                  {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                   QStringLiteral("-env:UserInstallation=")
                           + QUrl::fromLocalFile(scratch.root + QStringLiteral("/profile-soffice"))
                                     .toString(),
                   QStringLiteral("--convert-to"), QStringLiteral("png"),
                   QStringLiteral("--outdir"), outDir, document});
    if (!soffice.waitForFinished(300000) || soffice.exitCode() != 0)
        fail(QStringLiteral("soffice --convert-to png failed"));
    return timer.nsecsElapsed() / 1e6;
}

struct ScrollResult
{
    int frames = 0;
    int unpainted = 0;
    int tiles = 0;
    double seconds = 0;
};

// (2) one screen per 200 ms from the top to the end.
ScrollResult scroll(Screen &screen)
{
    ScrollResult result;
    DocumentView *view = screen.view;
    int tiles = 0;
    QObject context;
    QObject::connect(view, &DocumentView::tileReceived, &context, [&] { ++tiles; });
    QObject::connect(&screen.window, &QQuickWindow::frameSwapped, &context, [&] {
        ++result.frames;
        if (!view->isScreenPainted())
            ++result.unpainted;
    });
    QElapsedTimer timer;
    timer.start();
    QTimer step;
    step.setInterval(200);
    QObject::connect(&step, &QTimer::timeout, &context,
                     [&] { view->setContentY(view->contentY() + view->height()); });
    step.start();
    const qreal end = view->contentHeight() - view->height();
    waitFor([&] { return view->contentY() >= end - 1; }, 600000);
    step.stop();
    waitFor([&] { return view->isScreenPainted(); }, 10000);
    result.seconds = timer.nsecsElapsed() / 1e9;
    result.tiles = tiles;
    return result;
}

// (2) the view asking for a whole screen of tiles at once: a large screen (2048 × 2048
// pixels, 64 tiles) jumps to the middle of the document; tiles per second from the jump to the
// screen painted.
constexpr int BurstEdge = 2048;

double viewBurstRate(Screen &screen, int *count)
{
    DocumentView *view = screen.view;
    screen.window.resize(BurstEdge, BurstEdge);
    view->setSize(QSizeF(BurstEdge, BurstEdge));
    waitFor([&] { return view->isScreenPainted() && view->outstandingTiles() == 0; }, 60000);
    int answered = 0;
    QObject context;
    QObject::connect(view, &DocumentView::tileReceived, &context, [&] { ++answered; });
    QElapsedTimer timer;
    timer.start();
    view->setContentY(view->contentHeight() / 2);
    waitFor([&] { return view->isScreenPainted(); }, 60000);
    const double seconds = timer.nsecsElapsed() / 1e9;
    *count = answered;
    return answered / seconds;
}

// The same kind of tiles through the reference client, pipelined eight at a time.
double workerPipelinedRate(const QString &worker, const QString &document, int tiles)
{
    KelpieClient client;
    if (!client.start(worker, document))
        fail(client.errorString());
    if (!client.waitForMessages(LoEvent::LoadStatus, 1, 120000))
        fail(QStringLiteral("the worker did not load the document"));
    const QList<QRect> pages = LoEvent::decode<QList<QRect>>(
            client.message(LoEvent::PageRectangles));
    if (pages.isEmpty())
        fail(QStringLiteral("no pages"));
    const int edge = 256 * 12474 / BurstEdge; // a tile at fit width on the large screen
    QVector<QRect> rects;
    const QRect middle = pages.at(pages.size() / 2);
    for (int y = middle.top(); rects.size() < tiles; y += edge) {
        for (int x = 0; x < 12474 && rects.size() < tiles; x += edge)
            rects.append(QRect(x, y, edge, edge));
    }
    // The view's worker has laid out every page by now; the first pass does the same here and
    // the second, on the same tiles, is timed.
    double rate = 0;
    for (int pass = 0; pass < 2; ++pass) {
        int sent = 0;
        int done = 0;
        QObject context;
        QObject::connect(&client, &KelpieClient::messageReceived, &context,
                         [&](const LoEvent::Message &m) {
                             if (m.header.commandType != LoEvent::NewTile)
                                 return;
                             client.attachTile(LoEvent::decode<LoEvent::PayloadNewTile>(m));
                             ++done;
                             if (sent < rects.size())
                                 client.makeTile(0, rects.at(sent++), QSize(256, 256), 1.0 + pass);
                         });
        QElapsedTimer timer;
        timer.start();
        while (sent < 8)
            client.makeTile(0, rects.at(sent++), QSize(256, 256), 1.0 + pass);
        if (!client.waitFor([&] { return done == rects.size(); }, 120000))
            fail(QStringLiteral("the pipelined run lost tiles"));
        rate = rects.size() * 1e9 / double(timer.nsecsElapsed());
    }
    return rate;
}

} // namespace

int main(int argc, char **argv)
{
    const Scratch scratch = makeScratch();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The document viewer against its baselines."));
    parser.addHelpOption();
    const QCommandLineOption runsOption(QStringLiteral("runs"),
                                        QStringLiteral("Timed runs of (1)."), QStringLiteral("n"),
                                        QStringLiteral("5"));
    parser.addOption(runsOption);
    parser.process(app);
    const int runs = std::max(1, parser.value(runsOption).toInt());

    const QString worker = DocumentView::defaultWorkerProgram();
    const QString document = scratch.root + QStringLiteral("/long.txt");
    if (!writeLongText(document, 700))
        fail(QStringLiteral("cannot write %1").arg(document));

    out() << "bench_viewer: worker " << worker << ", document " << document << '\n';

    // (1)
    tapToFirstPage(document);
    convertWithOffice(scratch, document, 0);
    std::vector<double> viewer;
    std::vector<double> loaded;
    std::vector<double> office;
    std::vector<double> spared;
    std::vector<double> sparedLoaded;
    std::vector<SpareMemory> spareMemory;
    for (int run = 1; run <= runs; ++run) {
        double loadedMs = 0;
        viewer.push_back(tapToFirstPage(document, &loadedMs));
        loaded.push_back(loadedMs);
        office.push_back(convertWithOffice(scratch, document, run));
        SpareMemory memory;
        const std::unique_ptr<SparePool> pool = readySpare(worker, &memory);
        spareMemory.push_back(memory);
        spared.push_back(tapToFirstPage(document, &loadedMs));
        sparedLoaded.push_back(loadedMs);
    }
    const double tap = median(viewer);
    const double convert = median(office);
    const double spareTap = median(spared);

    // (2) and (3)
    Screen screen;
    if (!screen.open(document))
        fail(QStringLiteral("the document did not open"));
    const int pages = screen.view->pageCount();
    const double smallTap = tapToFirstPage(QStringLiteral(SAMPLE_DOCUMENT));
    std::vector<double> smallViewer;
    std::vector<double> smallOffice;
    std::vector<double> smallSpared;
    convertWithOffice(scratch, QStringLiteral(SAMPLE_DOCUMENT), 100);
    for (int run = 1; run <= runs; ++run) {
        smallViewer.push_back(tapToFirstPage(QStringLiteral(SAMPLE_DOCUMENT)));
        smallOffice.push_back(
                convertWithOffice(scratch, QStringLiteral(SAMPLE_DOCUMENT), 100 + run));
        const std::unique_ptr<SparePool> pool = readySpare(worker);
        smallSpared.push_back(tapToFirstPage(QStringLiteral(SAMPLE_DOCUMENT)));
    }
    Q_UNUSED(smallTap)
    const qint64 residentBefore = ProcessStatus::of(QCoreApplication::applicationPid()).residentKiB;
    const ScrollResult scrolled = scroll(screen);
    const qint64 residentFull = ProcessStatus::of(QCoreApplication::applicationPid()).residentKiB;
    const qint64 cacheFull = screen.view->cacheBytes();
    int burstTiles = 0;
    const double burst = viewBurstRate(screen, &burstTiles);
    const double pipelined = workerPipelinedRate(worker, document, std::max(burstTiles, 64));

    out().setRealNumberNotation(QTextStream::FixedNotation);
    out().setRealNumberPrecision(2);
    out() << "\n(1) tap to first page painted, median of " << runs << " warm runs\n"
          << "    viewer " << tap << " ms, soffice --convert-to png " << convert << " ms, ratio "
          << tap / convert << " (target <= 0.5), " << pages << "-page text; of it until loaded "
          << median(loaded) << " ms\n"
          << "    viewer " << median(smallViewer) << " ms, soffice --convert-to png "
          << median(smallOffice) << " ms, ratio " << median(smallViewer) / median(smallOffice)
          << " (target <= 0.5), one-page sample Welcome.odt\n";
    std::vector<double> spareResident;
    std::vector<double> spareProportional;
    for (const SpareMemory &memory : spareMemory) {
        spareResident.push_back(memory.residentKiB / 1024.0);
        spareProportional.push_back(memory.proportionalKiB / 1024.0);
    }
    out() << "\n(4) tap to first page painted with a spare worker up, median of " << runs
          << " runs, each beside a run of (1)\n"
          << "    viewer " << spareTap << " ms, ratio " << spareTap / convert
          << " of soffice (target <= 0.4), " << tap / spareTap << "x faster than without, "
          << pages << "-page text; of it until loaded " << median(sparedLoaded) << " ms\n"
          << "    viewer " << median(smallSpared) << " ms, ratio "
          << median(smallSpared) / median(smallOffice) << " of soffice (target <= 0.15), "
          << median(smallViewer) / median(smallSpared)
          << "x faster than without, one-page sample Welcome.odt\n"
          << "    the idle spare: Rss " << median(spareResident) << " MiB, Pss "
          << median(spareProportional) << " MiB (medians)\n";
    out() << "\n(2) scrolling " << pages << " pages at one screen per 200 ms for "
          << scrolled.seconds << " s\n"
          << "    frames " << scrolled.frames << ", with unpainted visible area "
          << scrolled.unpainted << " = "
          << 100.0 * scrolled.unpainted / std::max(1, scrolled.frames) << " % (target < 5 %)\n"
          << "    tiles delivered while scrolling " << scrolled.tiles / scrolled.seconds
          << " per s (bounded by the scroll speed)\n"
          << "    a screen of tiles at once: view " << burst << " tiles/s (" << burstTiles
          << " tiles), worker pipelined " << pipelined << " tiles/s, ratio " << burst / pipelined
          << " (target >= 0.9)\n";
    out() << "\n(3) memory with the cache full\n"
          << "    cache " << cacheFull / 1048576.0 << " MiB of its bound "
          << Viewer::TileCache::DefaultMaxBytes / 1048576.0 << " MiB; resident "
          << residentBefore / 1024.0 << " MiB before scrolling, " << residentFull / 1024.0
          << " MiB after, growth " << (residentFull - residentBefore) / 1024.0 << " MiB, ratio "
          << (residentFull - residentBefore) * 1024.0 / Viewer::TileCache::DefaultMaxBytes
          << " of the bound\n";
    out().flush();
    QDir(scratch.root).removeRecursively();
    return 0;
}
