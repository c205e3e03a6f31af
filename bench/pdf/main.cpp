// PDF tiles side by side with their baselines, in one run. One text (a few dozen pages) is
// read twice: as the office lays it out through the worker, and as the office's own PDF of it
// through PdfSource. At two scales, a phone's fit width (480 pixels across the page) and four
// times that, the same 64 tiles of 256 × 256 pixels from the middle of the document are
// painted, warm (an untimed pass first), three rounds each:
//  (a) PdfSource, all asked at once, on its own thread;
//  (b) Poppler alone, in this thread, the same slices: the floor of (a);
//  (c) the worker, eight requests in flight through the reference client.
// Prints the milliseconds per tile (median of the rounds) and the ratios.
// Runs in a scratch HOME and TMPDIR of its own.

#include "kelpieclient.h"
#include "median.h"
#include "pdfsource.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTextStream>
#include <QUrl>

#include <poppler-qt5.h>

#include <cstdlib>
#include <memory>
#include <unistd.h>
#include <vector>

using Viewer::PdfSource;

namespace {

constexpr int Tiles = 64;
constexpr int Rounds = 3;

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

[[noreturn]] void fail(const QString &why)
{
    QTextStream(stderr) << "bench_pdf: " << why << '\n';
    std::exit(1);
}

// Processes events until \a done holds; fails after \a seconds.
void waitUntil(const std::function<bool()> &done, int seconds, const char *what)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > seconds * 1000)
            fail(QStringLiteral("timed out waiting for %1").arg(QLatin1String(what)));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

QString makeText(const QString &folder)
{
    const QString path = folder + QStringLiteral("/pdf-bench.txt");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        fail(QStringLiteral("cannot write %1").arg(path));
    QTextStream text(&file);
    for (int p = 1; p <= 200; ++p) {
        text << "Paragraph " << p << ". ";
        for (int w = 0; w < 8; ++w)
            text << "Poppler and the office paint the same page, sentence " << p * 10 + w << ". ";
        text << "\n\n";
    }
    return path;
}

QString officePdf(const QString &scratch, const QString &text)
{
    QProcess soffice;
    soffice.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    soffice.start(QStringLiteral("soffice"),
                  {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                   QStringLiteral("-env:UserInstallation=")
                           + QUrl::fromLocalFile(scratch + QStringLiteral("/profile")).toString(),
                   QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                   QStringLiteral("--outdir"), scratch, text});
    if (!soffice.waitForFinished(300000) || soffice.exitCode() != 0)
        fail(QStringLiteral("soffice --convert-to pdf failed"));
    const QString pdf = scratch + QStringLiteral("/pdf-bench.pdf");
    if (!QFile::exists(pdf))
        fail(QStringLiteral("no PDF from soffice"));
    return pdf;
}

// Tiles of \a edge twips, row by row from the top of the middle page, across the page width.
QVector<QRect> tilesFrom(const QList<QRect> &pages, int edge)
{
    const QRect middle = pages.at(pages.size() / 2);
    QVector<QRect> tiles;
    for (int y = middle.top(); tiles.size() < Tiles; y += edge) {
        for (int x = 0; x < middle.right() + middle.left() && tiles.size() < Tiles; x += edge)
            tiles.append(QRect(x, y, edge, edge));
    }
    return tiles;
}

double perTile(const QElapsedTimer &timer, int count)
{
    return timer.nsecsElapsed() / 1e6 / count;
}

// (a)
double throughSource(PdfSource &source, const QVector<QRect> &tiles, double scale)
{
    int painted = 0;
    QObject context;
    QObject::connect(&source, &PdfSource::tilePainted, &context, [&] { ++painted; });
    QElapsedTimer timer;
    timer.start();
    for (const QRect &tile : tiles)
        source.requestTile(tile, scale);
    waitUntil([&] { return painted == tiles.size(); }, 300, "PdfSource's tiles");
    return perTile(timer, tiles.size());
}

// (b)
double popplerAlone(Poppler::Document &document, const QList<QRect> &pages,
                    const QVector<QRect> &tiles, double scale)
{
    QElapsedTimer timer;
    timer.start();
    for (const QRect &tile : tiles) {
        for (int i = 0; i < pages.size(); ++i) {
            if (!pages.at(i).intersects(tile))
                continue;
            const std::unique_ptr<Poppler::Page> page(document.page(i));
            const QPoint at = (tile.topLeft() - pages.at(i).topLeft()) * scale;
            const QImage image = page->renderToImage(
                    scale * 1440, scale * 1440, std::max(0, at.x()), std::max(0, at.y()), 256, 256);
            if (image.isNull())
                fail(QStringLiteral("Poppler painted nothing"));
        }
    }
    return perTile(timer, tiles.size());
}

// (c)
double throughWorker(KelpieClient &client, const QVector<QRect> &tiles, double zoom)
{
    int sent = 0;
    int done = 0;
    QObject context;
    QObject::connect(&client, &KelpieClient::messageReceived, &context,
                     [&](const LoEvent::Message &message) {
                         if (message.header.commandType != LoEvent::NewTile)
                             return;
                         client.attachTile(LoEvent::decode<LoEvent::PayloadNewTile>(message));
                         ++done;
                         if (sent < tiles.size())
                             client.makeTile(0, tiles.at(sent++), QSize(256, 256), zoom);
                     });
    QElapsedTimer timer;
    timer.start();
    for (; sent < 8 && sent < tiles.size(); ++sent)
        client.makeTile(0, tiles.at(sent), QSize(256, 256), zoom);
    if (!client.waitFor([&] { return done == tiles.size(); }, 300000))
        fail(QStringLiteral("the worker lost tiles"));
    return perTile(timer, tiles.size());
}

} // namespace

int main(int argc, char **argv)
{
    QByteArray templ("/tmp/pdf-bench-XXXXXX");
    if (!mkdtemp(templ.data()))
        fail(QStringLiteral("cannot make a scratch folder"));
    const QString scratch = QString::fromLocal8Bit(templ);
    QDir().mkpath(scratch + QStringLiteral("/home"));
    qputenv("HOME", (scratch + QStringLiteral("/home")).toLocal8Bit());
    qputenv("TMPDIR", scratch.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QString text = makeText(scratch);
    const QString pdf = officePdf(scratch, text);

    PdfSource source(pdf);
    QList<QRect> pdfPages;
    QObject::connect(&source, &PdfSource::loaded,
                     [&](const QList<QRect> &pages) { pdfPages = pages; });
    waitUntil([&] { return !pdfPages.isEmpty(); }, 60, "the PDF");
    const std::unique_ptr<Poppler::Document> document(Poppler::Document::load(pdf));
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);

    KelpieClient client;
    if (!client.start(QStringLiteral(KELPIE_PROGRAM), text))
        fail(client.errorString());
    if (!client.waitForMessages(LoEvent::LoadStatus, 1, 120000))
        fail(QStringLiteral("the worker did not load the text"));
    const QList<QRect> officePages = LoEvent::decode<QList<QRect>>(
            client.message(LoEvent::PageRectangles));
    if (officePages.size() < 3)
        fail(QStringLiteral("%1 pages through the worker").arg(officePages.size()));
    out().setRealNumberNotation(QTextStream::FixedNotation);
    out().setRealNumberPrecision(2);
    out() << "bench_pdf: " << officePages.size() << " pages through the worker, " << pdfPages.size()
          << " in the office's PDF of them, " << Tiles << " tiles of 256 x 256 "
          << "per round, median of " << Rounds << " warm rounds\n";
    const int width = officePages.first().right() + officePages.first().left();
    for (const int across : {480, 1920}) {
        const double scale = double(across) / width;
        const int edge = qRound(256 / scale);
        const QVector<QRect> pdfTiles = tilesFrom(pdfPages, edge);
        const QVector<QRect> officeTiles = tilesFrom(officePages, edge);
        std::vector<double> a, b, c;
        for (int round = 0; round <= Rounds; ++round) {
            const double sourceMs = throughSource(source, pdfTiles, scale);
            const double aloneMs = popplerAlone(*document, pdfPages, pdfTiles, scale);
            // A zoom of its own per round, so that the worker paints each time.
            const double workerMs = throughWorker(client, officeTiles, 1.0 + round);
            if (round == 0)
                continue;
            a.push_back(sourceMs);
            b.push_back(aloneMs);
            c.push_back(workerMs);
        }
        out() << "\npage " << across << " px across (" << edge << " twips a tile)\n"
              << "    (a) PdfSource        " << median(a) << " ms/tile\n"
              << "    (b) Poppler alone    " << median(b) << " ms/tile, (a)/(b) "
              << median(a) / median(b) << "\n"
              << "    (c) worker, 8 queued " << median(c) << " ms/tile, (a)/(c) "
              << median(a) / median(c) << "\n";
    }
    out().flush();
    QDir(scratch).removeRecursively();
    return 0;
}
