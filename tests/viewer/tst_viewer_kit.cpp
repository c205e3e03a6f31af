#include "documentlistmodel.h"
#include "kelpieclient.h"
#include "sheetheaders.h"
#include "tilegrid.h"
#include "trackerdocumentprovider.h"
#include "viewerharness.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>

using Viewer::DocumentSession;
using Viewer::DocumentView;

namespace {

QString fixture(const char *name)
{
    // FIXTURES_DIR has to be a string literal supplied by the build, because it is joined to the
    // slash at compile time.
    return QStringLiteral(FIXTURES_DIR "/") + QLatin1String(name);
}

// Counts pixels that are not exactly equal; a difference of one in a single channel is enough. Use
// it to show that two pictures differ, and meanDifference to show that they are alike. The bounds
// come from the first image.
int differingPixels(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column)
            count += x.pixel(column, row) != y.pixel(column, row) ? 1 : 0;
    }
    return count;
}

// A flat spreadsheet of \a rows rows of numbers: hundreds of pages to print, which the kit
// takes seconds to export.
bool writeLongSheet(const QString &path, int rows)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray text = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
                      R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
                      R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" )"
                      R"(office:version="1.2" )"
                      R"(office:mimetype="application/vnd.oasis.opendocument.spreadsheet">)"
                      R"(<office:body><office:spreadsheet><table:table table:name="Long">)";
    for (int row = 0; row < rows; ++row) {
        text += "<table:table-row>";
        for (int column = 0; column < 8; ++column) {
            const QByteArray value = QByteArray::number(row * 8 + column);
            text += R"(<table:table-cell office:value-type="float" office:value=")" + value
                    + R"("><text:p>)" + value + "</text:p></table:table-cell>";
        }
        text += "</table:table-row>";
    }
    text += "</table:table></office:spreadsheet></office:body></office:document>";
    return file.write(text) == text.size();
}

// \a image (premultiplied, as tiles come) over paper white.
QImage onWhite(const QImage &image)
{
    QImage paper(image.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter painter(&paper);
    painter.drawImage(0, 0, image);
    return paper;
}

// How many pixels of row \a line (or column, \a alongColumns) of two images differ visibly.
int lineDifference(const QImage &a, const QImage &b, int line, bool alongColumns)
{
    const int length = alongColumns ? a.height() : a.width();
    int differing = 0;
    for (int i = 0; i < length; ++i) {
        const QPoint at = alongColumns ? QPoint(line, i) : QPoint(i, line);
        const QRgb p = a.pixel(at);
        const QRgb q = b.pixel(at);
        const int most = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                   std::abs(qBlue(p) - qBlue(q))});
        differing += most > 24 ? 1 : 0;
    }
    return differing;
}

bool openAndPaint(ViewerHarness &harness, const QString &path);

// A sheet opened and shown at the zoom it opens at, every tile of it painted.
bool openSheet(ViewerHarness &harness, const QString &path)
{
    if (!openAndPaint(harness, path))
        return false;
    DocumentView *view = harness.view();
    const bool ok = QTest::qWaitFor(
            [&] {
                return view->session()->usedEnd().x() >= 0
                        && qFuzzyCompare(view->zoom(), view->fitZoom()) && view->isComplete();
            },
            30000);
    return ok;
}

// The device pixels along a line of \a image (a row at \a y, or a column at \a x when
// \a vertical) between \a from and \a to whose colour \a matches.
QVector<int> pixelsAlong(const QImage &image, int at, bool vertical, int from, int to,
                         const std::function<bool(QRgb)> &matches)
{
    QVector<int> found;
    for (int i = std::max(0, from); i < to && i < (vertical ? image.height() : image.width()); ++i) {
        if (matches(image.pixel(vertical ? QPoint(at, i) : QPoint(i, at))))
            found.append(i);
    }
    return found;
}

bool isGridGrey(QRgb pixel)
{
    return std::abs(qRed(pixel) - 0xc0) < 24 && std::abs(qRed(pixel) - qGreen(pixel)) < 6
            && std::abs(qRed(pixel) - qBlue(pixel)) < 6;
}

bool isHeaderLine(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) < 80 && qBlue(pixel) < 80;
}

// Returns true only when the document is ready and all of its visible area is painted. The first
// wait ends on any status other than Loading, so a failed load returns at once instead of using up
// the 60 seconds. Grabbing the window before isComplete could catch tiles that have not arrived
// yet.
bool openAndPaint(ViewerHarness &harness, const QString &path)
{
    harness.open(path, QStringLiteral(KELPIE_PROGRAM));
    DocumentView *view = harness.view();
    if (!QTest::qWaitFor([&] { return view->status() != DocumentView::Loading; }, 60000))
        return false;
    if (view->status() != DocumentView::Ready)
        return false;
    return QTest::qWaitFor([&] { return view->isComplete(); }, 30000);
}

} // namespace

/*!
    The view on the real office worker and the project's test documents: what the user
    sees of each, searching, copying, exporting, the failures and the end of the worker.
*/
class TestViewerKit : public QObject
{
    Q_OBJECT

private slots:
    // The type is stored as an int, and the test casts the view's value to match. An empty parts
    // list means that part names are not checked for that row. The three sheets of the spreadsheet
    // count as its three pages.
    void showsTheFirstPage_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QStringList>("parts");
        QTest::newRow("text") << fixture("text.odt") << int(DocumentView::Text) << 3
                              << QStringList();
        QTest::newRow("spreadsheet") << fixture("sheets.ods") << int(DocumentView::Spreadsheet) << 3
                                     << QStringList({"Alpha", "Beta", "Gamma"});
        QTest::newRow("presentation")
                << fixture("slides.odp") << int(DocumentView::Presentation) << 2 << QStringList();
        QTest::newRow("drawing") << fixture("drawing.odg") << int(DocumentView::Drawing) << 1
                                 << QStringList();
    }

    void showsTheFirstPage()
    {
        QFETCH(QString, document);
        QFETCH(int, type);
        QFETCH(int, pages);
        QFETCH(QStringList, parts);

        // A new harness for each row keeps one document's state out of the next.
        ViewerHarness harness;
        DocumentView *view = harness.view();
        QVERIFY(openAndPaint(harness, document));
        QCOMPARE(int(view->documentType()), type);
        QCOMPARE(view->pageCount(), pages);
        QCOMPARE(view->currentPage(), 1);
        if (!parts.isEmpty())
            QCOMPARE(view->partNames(), parts);
        // Page counts could be right while the window stays blank; more than 50 dark pixels show
        // that something was drawn.
        QVERIFY2(inkIn(harness.grab()) > 50, "nothing of the document is on the screen");
    }

    // Names that mean something else in a URL, and names beyond ASCII, as a user may give them.
    void namesOfEveryKindOpen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("space") << QStringLiteral("Monthly report.odt");
        QTest::newRow("hash") << QStringLiteral("plan #2.odt");
        QTest::newRow("question mark") << QStringLiteral("a?b.odt");
        QTest::newRow("percent") << QStringLiteral("100% done.odt");
        QTest::newRow("escape in the name") << QStringLiteral("50%20off.odt");
        QTest::newRow("non-ASCII") << QStringLiteral("Hyvää päivää.odt");
        QTest::newRow("leading dash") << QStringLiteral("-draft.odt");
    }

    void namesOfEveryKindOpen()
    {
        QFETCH(QString, name);
        QTemporaryDir folder;
        const QString document = folder.filePath(name);
        QVERIFY(QFile::copy(fixture("text.odt"), document));
        ViewerHarness harness;
        DocumentView *view = harness.view();
        QVERIFY2(openAndPaint(harness, document), qPrintable(view->errorString()));
        QCOMPARE(view->pageCount(), 3);
        QVERIFY2(inkIn(harness.grab()) > 50, "nothing of the document is on the screen");
    }

    // Compares the top left 256 by 256 pixels of the view with the same area rendered by a second
    // worker, which the test talks to directly. The view's own twipsAt supplies the area to ask
    // for, so both pictures cover the same piece of the document.
    void pixelsMatchTheWorkersOwnRendering()
    {
        ViewerHarness harness;
        DocumentView *view = harness.view();
        QVERIFY(openAndPaint(harness, fixture("text.odt")));
        const QRect area(0, 0, 256, 256);
        const QImage shown = harness.grab().copy(area);
        const QPointF from = view->twipsAt(area.topLeft());
        // QRect::right() and bottom() name the last pixel inside, here 255, so one is added to
        // reach the outer edge at 256.
        const QPointF to = view->twipsAt(QPointF(area.right() + 1, area.bottom() + 1));
        // The two-point QRect constructor includes its second corner, so one twip is taken off
        // again. From 0 to an edge at 3000 this gives 0 to 2999, a width of 3000.
        const QRect twips(from.toPoint(), to.toPoint() - QPoint(1, 1));

        KelpieClient client;
        QVERIFY2(client.start(QStringLiteral(KELPIE_PROGRAM), fixture("text.odt")),
                 qPrintable(client.errorString()));
        // The second worker loads the document on its own, and a tile is requested only after its
        // load status has come in.
        QVERIFY(client.waitForMessages(LoEvent::LoadStatus, 1, 60000));
        const LoEvent::PayloadNewTile tile = client.renderTile(
                KelpieClient::renderRequest(0, twips, area.size(), 1.0), 30000);
        QVERIFY(!tile.sharedMemKey.isEmpty());
        QImage painted = client.attachTile(tile);
        QVERIFY(!painted.isNull());
        const QImage reference = shown.convertToFormat(QImage::Format_RGB32);
        // The tile is premultiplied; the view draws it on paper white.
        QImage expected(area.size(), QImage::Format_RGB32);
        // A new QImage holds undefined pixels, so the paper has to be filled before the tile is
        // blended over it.
        expected.fill(Qt::white);
        {
            QPainter painter(&expected);
            painter.drawImage(0, 0, painted);
        }
        // Off the page the view shows its grey, the worker its own background: compare the
        // page only.
        const QPointF pageTopLeft = view->pointAt(QPointF(284, 284));
        // The page starts 284 twips in from the top and left. Two more pixels are skipped so that
        // rounding at the page's edge, where grey meets white, does not count as a difference.
        const QRect onPage = QRect(pageTopLeft.toPoint() + QPoint(2, 2), area.bottomRight());
        const QImage a = reference.copy(onPage);
        const QImage b = expected.copy(onPage);
        const int inkShown = inkIn(a);
        const int inkPainted = inkIn(b);
        // Without this, two blank areas would agree and the test would pass without comparing any
        // text.
        QVERIFY2(inkPainted > 20, "the reference area holds no text");
        // The ink may differ by a quarter: with 400 dark pixels painted, 300 to 500 on screen
        // pass. This catches missing or doubled text, while the mean difference below catches text
        // in the wrong place or colour.
        QVERIFY2(std::abs(inkShown - inkPainted) <= inkPainted / 4,
                 qPrintable(QStringLiteral("ink %1 on screen, %2 painted")
                                    .arg(inkShown)
                                    .arg(inkPainted)));
        QVERIFY2(meanDifference(a, b) < 6.0,
                 qPrintable(QStringLiteral("mean difference %1").arg(meanDifference(a, b))));
    }

    void tilesJoinWithoutSeams_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::newRow("0.75") << 0.75;
        QTest::newRow("1") << 1.0;
        QTest::newRow("1.5") << 1.5;
        QTest::newRow("3") << 3.0;
    }

    // Four tiles of the view's grid around one corner, painted one by one as the view asks
    // for them, against the same area painted in one piece: the pixel rows and columns on
    // either side of the tiles' edges are the same.
    void tilesJoinWithoutSeams()
    {
        QFETCH(double, zoom);
        const QString document = longSheet();
        QVERIFY(!document.isEmpty());
        KelpieClient client;
        QVERIFY2(client.start(QStringLiteral(KELPIE_PROGRAM), document),
                 qPrintable(client.errorString()));
        QVERIFY(client.waitForMessages(LoEvent::LoadStatus, 1, 60000));

        // The document's own size on a handset of 141 dots an inch: whole twips a tile at
        // none of these zooms.
        const Viewer::TileGrid grid(zoom * 141 / 1440);
        const int tile = Viewer::TileSize;
        QImage stitched(2 * tile, 2 * tile, QImage::Format_RGB32);
        {
            QPainter painter(&stitched);
            for (int row = 0; row < 2; ++row) {
                for (int column = 0; column < 2; ++column) {
                    const QRect twips = grid.twipRect(column + 1, row + 1);
                    const LoEvent::PayloadNewTile answer = client.renderTile(
                            KelpieClient::renderRequest(0, twips, QSize(tile, tile), grid.scale()),
                            30000);
                    const QImage painted = client.attachTile(answer);
                    QVERIFY(!painted.isNull());
                    painter.drawImage(column * tile, row * tile, onWhite(painted));
                }
            }
        }
        const QRect whole(grid.twipRect(1, 1).topLeft(), grid.twipRect(2, 2).bottomRight());
        const LoEvent::PayloadNewTile answer = client.renderTile(
                KelpieClient::renderRequest(0, whole, QSize(2 * tile, 2 * tile), grid.scale()),
                30000);
        const QImage piece = onWhite(client.attachTile(answer));
        QCOMPARE(piece.size(), stitched.size());
        QVERIFY2(inkIn(piece) > 500, "no digits in the area");

        for (const bool alongColumns : {false, true}) {
            for (int line = tile - 4; line < tile + 4; ++line) {
                const int difference = lineDifference(stitched, piece, line, alongColumns);
                QVERIFY2(difference == 0,
                         qPrintable(QStringLiteral("%1 %2 differs in %3 pixels from one piece")
                                            .arg(alongColumns ? "column" : "row")
                                            .arg(line)
                                            .arg(difference)));
            }
        }
    }

    void sheetOpensAtItsOwnSize_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<bool>("fitted");
        // The five used columns are 6400 twips, 427 pixels at 96 dots an inch: wider than
        // the one window, narrower than the other, which they then fill.
        QTest::newRow("used cells wider than the view") << 400 << false;
        QTest::newRow("used cells narrower") << 600 << true;
    }

    void sheetOpensAtItsOwnSize()
    {
        QFETCH(int, windowWidth);
        QFETCH(bool, fitted);
        ViewerHarness harness(QSize(windowWidth, 600));
        DocumentView *view = harness.view();
        QVERIFY(openSheet(harness, fixture("budget.ods")));
        QCOMPARE(view->session()->usedEnd(), QPoint(4, 4));
        const qreal ratio = harness.window()->effectiveDevicePixelRatio();
        const QPointF lastUsedEdge = view->pointAt(QPointF(5 * 1280, 0));
        if (fitted) {
            QVERIFY2(view->zoom() > 1.2, qPrintable(QString::number(view->zoom())));
            QVERIFY2(std::abs(lastUsedEdge.x() - view->width()) < 3,
                     qPrintable(QStringLiteral("the used cells end at %1 of %2")
                                        .arg(lastUsedEdge.x())
                                        .arg(view->width())));
        } else {
            QCOMPARE(view->zoom(), 1.0);
        }
        // Anchored at the top left: A1 is in the corner.
        QCOMPARE(view->pointAt(QPointF(0, 0)), QPointF(0, 0));

        // "ITEM" in A1, in capitals: its ink is as high as the capitals of its 10 point type
        // on this screen, times the zoom.
        const QPointF cellEnd = view->pointAt(QPointF(1280, 256));
        const QImage cell = harness.grab().copy(
                QRect(QPoint(0, 0), (cellEnd * ratio).toPoint()).adjusted(0, 0, -2, -2));
        int top = cell.height();
        int bottom = -1;
        for (int y = 0; y < cell.height(); ++y) {
            for (int x = 0; x < cell.width(); ++x) {
                if (qGray(cell.pixel(x, y)) < 128) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        QVERIFY2(bottom >= top, "no text in A1");
        QFont type(QStringLiteral("DejaVu Sans"));
        type.setPointSizeF(10);
        const qreal expected = QFontMetricsF(type).capHeight() * view->zoom() * ratio;
        const int painted = bottom - top + 1;
        QVERIFY2(std::abs(painted - expected) <= std::max(1.5, expected * 0.15),
                 qPrintable(QStringLiteral("capitals %1 pixels high, %2 expected")
                                    .arg(painted)
                                    .arg(expected)));
    }

    void headersLineUpWithTheCells_data()
    {
        QTest::addColumn<qreal>("zoom");
        QTest::newRow("1") << 1.0;
        QTest::newRow("1.5") << 1.5;
        QTest::newRow("3") << 3.0;
    }

    // The header lines of both headers against the grid lines the tiles show, in the pixels
    // of the window: across empty cells below and right of the used ones.
    void headersLineUpWithTheCells()
    {
        QFETCH(qreal, zoom);
        const int side = 40;
        const int top = 24;
        ViewerHarness harness(QSize(480, 600));
        DocumentView *view = harness.view();
        // Over the view's edges, where the page puts them beside it.
        Viewer::SheetHeaders columns(harness.window()->contentItem());
        Viewer::SheetHeaders rows(harness.window()->contentItem());
        for (Viewer::SheetHeaders *headers : {&columns, &rows}) {
            headers->setView(view);
            headers->setFillColor(Qt::white);
            headers->setLineColor(Qt::red);
        }
        columns.setOrientation(Qt::Horizontal);
        columns.setPosition(QPointF(side, 0));
        columns.setSize(QSizeF(view->width() - side, top));
        rows.setOrientation(Qt::Vertical);
        rows.setPosition(QPointF(0, top));
        rows.setSize(QSizeF(side, view->height() - top));
        QVERIFY(openSheet(harness, fixture("budget.ods")));
        view->setZoom(zoom);
        QTRY_VERIFY_WITH_TIMEOUT(view->isComplete(), 30000);
        // Scrolled a little, so that neither starts at a cell's edge.
        view->setContentX(37);
        view->setContentY(23);
        QTRY_VERIFY_WITH_TIMEOUT(view->isComplete(), 30000);
        QTest::qWait(50);
        const QImage shown = harness.grab();
        const qreal ratio = harness.window()->effectiveDevicePixelRatio();
        const auto device = [ratio](qreal logical) { return int(std::floor(logical * ratio)); };

        // Columns: along a row of the header near its top, and along the middle of row 8.
        const QPointF row8 = view->mapToScene(view->pointAt(QPointF(0, 7 * 256 + 128)));
        const QVector<int> headerColumns = pixelsAlong(shown, device(2), false, device(side),
                                                       shown.width(), isHeaderLine);
        const QVector<int> gridColumns = pixelsAlong(shown, device(row8.y()), false, device(side),
                                                     shown.width(), isGridGrey);
        // Rows: down the row header near its left, and down the view a little left of its
        // right edge, from row 7 on, below the used cells.
        const int below = device(view->mapToScene(view->pointAt(QPointF(0, 6 * 256))).y());
        const int inside = device(view->width() - 7);
        const QVector<int> headerRows = pixelsAlong(shown, device(2), true, below,
                                                    shown.height(), isHeaderLine);
        const QVector<int> gridRows = pixelsAlong(shown, inside, true, below, shown.height(),
                                                  isGridGrey);
        QVERIFY2(headerColumns.size() >= 1 && headerRows.size() >= 5,
                 qPrintable(QStringLiteral("%1 column and %2 row lines in the headers")
                                    .arg(headerColumns.size())
                                    .arg(headerRows.size())));
        QCOMPARE(headerColumns, gridColumns);
        QCOMPARE(headerRows, gridRows);
    }

    void zoomKeepsTheCellInPlace_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<qreal>("factor");
        // "+" and "-" keep the top left corner; a pinch or a double tap the finger's place.
        QTest::newRow("plus") << true << QPointF(0, 0) << 1.25;
        QTest::newRow("minus") << true << QPointF(0, 0) << 0.8;
        QTest::newRow("pinch") << false << QPointF(300, 400) << 1.7;
        QTest::newRow("double tap") << false << QPointF(120, 500) << 2.0;
    }

    // Far down a sheet, where the office's cells lie hundreds of twips apart from one zoom
    // to the next: the cell under the point, and the place in it, stay.
    void zoomKeepsTheCellInPlace()
    {
        QFETCH(bool, byKey);
        QFETCH(QPointF, point);
        QFETCH(qreal, factor);
        const QString document = longSheet();
        QVERIFY(!document.isEmpty());
        ViewerHarness harness(QSize(480, 600));
        DocumentView *view = harness.view();
        QVERIFY(openSheet(harness, document));
        view->setContentY(view->contentHeight() * 0.7);
        view->setContentX(40);
        const Viewer::SheetGeometry geometry = view->sheetGeometry();
        const auto cellAt = [&] {
            const int tiles = view->tileTwips();
            const QPointF pixels = view->twipsAt(point) * Viewer::TileSize / tiles;
            return QPointF(geometry.cellAt(Viewer::SheetGeometry::Columns, pixels.x(), tiles),
                           geometry.cellAt(Viewer::SheetGeometry::Rows, pixels.y(), tiles));
        };
        const QPointF before = cellAt();
        QVERIFY2(before.y() > 150, qPrintable(QString::number(before.y())));
        const qreal zoom = view->zoom();
        view->forceActiveFocus();
        if (byKey)
            QTest::keyClick(harness.window(), factor > 1 ? Qt::Key_Plus : Qt::Key_Minus);
        else
            view->zoomAt(zoom * factor, point);
        QVERIFY(std::abs(view->zoom() - zoom * factor) < 0.01);
        const QPointF after = cellAt();
        QVERIFY2(std::abs(after.x() - before.x()) < 0.02 && std::abs(after.y() - before.y()) < 0.02,
                 qPrintable(QStringLiteral("cell %1, %2 before, %3, %4 after")
                                    .arg(before.x())
                                    .arg(before.y())
                                    .arg(after.x())
                                    .arg(after.y())));
    }

    // Zoomed, the view shows the tiles at hand until the new ones come: a sheet's on the cells
    // they show, though the office lays the cells out anew at the new zoom.
    void oldTilesOfASheetStayOnTheirCells()
    {
        ViewerHarness harness(QSize(400, 600));
        DocumentView *view = harness.view();
        QVERIFY(openSheet(harness, fixture("budget.ods")));
        view->setContentY(view->contentHeight());
        QTRY_VERIFY_WITH_TIMEOUT(view->isComplete(), 30000);
        QTest::qWait(50);
        const QPointF middle(view->width() / 2, view->height() / 2);
        view->zoomAt(view->zoom() * 1.3, middle);
        // At once, before any tile of the new zoom is asked for.
        const QImage shown = harness.grab();
        const qreal ratio = harness.window()->effectiveDevicePixelRatio();
        const Viewer::SheetGeometry geometry = view->sheetGeometry();
        const int tiles = view->tileTwips();
        const QVector<int> lines = pixelsAlong(shown, int((view->width() - 7) * ratio), true, 0,
                                               shown.height(), isGridGrey);
        QVERIFY(!lines.isEmpty());
        int checked = 0;
        for (int row = 10; row < geometry.count(Viewer::SheetGeometry::Rows); ++row) {
            const qreal edge = geometry.pixelEdge(Viewer::SheetGeometry::Rows, row, tiles);
            const qreal y = view->pointAt(QPointF(0, edge * tiles / Viewer::TileSize)).y() * ratio;
            if (y < 2 || y > shown.height() - 2)
                continue;
            const int nearest = *std::min_element(lines.begin(), lines.end(), [y](int a, int b) {
                return std::abs(a - y) < std::abs(b - y);
            });
            QVERIFY2(std::abs(nearest - y) <= 2,
                     qPrintable(QStringLiteral("the line above row %1 is drawn at %2, its place %3")
                                        .arg(row + 1)
                                        .arg(nearest)
                                        .arg(y)));
            ++checked;
        }
        QVERIFY(checked >= 10);
    }

    void findSearchesEverySheetAndShowsTheHit()
    {
        ViewerHarness harness;
        DocumentView *view = harness.view();
        QVERIFY(openSheet(harness, fixture("needle.ods")));
        QCOMPARE(view->currentPart(), 0);
        QSignalSpy finished(view, &DocumentView::findFinished);
        view->findText(QStringLiteral("needlefish"));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
        QCOMPARE(finished.at(0).at(0).toBool(), true);
        QCOMPARE(view->currentPart(), 1);
        QCOMPARE(view->currentPage(), 2);
        const QVariantList hits = view->highlights();
        QCOMPARE(hits.size(), 1);
        const QRectF hit = hits.first().toRectF();
        QVERIFY2(QRectF(0, 0, view->width(), view->height()).contains(hit),
                 "the hit is not on the screen");
        // C7, where the word is.
        const QRectF c7(view->pointAt(QPointF(2 * 1275, 6 * 255)), QSizeF(1, 1));
        QVERIFY2(hit.adjusted(-3, -3, 3, 3).contains(c7.topLeft()),
                 qPrintable(QStringLiteral("hit at %1, %2").arg(hit.x()).arg(hit.y())));
        QTRY_VERIFY_WITH_TIMEOUT(view->isComplete(), 30000);
        // Painted over the cell: the highlight's yellow, around the word's letters.
        const qreal ratio = harness.window()->effectiveDevicePixelRatio();
        const QImage cell = harness.grab().copy(
                QRectF(hit.topLeft() * ratio, hit.size() * ratio).toRect().adjusted(2, 2, -2, -2));
        int yellow = 0;
        for (int y = 0; y < cell.height(); ++y) {
            for (int x = 0; x < cell.width(); ++x) {
                const QRgb pixel = cell.pixel(x, y);
                yellow += qRed(pixel) > 200 && qBlue(pixel) < qRed(pixel) - 40 ? 1 : 0;
            }
        }
        QVERIFY2(yellow > cell.width() * cell.height() / 3,
                 qPrintable(QStringLiteral("%1 of %2 pixels of the hit highlighted")
                                    .arg(yellow)
                                    .arg(cell.width() * cell.height())));
    }

    void aSheetEndsWithItsLastRowAtEveryZoom_data()
    {
        QTest::addColumn<qreal>("zoom");
        QTest::newRow("0.75") << 0.75;
        QTest::newRow("1") << 1.0;
        QTest::newRow("1.3") << 1.3;
    }

    // The kit lays a sheet's cells out in whole pixels of its zoom, so 300 rows take
    // thousands of twips more or less at one zoom than at another. Scrolled to its end, the
    // view ends with the sheet's last row (the kit's sheet goes on some rows below the last
    // used one), neither short of it nor with empty cells below it.
    void aSheetEndsWithItsLastRowAtEveryZoom()
    {
        QFETCH(qreal, zoom);
        const QString document = longSheet();
        QVERIFY(!document.isEmpty());
        ViewerHarness harness(QSize(480, 600));
        DocumentView *view = harness.view();
        QVERIFY(openSheet(harness, document));
        view->setZoom(zoom);
        QTRY_VERIFY_WITH_TIMEOUT(view->isComplete(), 30000);
        view->setContentY(view->contentHeight());
        QTRY_VERIFY_WITH_TIMEOUT(view->isComplete(), 30000);
        QTest::qWait(50);
        const QImage shown = harness.grab();
        int lowest = -1;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                if (qGray(shown.pixel(x, y)) < 128) {
                    lowest = y;
                    break;
                }
            }
        }
        const qreal ratio = harness.window()->effectiveDevicePixelRatio();
        const Viewer::SheetGeometry geometry = view->sheetGeometry();
        const qreal row = geometry.pixelEdge(Viewer::SheetGeometry::Rows, 1, view->tileTwips());
        // The rows of the kit's sheet, counted at the zoom it gave its size at.
        DocumentSession *session = view->session();
        const int measured = session->partSizeTileTwips(0);
        const int rows = geometry.indexAt(
                Viewer::SheetGeometry::Rows,
                std::llround(session->partSizes().at(0).height() * 256.0 / measured), measured);
        QVERIFY2(rows >= 300, qPrintable(QString::number(rows)));
        QVERIFY2(lowest >= 0, qPrintable(QStringLiteral("nothing on the screen, %1 rows, measured at %2, %3").arg(rows).arg(measured).arg(view->contentHeight())));
        const qreal below = view->height() * ratio - lowest;
        QVERIFY2(std::abs(below - (rows - 300) * row) < row,
                 qPrintable(QStringLiteral("the last digits end %1 pixels above the bottom, "
                                           "%2 rows of %3 below them")
                                    .arg(below)
                                    .arg(rows - 300)
                                    .arg(row)));
    }

    void switchingSheetsShowsAnotherSheet()
    {
        ViewerHarness harness;
        DocumentView *view = harness.view();
        QVERIFY(openAndPaint(harness, fixture("sheets.ods")));
        const QImage alpha = harness.grab();
        // Parts count from 0 and pages from 1, so part 1 is page 2. The page number is expected to
        // change at once, while the painting has to be waited for.
        view->setCurrentPart(1);
        QCOMPARE(view->currentPage(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(view->isComplete(), 30000);
        const QImage beta = harness.grab();
        // A blank second sheet would also differ from the first, so it must show ink of its own.
        QVERIFY(inkIn(beta) > 20);
        QVERIFY2(differingPixels(alpha, beta) > 50, "the second sheet looks like the first");
    }

    void findScrollsToTheHitAndSaysNotFound()
    {
        ViewerHarness harness;
        DocumentView *view = harness.view();
        QVERIFY(openAndPaint(harness, fixture("text.odt")));
        QSignalSpy finished(view, &DocumentView::findFinished);
        // The phrase stands on page 3 while the view opens on page 1, so a hit proves that the
        // view moved.
        view->findText(QStringLiteral("fixture page 3"));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
        QCOMPARE(finished.at(0).at(0).toBool(), true);
        QCOMPARE(view->currentPage(), 3);
        const QVariantList hits = view->highlights();
        QVERIFY(!hits.isEmpty());
        // Highlights are in the view's own coordinates, which is why they can be held against its
        // width and height directly.
        const QRectF hit = hits.first().toRectF();
        QVERIFY2(QRectF(0, 0, view->width(), view->height()).contains(hit),
                 "the hit is not on the screen");
        QTRY_VERIFY_WITH_TIMEOUT(view->isComplete(), 30000);

        view->findText(QStringLiteral("Quetzalcoatl"));
        // The spy keeps the first search's signal, so the second answer is number 2 and is read at
        // index 1.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 30000);
        QCOMPARE(finished.at(1).at(0).toBool(), false);
    }

    void copyPutsTheTextOnTheClipboard()
    {
        ViewerHarness harness;
        DocumentView *view = harness.view();
        QVERIFY(openAndPaint(harness, fixture("text.odt")));
        // Cleared first, so that text left by an earlier copy cannot satisfy the check.
        QGuiApplication::clipboard()->clear();
        QSignalSpy copied(view, &DocumentView::textCopied);
        view->copyAll();
        QTRY_COMPARE_WITH_TIMEOUT(copied.count(), 1, 30000);
        const QString text = QGuiApplication::clipboard()->text();
        // Text from the first and the last page shows that the copy covers more than the page on
        // screen.
        QVERIFY2(text.contains(QLatin1String("Kelpie fixture page 1"))
                         && text.contains(QLatin1String("Kelpie fixture page 3")),
                 qPrintable(text));
    }

    void exportWritesAPdfThatTheListShows()
    {
        QTemporaryDir work;
        QVERIFY(QDir(work.path()).mkpath(QStringLiteral("Documents")));
        const QString folder = work.filePath(QStringLiteral("Documents"));
        const QString document = folder + QStringLiteral("/Report.odt");
        // The export lands beside its source, so the test works on a copy and leaves the fixtures
        // folder untouched.
        QVERIFY(QFile::copy(fixture("text.odt"), document));

        ViewerHarness harness;
        DocumentView *view = harness.view();
        QVERIFY(openAndPaint(harness, document));
        QSignalSpy finished(view, &DocumentView::exportFinished);
        // With an empty path the view picks the name itself: the document's folder and base name
        // with the ending pdf.
        view->exportPdf(QString());
        QVERIFY(view->isBusy());
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
        QVERIFY(!view->isBusy());
        QCOMPARE(finished.at(0).at(0).toBool(), true);
        QCOMPARE(finished.at(0).at(1).toString(), folder + QStringLiteral("/Report.pdf"));
        QFile pdf(folder + QStringLiteral("/Report.pdf"));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QCOMPARE(pdf.read(5), QByteArray("%PDF-"));

        // Report.pdf now exists, so the second export has to take the next free name rather than
        // overwrite it.
        view->exportPdf(QString());
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 60000);
        QCOMPARE(finished.at(1).at(1).toString(), folder + QStringLiteral("/Report (2).pdf"));
        QVERIFY(QFile::exists(folder + QStringLiteral("/Report (2).pdf")));

        // The application's scan of the documents folder sees both as PDF files; like every
        // PDF they are not rows of the office documents list, which still holds the original.
        const QString previous = QDir::currentPath();
        // The provider is started with the temporary folder as current directory, so that it lists
        // this test's Documents folder. The setting belongs to the whole process and is put back
        // once the provider is ready.
        QVERIFY(QDir::setCurrent(work.path()));
        TrackerDocumentProvider provider;
        // Called by hand, since no QML engine creates the provider here.
        provider.componentComplete();
        QTRY_VERIFY_WITH_TIMEOUT(provider.property("ready").toBool(), 10000);
        QDir::setCurrent(previous);
        for (const QString &name : {QStringLiteral("Report.pdf"), QStringLiteral("Report (2).pdf")})
            QVERIFY(provider.isPdf(QUrl::fromLocalFile(folder + QLatin1Char('/') + name).toString()));
        auto *model = qobject_cast<DocumentListModel *>(
                provider.property("model").value<QObject *>());
        QVERIFY(model);
        QStringList names;
        for (int row = 0; row < model->rowCount(); ++row)
            names << model->data(model->index(row), DocumentListModel::FileNameRole).toString();
        QCOMPARE(names, QStringList {QStringLiteral("Report.odt")});
    }

    void reopensWhereThePageAndZoomWereLeft()
    {
        QTemporaryDir state;
        qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
        const auto restore = qScopeGuard([] { qunsetenv("XDG_STATE_HOME"); });
        QTemporaryDir work;
        const QString document = work.filePath(QStringLiteral("Long report.odt"));
        QVERIFY(QFile::copy(fixture("long.odt"), document));

        auto first = std::make_unique<ViewerHarness>();
        first->view()->setRememberPosition(true);
        QVERIFY(openAndPaint(*first, document));
        QVERIFY(first->view()->pageCount() >= 40);
        first->view()->setZoom(2);
        first->view()->goToPage(30);
        QTRY_VERIFY_WITH_TIMEOUT(first->view()->isComplete(), 30000);
        QCOMPARE(first->view()->currentPage(), 30);
        first.reset();

        ViewerHarness second;
        DocumentView *view = second.view();
        view->setRememberPosition(true);
        QVERIFY(openAndPaint(second, document));
        QCOMPARE(view->currentPage(), 30);
        QCOMPARE(view->zoom(), 2.0);
        QVERIFY2(inkIn(second.grab()) > 50, "nothing of the page is on the screen");
    }

    // Back during an export: the page and its view go while the worker writes the PDF.
    void anExportOutlivesItsPage()
    {
        QTemporaryDir folder;
        const QString document = folder.filePath(QStringLiteral("Report.fods"));
        QVERIFY(writeLongSheet(document, 40000));
        qint64 pid = 0;
        {
            ViewerHarness harness;
            DocumentView *view = harness.view();
            QVERIFY(openAndPaint(harness, document));
            pid = view->workerProcessId();
            view->exportPdf(QString());
            QVERIFY(view->isBusy());
        }
        QTRY_VERIFY_WITH_TIMEOUT(!processExists(pid), 60000);
        // Nothing of the export beside the user's files but the PDF: no office temporary
        // file, no part of it.
        QCOMPARE(QDir(folder.path())
                         .entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                            | QDir::NoDotAndDotDot,
                                    QDir::Name),
                 QStringList({QStringLiteral("Report.fods"), QStringLiteral("Report.pdf")}));
        QFile pdf(folder.filePath(QStringLiteral("Report.pdf")));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QByteArray written = pdf.readAll();
        QVERIFY(written.startsWith("%PDF-"));
        QVERIFY2(written.trimmed().endsWith("%%EOF"), "the PDF is cut short");
        // Nor in the private folder it was written in.
        for (const QString &place :
             {QDir::tempPath(), QStandardPaths::writableLocation(QStandardPaths::CacheLocation)})
            QTRY_VERIFY(QDir(place).entryList({QStringLiteral("export-*")}, QDir::Dirs).isEmpty());
    }

    // Taps on the links of links.odt: the one out is offered to the page, the one to a
    // bookmark on page 3 scrolls there.
    void linksOpenOutsideOrJumpWithin()
    {
        const QString path = m_scratch.filePath(QStringLiteral("links.odt"));
        QVERIFY(QFile::copy(fixture("links.odt"), path));
        ViewerHarness harness;
        DocumentView *view = harness.view();
        QVERIFY(openAndPaint(harness, path));
        QSignalSpy clicked(view, &DocumentView::linkClicked);
        // The page's text starts 2 cm (1134 twips) in from the page's corner, which the kit
        // places 284 twips in; a line of the 28 pt links is about 650 twips high.
        const auto onLine = [view](int line) {
            return view->pointAt(QPointF(284 + 1134 + 600, 284 + 1134 + 320 + line * 650));
        };
        QTest::mouseClick(harness.window(), Qt::LeftButton, Qt::NoModifier, onLine(0).toPoint());
        QTRY_COMPARE_WITH_TIMEOUT(clicked.count(), 1, 10000);
        QCOMPARE(clicked.at(0).at(0).toString(), QStringLiteral("https://example.org/mirelle-link"));
        QCOMPARE(view->currentPage(), 1);

        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
        QTest::mouseClick(harness.window(), Qt::LeftButton, Qt::NoModifier, onLine(1).toPoint());
        QTRY_COMPARE_WITH_TIMEOUT(view->currentPage(), 3, 10000);
        QCOMPARE(clicked.count(), 1);
    }

    void failuresInWords_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<int>("error");
        QTest::newRow("missing") << fixture("no-such-document.odt")
                                 << int(DocumentView::FileMissing);
        QTest::newRow("corrupt") << fixture("corrupt.odt") << int(DocumentView::Damaged);
        QTest::newRow("password") << fixture("protected.odt") << int(DocumentView::Protected);
        // Empty files of both text formats: the kit itself shows the one as a blank page and
        // takes the other for damaged.
        for (const char *name : {"empty.odt", "empty.docx"}) {
            const QString path = m_scratch.filePath(QLatin1String(name));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QTest::newRow(name) << path << int(DocumentView::Empty);
        }
    }

    void failuresInWords()
    {
        QFETCH(QString, document);
        QFETCH(int, error);
        ViewerHarness harness;
        DocumentView *view = harness.view();
        // A user who has no password to give.
        connect(view, &DocumentView::passwordRequested, view, &DocumentView::cancelPassword);
        harness.open(document, QStringLiteral(KELPIE_PROGRAM));
        QTRY_COMPARE_WITH_TIMEOUT(view->status(), DocumentView::Error, 60000);
        QCOMPARE(int(view->error()), error);
        QVERIFY(!view->errorString().isEmpty());
    }

    void closingEndsTheWorkerAndLeavesNothing()
    {
        ViewerHarness harness;
        DocumentView *view = harness.view();
        QVERIFY(openAndPaint(harness, fixture("text.odt")));
        // Read while the worker is running; the signal and the segment check after the close are
        // both matched against it.
        const qint64 pid = view->workerProcessId();
        QVERIFY(pid > 0);
        // Painting a second page gives the worker more to clean up than the first view alone.
        view->goToPage(2);
        QTRY_VERIFY_WITH_TIMEOUT(view->isComplete(), 30000);
        QSignalSpy ended(view, &DocumentView::workerEnded);
        view->close();
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 30000);
        QCOMPARE(ended.at(0).at(0).toLongLong(), pid);
        QCOMPARE(ended.at(0).at(1).toInt(), 0);
        QVERIFY(ended.at(0).at(2).toBool());
        QVERIFY(segmentsCreatedBy(pid).isEmpty());
        // QDir::System is needed because sockets and pipes are otherwise left out of the listing
        // on Unix.
        const QStringList left = QDir(QDir::tempPath())
                                         .entryList({QStringLiteral("kelpie-*"),
                                                     QStringLiteral("qipc_*")},
                                                    QDir::AllEntries | QDir::System);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1String(", "))));
    }

private:
    // A sheet of 300 rows of numbers in 8 columns, written once.
    QString longSheet()
    {
        const QString path = m_scratch.filePath(QStringLiteral("rows.fods"));
        return QFileInfo::exists(path) || writeLongSheet(path, 300) ? path : QString();
    }

    QTemporaryDir m_scratch;
};

int main(int argc, char **argv)
{
    // Must come before the application object, which connects to a display as it is constructed.
    enterVirtualDisplay(argc, argv);
    QGuiApplication app(argc, argv);
    TestViewerKit test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_viewer_kit.moc"
