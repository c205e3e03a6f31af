// kelpie-client: starts the office worker (or joins a running one), prints every message it
// sends and, on request, renders whole pages to PNG files through shared memory.

#include "kelpieclient.h"

#include <LibreOfficeKit/LibreOfficeKitEnums.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QTextStream>

#include <vector>

namespace {

// Both streams are function-local statics, so each is built on first use and shared by all
// callers, which keeps the text in order. Callers end their lines with Qt::endl, which also
// flushes.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

// Looks beside this program first, then falls back to the path compiled in through
// KELPIE_BUILD_PATH. Needs a QCoreApplication to exist, because applicationDirPath depends on it.
QString defaultWorker()
{
    // Installed side by side; in the build tree the worker lives in its own folder.
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/Kelpie");
    if (QFileInfo(beside).isExecutable())
        return beside;
#ifdef KELPIE_BUILD_PATH
    return QStringLiteral(KELPIE_BUILD_PATH);
#else
    // Returned although the check above failed, so a missing worker shows up when it is started.
    return beside;
#endif
}

// "all", or 1-based numbers and ranges: "1,3,5-7". Returns 0-based indexes; empty on error.
QVector<int> parsePages(const QString &spec, int pageCount, QString *error)
{
    QVector<int> pages;
    if (spec == QLatin1String("all")) {
        for (int i = 0; i < pageCount; ++i)
            pages.append(i);
        return pages;
    }
    // Empty items are skipped, so "1,,3" is accepted. A selection of nothing but commas gives an
    // empty result with no error text, which main reports as "no pages".
    for (const QString &item : spec.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList ends = item.split(QLatin1Char('-'));
        bool okFirst = false;
        bool okLast = false;
        const int first = ends.value(0).trimmed().toInt(&okFirst);
        // A single number is a range of one. "5-7" gives first 5 and last 7, which become the
        // indexes 4, 5 and 6.
        const int last = ends.size() == 2 ? ends.value(1).trimmed().toInt(&okLast) : first;
        // One bad item rejects the whole selection. "-3" and "4-" fail because one end is empty,
        // "7-5" because it runs backwards, "1-2-3" because it has three ends.
        if (!okFirst || (ends.size() == 2 && !okLast) || ends.size() > 2 || first < 1
            || last < first || last > pageCount) {
            *error = QStringLiteral("bad page selection \"%1\" (the document has %2 pages)")
                             .arg(item)
                             .arg(pageCount);
            return {};
        }
        // Order and repeats are kept as typed, so "3,1,3" yields 2, 0, 2.
        for (int n = first; n <= last; ++n)
            pages.append(n - 1);
    }
    return pages;
}

struct PageGeometry
{
    int pageIndex = 0;
    // For text documents this is the page's place among all the pages; for part-based ones it
    // starts at (0, 0) in its own part.
    QRect rect; // twips
};

// One band of a page image: a horizontal strip rendered as one tile.
struct Band
{
    QRect rect; // twips
    QSize canvas;
    int y = 0; // first pixel row in the page image
    bool done = false;
};

// Upper limit on the pixel rows of one tile. A page image 2500 rows high becomes bands of 1024,
// 1024 and 452 rows.
constexpr int MaxBandHeight = 1024;

std::vector<Band> splitIntoBands(const QRect &page, const QSize &canvas)
{
    std::vector<Band> bands;
    for (int y = 0; y < canvas.height(); y += MaxBandHeight) {
        const int y1 = qMin(canvas.height(), y + MaxBandHeight);
        // Both edges come from the same formula, so a band's bottom equals the next one's top and
        // rounding leaves no gap or overlap. A page of 11906x16838 twips on an 800x1131 canvas
        // splits at row 1024, which is twip 1024 * 16838 / 1131 = 15245; the second band then
        // covers the remaining 1593 twips in 107 rows. The product is taken in 64 bits because
        // rows times twips can exceed an int.
        const int top = page.top() + int(qint64(y) * page.height() / canvas.height());
        const int bottom = page.top() + int(qint64(y1) * page.height() / canvas.height());
        Band band;
        // A page with fewer twips than pixels could round a band down to no height, so at least
        // one twip is asked for.
        band.rect = QRect(page.left(), top, page.width(), qMax(1, bottom - top));
        band.canvas = QSize(canvas.width(), y1 - y);
        band.y = y;
        bands.push_back(band);
    }
    return bands;
}

// Follows one client from load to rendered pages. renderPage sets m_page, m_bands and m_image,
// sends the requests and waits; answers arrive through onMessage, and placeTile fills the image
// and marks bands done until the waiting condition holds. Only one page can be in progress at a
// time, since these fields are shared.
class Session : public QObject
{
public:
    Session(KelpieClient *client, int timeoutMs)
        : m_client(client)
        , m_timeoutMs(timeoutMs)
    {
        // Connected in the constructor, and main builds the session before it starts or joins the
        // worker, so the first messages are printed and counted too.
        connect(client, &KelpieClient::messageReceived, this, &Session::onMessage);
        // The tool has nobody to ask: a document that needs a password ends in its error, as
        // it did before the worker asked its client.
        connect(client, &KelpieLink::passwordRequested, client, &KelpieLink::cancelPassword);
    }

    int errors() const { return m_errors; }

    bool waitForLoad()
    {
        // An error ends the wait as well as a load status, so a document that fails to open
        // doesn't use up the whole timeout.
        const bool finished = m_client->waitFor(
                [this] {
                    return m_client->count(LoEvent::LoadStatus) > 0
                            || m_client->count(LoEvent::Error) > 0;
                },
                m_timeoutMs);
        if (!finished) {
            err() << "kelpie-client: the document did not load within " << m_timeoutMs / 1000
                  << " s" << Qt::endl;
            return false;
        }
        // A load status alone isn't enough: any error received by now makes the load count as
        // failed.
        return m_client->count(LoEvent::Error) == 0;
    }

    // Builds the page list from messages the client has already stored, so call it after
    // waitForLoad succeeded. Page selections are checked against the length of this list and index
    // into it.
    QVector<PageGeometry> geometry() const
    {
        QVector<PageGeometry> pages;
        const int type = LoEvent::decode<int>(m_client->message(LoEvent::DocumentType));
        // These types report all page rectangles in one message. The other types send one size
        // message per part, handled below.
        if (type == LOK_DOCTYPE_TEXT || type == LOK_DOCTYPE_OTHER) {
            const QList<QRect> rects = LoEvent::decode<QList<QRect>>(
                    m_client->message(LoEvent::PageRectangles));
            for (int i = 0; i < rects.size(); ++i)
                pages.append({i, rects.at(i)});
        } else {
            const int parts = LoEvent::decode<int>(m_client->message(LoEvent::PageCount));
            for (const LoEvent::Message &m : m_client->messages(LoEvent::PageSize)) {
                const LoEvent::PayloadPageSize size = LoEvent::decode<LoEvent::PayloadPageSize>(m);
                // Sizes for an index outside the reported number of parts are ignored.
                if (size.pageIndex >= 0 && size.pageIndex < parts)
                    pages.append({size.pageIndex, QRect(QPoint(0, 0), size.size)});
            }
        }
        return pages;
    }

    bool renderPage(const PageGeometry &page, int width, bool partBased, const QString &path)
    {
        // Guards the division by the width below, and a page without height would have nothing to
        // paint.
        if (page.rect.width() <= 0 || page.rect.height() <= 0) {
            err() << "kelpie-client: page " << page.pageIndex + 1 << " has no area" << Qt::endl;
            return false;
        }
        // Keeps the page's proportions: 11906x16838 twips at width 800 gives 1131.4, rounded to
        // 1131 rows. A very flat page could round to 0, hence the minimum of 1.
        const int height = qMax(
                1, int(qRound64(double(width) * page.rect.height() / page.rect.width())));
        m_image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has uninitialised pixels, so it must be filled before anything is drawn on
        // it.
        m_image.fill(Qt::transparent);
        // The page and its bands have to be in place before answers are handled, because placeTile
        // recognises a tile by comparing it with them.
        m_page = page.pageIndex;
        m_bands = splitIntoBands(page.rect, QSize(width, height));

        // Drawings are painted from the current part, so switch to it first; the worker
        // runs the switch before any waiting render request.
        if (partBased)
            m_client->setPart(page.pageIndex);
        for (const Band &band : qAsConst(m_bands))
            m_client->makeTile(page.pageIndex, band.rect, band.canvas);

        // m_errors counts over the whole session, so only a rise above this value is held against
        // the current page.
        const int errorsBefore = m_errors;
        const bool complete = m_client->waitFor(
                [this, errorsBefore] {
                    return m_errors > errorsBefore
                            || std::all_of(m_bands.cbegin(), m_bands.cend(),
                                           [](const Band &b) { return b.done; });
                },
                m_timeoutMs);
        // No band matches from here on, so a tile arriving late has its key returned instead of
        // being drawn into the image.
        m_page = -1;
        if (m_errors > errorsBefore)
            return false;
        if (!complete) {
            err() << "kelpie-client: page " << page.pageIndex + 1 << " timed out" << Qt::endl;
            // Late answers are given back by onMessage; nothing else of this page may run.
            m_client->clearTasks();
            return false;
        }
        if (!m_image.save(path, "PNG")) {
            err() << "kelpie-client: cannot write " << path << Qt::endl;
            return false;
        }
        return true;
    }

private:
    void onMessage(const LoEvent::Message &message)
    {
        out() << "<- " << LoEvent::describe(message) << Qt::endl;
        switch (message.header.commandType) {
        case LoEvent::Error:
            // The count is what the wait in renderPage watches, so an error ends the current page
            // at once; main also reads it for the exit code.
            ++m_errors;
            break;
        case LoEvent::NewTile:
            placeTile(LoEvent::decode<LoEvent::PayloadNewTile>(message));
            break;
        case LoEvent::NewPage:
            // Never asked for, but its segment is held for us until the key comes back.
            m_client->removeSharedMem(
                    LoEvent::decode<LoEvent::PayloadNewPage>(message).sharedMemKey);
            break;
        default:
            break;
        }
    }

    void placeTile(const LoEvent::PayloadNewTile &tile)
    {
        for (Band &band : m_bands) {
            // The answer must agree in page, twip rectangle and canvas size. A band already done
            // is passed over, so a second answer for it falls through to the key return below.
            if (tile.pageIndex != m_page || band.done || band.rect != tile.rect
                || band.canvas != tile.canvasSize)
                continue;
            const QImage pixels = m_client->attachTile(tile);
            if (pixels.isNull()) {
                // Counted like an error from the worker, so renderPage stops waiting instead of
                // running into its timeout for a band that will never be done.
                ++m_errors;
                err() << "kelpie-client: cannot read tile " << tile.sharedMemKey << Qt::endl;
                return;
            }
            QPainter painter(&m_image);
            // Source mode copies the tile's pixels, alpha included, instead of blending them with
            // what is there.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            // Bands span the full width, so only the row differs: the second band of a page is
            // drawn at row 1024.
            painter.drawImage(0, band.y, pixels);
            band.done = true;
            return;
        }
        // An answer from an abandoned page: only the key matters.
        m_client->removeSharedMem(tile.sharedMemKey);
    }

    // Not owned; the client must outlive the session.
    KelpieClient *m_client;
    int m_timeoutMs;
    int m_errors = 0;
    // Index of the page being rendered, or -1 between pages.
    int m_page = -1;
    std::vector<Band> m_bands;
    QImage m_image;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelpie-client"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
            "Starts the office worker on DOCUMENT (or joins a running one), prints every message "
            "it sends and optionally renders pages to PNG files."));
    parser.addHelpOption();
    // The default is worked out here, after the application object exists, as defaultWorker
    // requires.
    const QCommandLineOption workerOption(QStringLiteral("worker"),
                                          QStringLiteral("Worker program to start."),
                                          QStringLiteral("PATH"), defaultWorker());
    const QCommandLineOption connectOption(
            QStringLiteral("connect"),
            QStringLiteral("Join a worker listening on this socket name."), QStringLiteral("NAME"));
    const QCommandLineOption pagesOption(
            QStringLiteral("render-pages"),
            QStringLiteral("Pages to render: 1-based numbers and ranges (1,3,5-7) or \"all\"."),
            QStringLiteral("PAGES"));
    const QCommandLineOption widthOption(QStringLiteral("width"),
                                         QStringLiteral("Width of the PNG files in pixels."),
                                         QStringLiteral("W"), QStringLiteral("800"));
    const QCommandLineOption outOption(QStringLiteral("out"),
                                       QStringLiteral("Folder for the PNG files."),
                                       QStringLiteral("DIR"), QStringLiteral("."));
    const QCommandLineOption keepGoingOption(
            QStringLiteral("keep-going"),
            QStringLiteral("Render the remaining pages after a page failed."));
    const QCommandLineOption timeoutOption(
            QStringLiteral("timeout"),
            QStringLiteral("Seconds to wait for the load and for each page."), QStringLiteral("S"),
            QStringLiteral("120"));
    parser.addOptions({workerOption, connectOption, pagesOption, widthOption, outOption,
                       keepGoingOption, timeoutOption});
    parser.addPositionalArgument(QStringLiteral("DOCUMENT"),
                                 QStringLiteral("Document to open (names the PNG files when "
                                                "joining a running worker)."));
    // Handles --help and unknown options itself by printing and ending the process.
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    const bool joining = parser.isSet(connectOption);
    // When joining, the document may be left out, as the worker already has one; otherwise exactly
    // one is required.
    if (args.size() > 1 || (args.isEmpty() && !joining)) {
        err() << "kelpie-client: give one DOCUMENT" << Qt::endl;
        // showHelp ends the process with code 2, so the code below can rely on the argument count.
        parser.showHelp(2);
    }
    const QString document = args.value(0);
    bool ok = false;
    const int width = parser.value(widthOption).toInt(&ok);
    if (!ok || width <= 0 || width > 16384) {
        err() << "kelpie-client: --width needs a number from 1 to 16384" << Qt::endl;
        return 2;
    }
    const int timeoutMs = parser.value(timeoutOption).toInt(&ok) * 1000;
    // toInt gives 0 for text that is no number, and ok tells that apart from a typed 0; both are
    // refused.
    if (!ok || timeoutMs <= 0) {
        err() << "kelpie-client: --timeout needs a positive number of seconds" << Qt::endl;
        return 2;
    }

    // Declared before the session so that it is destroyed after it, as the session keeps a pointer
    // to it.
    KelpieClient client;
    Session session(&client, timeoutMs);
    // An existing local file is passed as an absolute path, which doesn't depend on the working
    // folder. Anything else, such as a URL, goes through as typed.
    const bool linked = joining
            ? client.connectToWorker(parser.value(connectOption), timeoutMs)
            : client.start(parser.value(workerOption),
                           QFileInfo::exists(document) ? QFileInfo(document).absoluteFilePath()
                                                       : document,
                           timeoutMs);
    if (!linked) {
        err() << "kelpie-client: " << client.errorString() << Qt::endl;
        return 1;
    }
    out() << "-- connected to " << client.socketName() << Qt::endl;

    int failures = 0;
    if (!session.waitForLoad()) {
        ++failures;
    } else if (parser.isSet(pagesOption)) {
        const QVector<PageGeometry> geometry = session.geometry();
        QString error;
        const QVector<int> pages = parsePages(parser.value(pagesOption), geometry.size(), &error);
        if (pages.isEmpty()) {
            err() << "kelpie-client: " << (error.isEmpty() ? QStringLiteral("no pages") : error)
                  << Qt::endl;
            ++failures;
        }
        const int type = LoEvent::decode<int>(client.message(LoEvent::DocumentType));
        // Must agree with the type test in Session::geometry: text pages share one coordinate
        // space, while the other types need their part made current before painting.
        const bool partBased = type != LOK_DOCTYPE_TEXT && type != LOK_DOCTYPE_OTHER;
        const QDir outDir(parser.value(outOption));
        // mkpath(".") creates the output folder itself, with any missing parents, and succeeds if
        // it already exists.
        if (!pages.isEmpty() && !outDir.mkpath(QStringLiteral("."))) {
            err() << "kelpie-client: cannot create " << outDir.path() << Qt::endl;
            ++failures;
        }
        // completeBaseName drops only the last suffix, so "report.v2.odt" gives
        // "report.v2-page-1.png".
        const QString stem = document.isEmpty() ? QStringLiteral("page")
                                                : QFileInfo(document).completeBaseName();
        QElapsedTimer timer;
        timer.start();
        // Without --keep-going the first failure ends the loop, and a folder that couldn't be
        // created counts as one, so then no page is tried.
        for (int n = 0; n < pages.size() && (failures == 0 || parser.isSet(keepGoingOption)); ++n) {
            const PageGeometry &page = geometry.at(pages.at(n));
            const QString path = outDir.filePath(
                    QStringLiteral("%1-page-%2.png").arg(stem).arg(page.pageIndex + 1));
            out() << "-- page " << n + 1 << "/" << pages.size() << " (page " << page.pageIndex + 1
                  << ", " << page.rect.width() << "x" << page.rect.height() << " twips) ..."
                  << Qt::endl;
            if (session.renderPage(page, width, partBased, path))
                out() << "-- wrote " << path << Qt::endl;
            else
                ++failures;
        }
        if (!pages.isEmpty())
            out() << "-- rendered " << pages.size() - failures << " of " << pages.size()
                  << " pages in " << timer.elapsed() << " ms" << Qt::endl;
    }

    client.close();
    // A joined worker was started by someone else, so there is no process of ours to wait for.
    if (!joining) {
        if (client.waitForFinished(10000))
            out() << "-- worker exited with code " << client.exitCode()
                  << (client.exitStatus() == QProcess::CrashExit ? " (crashed)" : "") << Qt::endl;
        else
            err() << "kelpie-client: the worker did not exit" << Qt::endl;
    }
    if (session.errors() > 0)
        err() << "kelpie-client: the worker reported " << session.errors() << " error(s)"
              << Qt::endl;
    // 0 means no failure and no error in the session, 1 that something failed; code 2 is kept for
    // bad arguments.
    return failures > 0 || session.errors() > 0 ? 1 : 0;
}
