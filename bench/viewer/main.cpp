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
//      spare's own memory while it waits (Rss and Pss of /proc/<pid>/smaps_rollup);
//  (5) in a real window under Xvfb, with the platform's own scene graph (OpenGL, its render
//      loop): the same text scrolled smoothly at a steady pace, the share of frames whose
//      visible area has a hole, and the screen of tiles at once against the worker, as in (2).
// Runs in a scratch HOME and TMPDIR of its own; (1) to (4) on Qt's offscreen platform with the
// software scene graph, (5) in a second run of this program under xvfb-run.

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
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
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
// pixels, 64 tiles) jumps to \a fraction of the document; tiles per second from the jump to
// the screen painted.
constexpr int BurstEdge = 2048;
// Where the rounds of the burst jump to, far enough apart that no round finds another's tiles.
const std::vector<double> BurstPlaces {0.5, 0.2, 0.8, 0.35, 0.65, 0.1, 0.9, 0.45, 0.55};

void makeBurstScreen(Screen &screen)
{
    screen.window.resize(BurstEdge, BurstEdge);
    screen.view->setSize(QSizeF(BurstEdge, BurstEdge));
}

// A round whose screen is not painted by then lost a request in the worker (a tile it never
// answered); it is counted apart, not as the view's rate.
constexpr int BurstStallMs = 10000;

struct BurstRound
{
    int tiles = 0;
    double rate = 0;
    bool stalled = false;
    // The GUI thread's part of the frames meanwhile: the whole frame when the scene graph
    // draws on it, the synchronization alone when a render thread draws.
    double drawingMs = 0;
    double seconds = 0;
};

BurstRound viewBurst(Screen &screen, double fraction)
{
    DocumentView *view = screen.view;
    waitFor([&] { return view->isScreenPainted() && view->outstandingTiles() == 0; }, BurstStallMs);
    BurstRound round;
    QObject context;
    QElapsedTimer timer;
    // Timed at the tile that completes the screen, as the reference client's rate is at its
    // last answer: a wait that only looks between passes of the event loop, which goes on
    // for up to 5 ms while tiles of the margin keep coming, would add that to the view's time.
    qint64 paintedNs = -1;
    QObject::connect(view, &DocumentView::tileReceived, &context, [&] {
        if (paintedNs >= 0)
            return;
        ++round.tiles;
        if (view->isScreenPainted())
            paintedNs = timer.nsecsElapsed();
    });
    std::atomic<qint64> drawingNs {0};
    QElapsedTimer frame; // the thread's own that synchronizes
    const auto begin = [&] { frame.start(); };
    const auto end = [&](bool renderThreadSignal) {
        if (frame.isValid() && renderThreadSignal == (QThread::currentThread() != qApp->thread())) {
            drawingNs += frame.nsecsElapsed();
            frame.invalidate();
        }
    };
    QObject::connect(&screen.window, &QQuickWindow::beforeSynchronizing, &context, begin,
                     Qt::DirectConnection);
    QObject::connect(
            &screen.window, &QQuickWindow::afterSynchronizing, &context, [&] { end(true); },
            Qt::DirectConnection);
    QObject::connect(
            &screen.window, &QQuickWindow::frameSwapped, &context, [&] { end(false); },
            Qt::DirectConnection);
    timer.start();
    view->setContentY(view->contentHeight() * fraction);
    round.stalled = !waitFor([&] { return paintedNs >= 0; }, BurstStallMs);
    round.seconds = (round.stalled ? timer.nsecsElapsed() : paintedNs) / 1e9;
    QObject::disconnect(&screen.window, nullptr, &context, nullptr);
    round.rate = round.tiles / round.seconds;
    round.drawingMs = drawingNs / 1e6;
    return round;
}

// The same kind of tiles through the reference client, pipelined eight at a time.
class PipelinedWorker
{
public:
    PipelinedWorker(const QString &worker, const QString &document)
    {
        if (!m_client.start(worker, document))
            fail(m_client.errorString());
        if (!m_client.waitForMessages(LoEvent::LoadStatus, 1, 120000))
            fail(QStringLiteral("the worker did not load the document"));
        m_pages = LoEvent::decode<QList<QRect>>(m_client.message(LoEvent::PageRectangles));
        if (m_pages.isEmpty())
            fail(QStringLiteral("no pages"));
        // The office's first paints at this scale, far from every place of the burst.
        pipelined(tileRects(m_pages.first().top(), BurstEdge, 64), 0.5);
    }

    struct Rates
    {
        double first = 0; // the tiles' first paint at this scale
        double again = 0; // the same tiles at once again
    };

    // \a tiles at the page at \a fraction of the document.
    Rates rate(double fraction, int tiles)
    {
        const QRect page = m_pages.at(std::min<int>(m_pages.size() - 1, m_pages.size() * fraction));
        const QVector<QRect> rects = tileRects(page.top(), BurstEdge, tiles);
        // The view's worker comes to each place of the burst with the pages laid out but
        // their text not painted lately, which the first timed pass paints here too. A second
        // pass on the same tiles finds the office's caches of that text warm, which no burst of
        // the view does.
        Rates rates;
        rates.first = pipelined(rects, 1.0);
        rates.again = pipelined(rects, 2.0);
        return rates;
    }

private:
    // Tiles of 256 pixels at fit width on a screen \a screenWidth pixels wide, from \a top
    // down, \a tiles of them, as many across as the view's screen holds. (Columns counted
    // by the document's width would add a ninth of 2 twips, as the edge is rounded down.)
    static QVector<QRect> tileRects(int top, int screenWidth, int tiles)
    {
        const int edge = 256 * 12474 / screenWidth;
        const int columns = screenWidth / 256;
        QVector<QRect> rects;
        for (int y = top; rects.size() < tiles; y += edge) {
            for (int column = 0; column < columns && rects.size() < tiles; ++column)
                rects.append(QRect(column * edge, y, edge, edge));
        }
        return rects;
    }

    // Tiles per second for \a rects, eight in flight; \a zoom tells the passes apart.
    double pipelined(const QVector<QRect> &rects, double zoom)
    {
        int sent = 0;
        int done = 0;
        QObject context;
        QObject::connect(&m_client, &KelpieClient::messageReceived, &context,
                         [&](const LoEvent::Message &m) {
                             if (m.header.commandType != LoEvent::NewTile)
                                 return;
                             m_client.attachTile(LoEvent::decode<LoEvent::PayloadNewTile>(m));
                             ++done;
                             if (sent < rects.size())
                                 m_client.makeTile(0, rects.at(sent++), QSize(256, 256), zoom);
                         });
        QElapsedTimer timer;
        timer.start();
        while (sent < std::min<int>(8, rects.size()))
            m_client.makeTile(0, rects.at(sent++), QSize(256, 256), zoom);
        if (!m_client.waitFor([&] { return done == rects.size(); }, 120000))
            fail(QStringLiteral("the pipelined run lost tiles"));
        return rects.size() * 1e9 / double(timer.nsecsElapsed());
    }

    KelpieClient m_client;
    QList<QRect> m_pages;
};

struct BurstResult
{
    std::vector<double> view;
    std::vector<double> worker;
    std::vector<double> ratios;
    std::vector<double> workerAgain;
    std::vector<double> ratiosAgain;
    std::vector<double> drawingShares;
    std::vector<double> drawingPerTile;
    std::vector<int> counts;
    int stalled = 0;
};

// A round of the view beside a round of the worker at each place, so that both see the same
// machine.
BurstResult burstRounds(Screen &screen, const QString &worker, const QString &document)
{
    makeBurstScreen(screen);
    PipelinedWorker pipelined(worker, document);
    BurstResult result;
    for (const double place : BurstPlaces) {
        const BurstRound round = viewBurst(screen, place);
        if (round.stalled) {
            ++result.stalled;
            continue;
        }
        // The view's worker paints the margin after the screen, and the view takes it in on
        // the thread the reference client shares: both done before the client's turn.
        waitFor([&] { return screen.view->outstandingTiles() == 0; }, BurstStallMs);
        const PipelinedWorker::Rates bare = pipelined.rate(place, std::max(round.tiles, 64));
        result.view.push_back(round.rate);
        result.worker.push_back(bare.first);
        result.ratios.push_back(round.rate / bare.first);
        result.workerAgain.push_back(bare.again);
        result.ratiosAgain.push_back(round.rate / bare.again);
        result.drawingShares.push_back(round.drawingMs / 1000 / round.seconds);
        result.drawingPerTile.push_back(round.drawingMs / std::max(1, round.tiles));
        result.counts.push_back(round.tiles);
    }
    return result;
}

void printBurst(const BurstResult &burst)
{
    out() << "    a screen of tiles at once, medians of " << burst.ratios.size()
          << " rounds taking turns: view " << median(burst.view)
          << " tiles/s, worker pipelined painting them first at this scale "
          << median(burst.worker) << " tiles/s, ratio " << median(burst.ratios)
          << " (target >= 0.9); per round";
    for (size_t round = 0; round < burst.ratios.size(); ++round)
        out() << ' ' << burst.ratios.at(round) << " (" << burst.counts.at(round) << " tiles)";
    out() << "\n    against the worker painting the same tiles at once again: "
          << median(burst.workerAgain) << " tiles/s, ratio " << median(burst.ratiosAgain)
          << "; per round";
    for (const double ratio : burst.ratiosAgain)
        out() << ' ' << ratio;
    out() << "\n    the GUI thread drawing meanwhile: " << 100 * median(burst.drawingShares)
          << " % of the time, " << median(burst.drawingPerTile) << " ms per tile (medians)\n"
          << "    rounds left out, a tile never answered in " << BurstStallMs / 1000
          << " s: " << burst.stalled << '\n';
}

struct SmoothScroll
{
    int frames = 0;
    int holes = 0;
    double seconds = 0;
    int tiles = 0;
};

// (5) the document scrolled top to bottom at \a speed item pixels per second, moved at each
// tick of a 16 ms timer to where the pace has it by then. A frame has a hole when the tiles of
// the state it draws, taken while the render thread synchronizes with the GUI thread blocked,
// do not cover the screen.
SmoothScroll smoothScroll(Screen &screen, double speed)
{
    SmoothScroll result;
    DocumentView *view = screen.view;
    QObject context;
    QObject::connect(view, &DocumentView::tileReceived, &context, [&] { ++result.tiles; });
    std::atomic<int> frames {0};
    std::atomic<int> holes {0};
    std::atomic<bool> counting {false};
    bool hole = false; // the render thread's own
    QObject::connect(
            &screen.window, &QQuickWindow::afterSynchronizing, &context,
            [&] { hole = !view->isScreenPainted(); }, Qt::DirectConnection);
    QObject::connect(
            &screen.window, &QQuickWindow::frameSwapped, &context,
            [&] {
                if (!counting)
                    return;
                ++frames;
                if (hole)
                    ++holes;
            },
            Qt::DirectConnection);
    const qreal end = view->contentHeight() - view->height();
    QElapsedTimer timer;
    QTimer tick;
    tick.setInterval(16);
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, &context, [&] {
        view->setContentY(std::min<qreal>(end, speed * timer.nsecsElapsed() / 1e9));
    });
    counting = true;
    timer.start();
    tick.start();
    waitFor([&] { return view->contentY() >= end - 1; }, 600000);
    tick.stop();
    result.seconds = timer.nsecsElapsed() / 1e9;
    counting = false;
    result.frames = frames;
    result.holes = holes;
    return result;
}

// (5), run by this program under xvfb-run: the window is a real X window, drawn by the
// platform's scene graph.
int runInWindow(const Scratch &scratch, double speed)
{
    const QString worker = DocumentView::defaultWorkerProgram();
    const QString document = scratch.root + QStringLiteral("/long.txt");
    writeLongText(document, 700);
    Screen screen;
    if (!screen.open(document))
        fail(QStringLiteral("the document did not open in the window"));
    waitFor([&] { return screen.view->isScreenPainted() && screen.view->outstandingTiles() == 0; },
            60000);
    std::atomic<bool> renderThread {false};
    QObject probe;
    QObject::connect(
            &screen.window, &QQuickWindow::frameSwapped, &probe,
            [&] { renderThread = QThread::currentThread() != qApp->thread(); },
            Qt::DirectConnection);
    const SmoothScroll scrolled = smoothScroll(screen, speed);
    QObject::disconnect(&screen.window, nullptr, &probe, nullptr);
    const BurstResult burst = burstRounds(screen, worker, document);

    const QSGRendererInterface *renderer = screen.window.rendererInterface();
    const bool openGl = renderer && renderer->graphicsApi() == QSGRendererInterface::OpenGL;
    out().setRealNumberNotation(QTextStream::FixedNotation);
    out().setRealNumberPrecision(2);
    out() << "\n(5) in a window under Xvfb, " << (openGl ? "OpenGL" : "software")
          << " scene graph, " << (renderThread ? "on a render thread" : "on the GUI thread") << '\n'
          << "    scrolling " << screen.view->pageCount() << " pages smoothly at " << speed
          << " px/s for " << scrolled.seconds << " s: frames " << scrolled.frames
          << ", with a hole in the visible area " << scrolled.holes << " = "
          << 100.0 * scrolled.holes / std::max(1, scrolled.frames) << " % (target < 2 %), "
          << scrolled.frames / scrolled.seconds << " frames/s, "
          << scrolled.tiles / scrolled.seconds << " tiles/s\n";
    printBurst(burst);
    out().flush();
    return 0;
}

// (5) from the main run: this program again, in a display of its own.
void runWindowPart(const QString &program, double speed)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QStringLiteral("xvfb-run"),
                {QStringLiteral("-a"), QStringLiteral("-s"),
                 QStringLiteral("-screen 0 %1x%1x24 -nolisten tcp").arg(BurstEdge + 256), program,
                 QStringLiteral("--in-window"), QStringLiteral("--scroll-speed"),
                 QString::number(speed)});
    if (!child.waitForStarted(10000)) {
        out() << "\n(5) not measured: no xvfb-run\n";
        return;
    }
    if (!child.waitForFinished(1200000) || child.exitCode() != 0)
        fail(QStringLiteral("the run in a window failed"));
}

} // namespace

int main(int argc, char **argv)
{
    const Scratch scratch = makeScratch();
    // The platform is fixed before the application starts: offscreen for the main run, the
    // display's own (xcb, the default scene graph) for the run in a window.
    const bool inWindow = std::any_of(argv + 1, argv + argc, [](const char *argument) {
        return qstrcmp(argument, "--in-window") == 0;
    });
    if (inWindow) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        qunsetenv("QT_QUICK_BACKEND");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_QUICK_BACKEND", "software");
    }
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The document viewer against its baselines."));
    parser.addHelpOption();
    const QCommandLineOption runsOption(QStringLiteral("runs"),
                                        QStringLiteral("Timed runs of (1)."), QStringLiteral("n"),
                                        QStringLiteral("5"));
    const QCommandLineOption skipTapsOption(QStringLiteral("skip-taps"),
                                            QStringLiteral("Leaves out (1) and (4)."));
    const QCommandLineOption speedOption(
            QStringLiteral("scroll-speed"),
            QStringLiteral("The pace of (5)'s smooth scroll, in pixels per second."),
            QStringLiteral("px"), QStringLiteral("4000"));
    const QCommandLineOption windowOption(QStringLiteral("in-window"),
                                          QStringLiteral("Runs (5) alone, in this display."));
    parser.addOptions({runsOption, skipTapsOption, speedOption, windowOption});
    parser.process(app);
    const int runs = std::max(1, parser.value(runsOption).toInt());
    const double speed = std::max(1.0, parser.value(speedOption).toDouble());
    if (inWindow) {
        const int code = runInWindow(scratch, speed);
        QDir(scratch.root).removeRecursively();
        return code;
    }
    const bool taps = !parser.isSet(skipTapsOption);

    const QString worker = DocumentView::defaultWorkerProgram();
    const QString document = scratch.root + QStringLiteral("/long.txt");
    if (!writeLongText(document, 700))
        fail(QStringLiteral("cannot write %1").arg(document));

    out() << "bench_viewer: worker " << worker << ", document " << document << '\n';

    // (1)
    std::vector<double> viewer;
    std::vector<double> loaded;
    std::vector<double> office;
    std::vector<double> spared;
    std::vector<double> sparedLoaded;
    std::vector<SpareMemory> spareMemory;
    if (taps) {
        tapToFirstPage(document);
        convertWithOffice(scratch, document, 0);
    }
    for (int run = 1; taps && run <= runs; ++run) {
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
    std::vector<double> smallViewer;
    std::vector<double> smallOffice;
    std::vector<double> smallSpared;
    if (taps) {
        tapToFirstPage(QStringLiteral(SAMPLE_DOCUMENT));
        convertWithOffice(scratch, QStringLiteral(SAMPLE_DOCUMENT), 100);
    }
    for (int run = 1; taps && run <= runs; ++run) {
        smallViewer.push_back(tapToFirstPage(QStringLiteral(SAMPLE_DOCUMENT)));
        smallOffice.push_back(
                convertWithOffice(scratch, QStringLiteral(SAMPLE_DOCUMENT), 100 + run));
        const std::unique_ptr<SparePool> pool = readySpare(worker);
        smallSpared.push_back(tapToFirstPage(QStringLiteral(SAMPLE_DOCUMENT)));
    }
    const qint64 residentBefore = ProcessStatus::of(QCoreApplication::applicationPid()).residentKiB;
    const ScrollResult scrolled = scroll(screen);
    const qint64 residentFull = ProcessStatus::of(QCoreApplication::applicationPid()).residentKiB;
    const qint64 cacheFull = screen.view->cacheBytes();
    const BurstResult burst = burstRounds(screen, worker, document);

    out().setRealNumberNotation(QTextStream::FixedNotation);
    out().setRealNumberPrecision(2);
    if (taps) {
        out() << "\n(1) tap to first page painted, median of " << runs << " warm runs\n"
              << "    viewer " << tap << " ms, soffice --convert-to png " << convert
              << " ms, ratio " << tap / convert << " (target <= 0.5), " << pages
              << "-page text; of it until loaded " << median(loaded) << " ms\n"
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
    }
    out() << "\n(2) scrolling " << pages << " pages at one screen per 200 ms for "
          << scrolled.seconds << " s\n"
          << "    frames " << scrolled.frames << ", with unpainted visible area "
          << scrolled.unpainted << " = "
          << 100.0 * scrolled.unpainted / std::max(1, scrolled.frames) << " % (target < 5 %)\n"
          << "    tiles delivered while scrolling " << scrolled.tiles / scrolled.seconds
          << " per s (bounded by the scroll speed)\n";
    printBurst(burst);
    out() << "\n(3) memory with the cache full\n"
          << "    cache " << cacheFull / 1048576.0 << " MiB of its bound "
          << Viewer::TileCache::DefaultMaxBytes / 1048576.0 << " MiB; resident "
          << residentBefore / 1024.0 << " MiB before scrolling, " << residentFull / 1024.0
          << " MiB after, growth " << (residentFull - residentBefore) / 1024.0 << " MiB, ratio "
          << (residentFull - residentBefore) * 1024.0 / Viewer::TileCache::DefaultMaxBytes
          << " of the bound\n";
    out().flush();
    runWindowPart(QCoreApplication::applicationFilePath(), speed);
    QDir(scratch.root).removeRecursively();
    return 0;
}
