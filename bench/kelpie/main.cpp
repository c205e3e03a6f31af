// Tile throughput of the office worker against painting in-process, and its start-up against a
// headless office conversion, side by side on one text document in one run.
//
//  (a) in-process kit, one reused buffer          (the floor: painting alone)
//  (b) in-process kit, a fresh shared segment per tile  (what the worker does per tile)
//  (c) Kelpie over the socket and shared memory, one request at a time and pipelined,
//      the client copying every tile out and giving its key back
//
// One kit instance per process: (a) and (b) run here, (c) in the Kelpie child.

#include "kelpieclient.h"

#include <LibreOfficeKit/LibreOfficeKit.hxx>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSharedMemory>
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
const char *const TextRenderArguments = "{\".uno:ShowAnnotations\":{\"type\":\"void\"}}";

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

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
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

struct Scratch
{
    QString root;
    QString home;
    QString tmp;
};

// The kit's profile and Qt's shared-memory and socket names live under HOME and TMPDIR;
// a run of its own keeps this bench away from any other office user on the machine.
Scratch makeScratch()
{
    QByteArray templ = QDir::tempPath().toLocal8Bit() + "/kelpie-bench-XXXXXX";
    if (!mkdtemp(templ.data()))
        fail(QStringLiteral("cannot make a scratch folder"));
    Scratch s;
    s.root = QString::fromLocal8Bit(templ);
    s.home = s.root + QStringLiteral("/home");
    s.tmp = s.root + QStringLiteral("/tmp");
    QDir().mkpath(s.home);
    QDir().mkpath(s.tmp);
    qputenv("HOME", s.home.toLocal8Bit());
    qputenv("TMPDIR", s.tmp.toLocal8Bit());
    return s;
}

QVector<QRect> tileGrid(long width, long height, int wanted)
{
    QVector<QRect> tiles;
    for (long y = 0; y < height && tiles.size() < wanted; y += TileTwips) {
        for (long x = 0; x < width && tiles.size() < wanted; x += TileTwips)
            tiles.append(QRect(int(x), int(y), TileTwips, TileTwips));
    }
    return tiles;
}

struct InProcess
{
    double paintTilesPerSecond = 0;
    double segmentTilesPerSecond = 0;
    std::vector<double> segmentTileMs;
};

InProcess runInProcess(lok::Document *document, const QVector<QRect> &tiles)
{
    InProcess result;
    std::vector<unsigned char> buffer(size_t(TileSize) * TileSize * 4);
    // The first paint of an area lays it out; every variant below is measured warm.
    for (const QRect &r : tiles)
        document->paintTile(buffer.data(), TileSize, TileSize, r.x(), r.y(), r.width(), r.height());

    QElapsedTimer timer;
    timer.start();
    for (const QRect &r : tiles)
        document->paintTile(buffer.data(), TileSize, TileSize, r.x(), r.y(), r.width(), r.height());
    result.paintTilesPerSecond = tiles.size() * 1e9 / double(timer.nsecsElapsed());

    const qint64 pid = QCoreApplication::applicationPid();
    timer.restart();
    for (int i = 0; i < tiles.size(); ++i) {
        QElapsedTimer one;
        one.start();
        const QRect &r = tiles.at(i);
        QSharedMemory segment(QStringLiteral("kelpie_bench_%1_%2").arg(pid).arg(i));
        if (!segment.create(TileSize * TileSize * 4))
            fail(QStringLiteral("cannot create a segment: %1").arg(segment.errorString()));
        document->paintTile(static_cast<unsigned char *>(segment.data()), TileSize, TileSize, r.x(),
                            r.y(), r.width(), r.height());
        segment.detach();
        result.segmentTileMs.push_back(one.nsecsElapsed() / 1e6);
    }
    result.segmentTilesPerSecond = tiles.size() * 1e9 / double(timer.nsecsElapsed());
    return result;
}

struct ThroughWorker
{
    double firstTileMs = 0;
    double oneAtATimeTilesPerSecond = 0;
    std::vector<double> oneAtATimeTileMs;
    double pipelinedTilesPerSecond = 0;
};

// Requests one tile and waits for its answer, copying the pixels out and giving the key back.
bool fetchTile(KelpieClient &client, const QRect &rect, int timeoutMs)
{
    const int before = client.count(LoEvent::NewTile);
    client.makeTile(0, rect, QSize(TileSize, TileSize));
    if (!client.waitForMessages(LoEvent::NewTile, before + 1, timeoutMs))
        return false;
    const LoEvent::PayloadNewTile tile = KelpieClient::decodeNewTile(
            client.message(LoEvent::NewTile, before));
    return tile.rect == rect && !client.attachTile(tile).isNull();
}

ThroughWorker runThroughWorker(const QString &worker, const QString &document,
                               const QVector<QRect> &tiles, int window)
{
    ThroughWorker result;
    KelpieClient client;
    client.setForwardStandardError(false);
    QElapsedTimer timer;
    timer.start();
    if (!client.start(worker, document))
        fail(client.errorString());
    if (!client.waitFor(
                [&client] {
                    return client.count(LoEvent::LoadStatus) > 0
                            || client.count(LoEvent::Error) > 0;
                },
                120000)
        || client.count(LoEvent::Error) > 0)
        fail(QStringLiteral("the worker did not load the document"));
    if (!fetchTile(client, tiles.first(), 60000))
        fail(QStringLiteral("no first tile from the worker"));
    result.firstTileMs = timer.nsecsElapsed() / 1e6;

    // Warm the worker's layout the same way the in-process variants were warmed.
    for (const QRect &r : tiles) {
        if (!fetchTile(client, r, 60000))
            fail(QStringLiteral("warm-up tile went missing"));
    }

    timer.restart();
    for (const QRect &r : tiles) {
        QElapsedTimer one;
        one.start();
        if (!fetchTile(client, r, 60000))
            fail(QStringLiteral("tile %1 went missing").arg(QString::number(r.y())));
        result.oneAtATimeTileMs.push_back(one.nsecsElapsed() / 1e6);
    }
    result.oneAtATimeTilesPerSecond = tiles.size() * 1e9 / double(timer.nsecsElapsed());

    int sent = 0;
    int done = 0;
    int failed = 0;
    QObject context;
    QObject::connect(&client, &KelpieClient::messageReceived, &context,
                     [&](const LoEvent::Message &m) {
                         if (m.header.commandType != LoEvent::NewTile)
                             return;
                         if (client.attachTile(KelpieClient::decodeNewTile(m)).isNull())
                             ++failed;
                         ++done;
                         if (sent < tiles.size())
                             client.makeTile(0, tiles.at(sent++), QSize(TileSize, TileSize));
                     });
    timer.restart();
    while (sent < qMin(window, tiles.size()))
        client.makeTile(0, tiles.at(sent++), QSize(TileSize, TileSize));
    if (!client.waitFor([&] { return done == tiles.size(); }, 120000) || failed > 0)
        fail(QStringLiteral("pipelined run lost tiles (%1 of %2 back, %3 unreadable)")
                     .arg(done)
                     .arg(tiles.size())
                     .arg(failed));
    result.pipelinedTilesPerSecond = tiles.size() * 1e9 / double(timer.nsecsElapsed());

    client.close();
    client.waitForFinished(10000);
    return result;
}

double convertWithOffice(const Scratch &scratch, const QString &document)
{
    const QString outDir = scratch.root + QStringLiteral("/png");
    QProcess soffice;
    soffice.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    soffice.start(QStringLiteral("soffice"),
                  {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                   QStringLiteral("-env:UserInstallation=")
                           + fileUrl(scratch.root + QStringLiteral("/profile-soffice")),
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
    const Scratch scratch = makeScratch();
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
    parser.addOptions({workerOption, tilesOption, windowOption, keepOption});
    parser.addPositionalArgument(QStringLiteral("DOCUMENT"),
                                 QStringLiteral("Text document (default: a generated one)."));
    parser.process(app);
    if (!parser.isSet(keepOption))
        s_scratchToRemove = scratch.root;

    const QString worker = parser.value(workerOption);
    if (worker.isEmpty() || !QFileInfo(worker).isExecutable())
        fail(QStringLiteral("no Kelpie to start (--worker)"));
    const int wanted = qMax(1, parser.value(tilesOption).toInt());
    const int window = qMax(1, parser.value(windowOption).toInt());

    std::unique_ptr<lok::Office> office(lok::lok_cpp_init(
            InstallPath,
            fileUrl(scratch.root + QStringLiteral("/profile-inprocess")).toUtf8().constData()));
    if (!office)
        fail(QStringLiteral("cannot start the office kit"));

    QString document = parser.positionalArguments().value(0);
    if (document.isEmpty()) {
        // Made with the kit itself: plain text opened in the word processor, stored as ODF.
        const QString source = scratch.root + QStringLiteral("/bench.txt");
        document = scratch.root + QStringLiteral("/bench.odt");
        writeSourceText(source, 330);
        std::unique_ptr<lok::Document> text(office->documentLoad(fileUrl(source).toUtf8()));
        if (!text || !text->saveAs(fileUrl(document).toUtf8(), "odt"))
            fail(QStringLiteral("cannot make the bench document"));
    }
    document = QFileInfo(document).absoluteFilePath();

    lok::Document *loaded = office->documentLoad(fileUrl(document).toUtf8(), "");
    if (!loaded)
        fail(QStringLiteral("the kit cannot load %1").arg(document));
    loaded->initializeForRendering(TextRenderArguments);
    long width = 0;
    long height = 0;
    loaded->getDocumentSize(&width, &height);
    const QVector<QRect> tiles = tileGrid(width, height, wanted);
    if (tiles.size() < qMin(wanted, 300))
        fail(QStringLiteral("the document gives only %1 tiles").arg(tiles.size()));

    out() << "document " << document << ": " << width << " x " << height << " twips, "
          << tiles.size() << " distinct tiles of " << TileSize << " x " << TileSize << " px ("
          << TileTwips << " twips square); every variant measured warm" << Qt::endl;

    out().setRealNumberNotation(QTextStream::FixedNotation);
    out().setRealNumberPrecision(1);
    const InProcess inProcess = runInProcess(loaded, tiles);
    out() << "(a) in-process, reused buffer        " << inProcess.paintTilesPerSecond << " tiles/s"
          << Qt::endl;
    out() << "(b) in-process, segment per tile     " << inProcess.segmentTilesPerSecond
          << " tiles/s" << Qt::endl;
    const ThroughWorker viaWorker = runThroughWorker(worker, document, tiles, window);
    const double officeMs = convertWithOffice(scratch, document);

    std::vector<double> added;
    for (size_t i = 0; i < viaWorker.oneAtATimeTileMs.size(); ++i)
        added.push_back(viaWorker.oneAtATimeTileMs[i] - inProcess.segmentTileMs[i]);

    out().setRealNumberPrecision(1);
    out() << "(c) Kelpie, one at a time            " << viaWorker.oneAtATimeTilesPerSecond
          << " tiles/s" << Qt::endl;
    out() << "(c) Kelpie, pipelined (" << window << " in flight)  "
          << viaWorker.pipelinedTilesPerSecond << " tiles/s" << Qt::endl;
    out().setRealNumberPrecision(2);
    out() << "ratio c/b: one at a time "
          << viaWorker.oneAtATimeTilesPerSecond / inProcess.segmentTilesPerSecond << ", pipelined "
          << viaWorker.pipelinedTilesPerSecond / inProcess.segmentTilesPerSecond << Qt::endl;
    out() << "ratio c/a: one at a time "
          << viaWorker.oneAtATimeTilesPerSecond / inProcess.paintTilesPerSecond << ", pipelined "
          << viaWorker.pipelinedTilesPerSecond / inProcess.paintTilesPerSecond << Qt::endl;
    out() << "median added latency per tile, (c) one at a time over (b): " << median(added)
          << " ms (median tile: (b) " << median(inProcess.segmentTileMs) << " ms, (c) "
          << median(viaWorker.oneAtATimeTileMs) << " ms)" << Qt::endl;
    out().setRealNumberPrecision(0);
    out() << "start to first tile: Kelpie " << viaWorker.firstTileMs
          << " ms, soffice --headless --convert-to png " << officeMs << " ms (ratio "
          << qSetRealNumberPrecision(2) << viaWorker.firstTileMs / officeMs << ")" << Qt::endl;

    if (!s_scratchToRemove.isEmpty())
        QDir(s_scratchToRemove).removeRecursively();
    out().flush();
    std::fflush(stdout);
    _exit(0);
}
