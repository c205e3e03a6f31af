#include "lokdoublecontrol.h"
#include "readingpositions.h"
#include "sysvsegments.h"
#include "viewerharness.h"

#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using Viewer::DocumentView;
using Viewer::ReadingPosition;
using Viewer::ReadingPositions;

namespace {

constexpr int Pages = 10;
constexpr int PageStep = 17122;

// Ten A4 pages one under the other, as the office places them.
QByteArray pageRectangles()
{
    QByteArrayList pages;
    for (int i = 0; i < Pages; ++i)
        pages << QByteArray("284, ") + QByteArray::number(284 + i * PageStep) + ", 11906, 16838";
    return pages.join("; ");
}

struct Paint
{
    int number = 0;
    int part = -1;
    QSize canvas;
    QRect tile;
};

// The view's tiles are this many device pixels square.
constexpr int TileSide = 256;

// The paints the double made, in order, each as the view's tiles it painted: the worker paints
// neighbouring tiles together, in one call for a block of them, which stands here for its
// tiles row by row, each with the call's number.
QVector<Paint> paints(const LokDoubleLog &log)
{
    static const QRegularExpression line(QStringLiteral(
            "^paint(?:Part)?Tile begin #(\\d+)(?: part=(\\d+))? canvas=(\\d+)x(\\d+) "
            "tile=(-?\\d+),(-?\\d+),(\\d+),(\\d+)"));
    QVector<Paint> found;
    for (const QString &text : log.lines()) {
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch())
            continue;
        Paint paint;
        paint.number = match.captured(1).toInt();
        paint.part = match.captured(2).isEmpty() ? -1 : match.captured(2).toInt();
        paint.canvas = QSize(match.captured(3).toInt(), match.captured(4).toInt());
        paint.tile = QRect(match.captured(5).toInt(), match.captured(6).toInt(),
                           match.captured(7).toInt(), match.captured(8).toInt());
        const int columns = paint.canvas.width() / TileSide;
        const int rows = paint.canvas.height() / TileSide;
        if (columns * TileSide != paint.canvas.width() || rows * TileSide != paint.canvas.height()
            || columns * rows <= 1 || paint.tile.width() % columns || paint.tile.height() % rows) {
            found.append(paint);
            continue;
        }
        const QSize twips(paint.tile.width() / columns, paint.tile.height() / rows);
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                Paint tile = paint;
                tile.canvas = QSize(TileSide, TileSide);
                tile.tile = QRect(paint.tile.topLeft()
                                          + QPoint(column * twips.width(), row * twips.height()),
                                  twips);
                found.append(tile);
            }
        }
    }
    return found;
}

QRectF viewportTwips(const DocumentView *view)
{
    return QRectF(view->twipsAt(QPointF(0, 0)),
                  view->twipsAt(QPointF(view->width(), view->height())));
}

} // namespace

/*!
    The view against the worker built on the stand-in kit: which tiles it asks for, in which
    order, what it withdraws, gives back and keeps, and how it fails.
*/
class TestViewerDouble : public QObject
{
    Q_OBJECT

private:
    LokDoubleSandbox m_sandbox;
    QTemporaryDir m_documents;
    // The state folder, where the places documents were left are kept.
    QTemporaryDir m_state;
    QString m_document;
    QStringList m_filesBefore;

    void script(LokDoubleScript script)
    {
        QVERIFY(m_sandbox.writeScript(script.setPageRectangles(pageRectangles())));
        QVERIFY(m_sandbox.log().clear());
    }

    static QStringList workerFiles()
    {
        return QDir(QDir::tempPath())
                .entryList({QStringLiteral("kelpie-*"), QStringLiteral("qipc_*")},
                           QDir::AllEntries | QDir::System);
    }

    bool openReady(ViewerHarness &harness) const
    {
        harness.open(m_document, QStringLiteral(KELPIE_DOUBLE_PROGRAM));
        return QTest::qWaitFor([&] { return harness.view()->status() == DocumentView::Ready; },
                               20000);
    }

    // With a gated script: the first paint has begun and more requests wait behind it.
    bool firstPaintHeld(const DocumentView *view) const
    {
        return m_sandbox.log().waitFor(QRegularExpression(QStringLiteral("^paintTile begin #1 ")),
                                       10000)
                && QTest::qWaitFor([&] { return view->outstandingTiles() > 1; }, 5000);
    }

    LokDoubleScript gated() const
    {
        return LokDoubleScript().setGate(m_sandbox.gate().directory());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_sandbox.isValid());
        m_sandbox.applyToThisProcess();
        QVERIFY(m_state.isValid());
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_state.path()));
        m_document = m_documents.filePath(QStringLiteral("report.odt"));
        QFile file(m_document);
        // The stand-in opens any bytes, but the worker looks into a package's name: an empty
        // zip, its end record alone.
        const QByteArray emptyZip = QByteArrayLiteral("PK\x05\x06") + QByteArray(18, '\0');
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(emptyZip) == emptyZip.size());
    }

    void init() { m_filesBefore = workerFiles(); }

    void cleanup()
    {
        m_sandbox.gate().releaseAll();
        // The view is gone by now and its worker with it; the next test starts with a
        // closed gate.
        QDir gate(m_sandbox.gate().directory());
        for (const QString &name : gate.entryList(QDir::Files))
            gate.remove(name);
        // What a closed view's worker leaves in the temporary folder: nothing.
        QTRY_COMPARE_WITH_TIMEOUT(workerFiles(), m_filesBefore, 5000);
    }

    void visibleTilesComeFirstNearestTheCentreAtHighPriority()
    {
        // The view's order, as the worker takes the requests: painted one by one, not in the
        // blocks of neighbours the worker otherwise paints together.
        qputenv("KELPIE_TILE_BLOCKS", "1");
        const auto blocksBack = qScopeGuard([] { qunsetenv("KELPIE_TILE_BLOCKS"); });
        script(gated());
        ViewerHarness harness;
        DocumentView *view = harness.view();
        QVERIFY(openReady(harness));
        // Everything the first plan asks for is queued in the worker behind the held paint.
        QVERIFY(firstPaintHeld(view));
        QTest::qWait(300);
        const int asked = view->outstandingTiles();
        QVERIFY(m_sandbox.gate().releaseAll());
        QTRY_VERIFY_WITH_TIMEOUT(view->isComplete(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(paints(m_sandbox.log()).size() >= asked, 10000);

        const QRectF viewport = viewportTwips(view);
        const QVector<Paint> painted = paints(m_sandbox.log());
        bool visiblePart = true;
        double last = -1;
        int visible = 0;
        for (const Paint &paint : painted.mid(0, asked)) {
            // A tile of 256 device pixels never is 256 twips at these scales: the worker
            // counts it high priority and serves it in order of arrival.
            QCOMPARE(paint.canvas, QSize(256, 256));
            QVERIFY(paint.tile.size() != paint.canvas);
            const bool onScreen = QRectF(paint.tile).intersects(viewport);
            if (!onScreen) {
                visiblePart = false;
                continue;
            }
            QVERIFY2(visiblePart, "a tile off the screen was painted before one on it");
            ++visible;
            const QPointF d = QRectF(paint.tile).center() - viewport.center();
            const double distance = d.x() * d.x() + d.y() * d.y();
            QVERIFY2(distance >= last - 1, "a visible tile farther from the centre came first");
            last = distance;
        }
        QVERIFY(visible >= 4);
        QVERIFY2(!visiblePart, "no margin tiles were asked for");
    }

    void tilesAreDevicePixels()
    {
        script(LokDoubleScript());
        ViewerHarness harness;
        DocumentView *view = harness.view();
        QVERIFY(openReady(harness));
        QTRY_VERIFY_WITH_TIMEOUT(view->isComplete(), 10000);
        const qreal ratio = harness.window()->effectiveDevicePixelRatio();
        // Run with QT_SCALE_FACTOR the screen must really be that dense.
        if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
            QCOMPARE(ratio, qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
        // The ten pages are 11906 twips wide with 284 of grey on either side, fitted to the
        // item's width in logical pixels; a tile is 256 pixels of the screen itself, over the
        // nearest multiple of eight twips.
        const double twipsPerTile = 256.0 * (11906 + 2 * 284) / (view->width() * ratio);
        const QVector<Paint> painted = paints(m_sandbox.log());
        QVERIFY(!painted.isEmpty());
        for (const Paint &paint : painted) {
            QCOMPARE(paint.canvas, QSize(256, 256));
            QVERIFY2(std::abs(paint.tile.width() - twipsPerTile) <= 4,
                     qPrintable(QStringLiteral("tile %1 twips wide at device pixel ratio %2")
                                        .arg(paint.tile.width())
                                        .arg(ratio)));
        }
    }

    void tilesScrolledAwayAreWithdrawn()
    {
        script(gated());
        ViewerHarness harness;
        DocumentView *view = harness.view();
        QVERIFY(openReady(harness));
        QVERIFY(firstPaintHeld(view));
        const QRectF first = viewportTwips(view);

        view->goToPage(8);
        QCOMPARE(view->currentPage(), 8);
        const QRectF later = viewportTwips(view);
        QVERIFY(!later.intersects(first));
        QTest::qWait(300);
        QVERIFY(m_sandbox.gate().releaseAll());
        QTRY_VERIFY_WITH_TIMEOUT(view->isComplete(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(view->outstandingTiles(), 0, 10000);

        const QVector<Paint> painted = paints(m_sandbox.log());
        QVERIFY(!painted.isEmpty() && painted.last().number != painted.first().number);
        const QRectF wanted = later.adjusted(0, -later.height(), 0, later.height());
        // Only the paint that was already under way when the view jumped (one tile or a
        // block of them) is from the top.
        for (const Paint &paint : painted) {
            if (paint.number == painted.first().number)
                continue;
            QVERIFY2(QRectF(paint.tile).intersects(wanted),
                     qPrintable(QStringLiteral("paint #%1 of a tile the view had left")
                                        .arg(paint.number)));
        }
    }

    void everyKeyGoesBackAndClosingEndsTheWorker()
    {
        script(LokDoubleScript());
        ViewerHarness harness;
        DocumentView *view = harness.view();
        // Segments of an earlier process with the same pid are not this worker's.
        const QDateTime started = QDateTime::currentDateTime();
        QVERIFY(openReady(harness));
        const qint64 pid = view->workerProcessId();
        QVERIFY(pid > 0);
        for (int page = 2; page <= Pages; page += 3) {
            view->goToPage(page);
            QTRY_VERIFY_WITH_TIMEOUT(view->isComplete(), 10000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(view->outstandingTiles(), 0, 10000);
        QVERIFY(paints(m_sandbox.log()).size() > 20);
        // The worker holds a segment until its key comes back; after that it only keeps it,
        // attached by nobody, for the key's next request.
        QTRY_VERIFY_WITH_TIMEOUT(segmentsInUseBy(pid).isEmpty(), 5000);

        QSignalSpy ended(view, &DocumentView::workerEnded);
        view->close();
        QCOMPARE(view->status(), DocumentView::Null);
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 10000);
        QCOMPARE(ended.at(0).at(0).toLongLong(), pid);
        QCOMPARE(ended.at(0).at(1).toInt(), 0);
        QVERIFY(ended.at(0).at(2).toBool());
        QVERIFY(!processExists(pid));
        QVERIFY(segmentsCreatedBy(pid).isEmpty());
    }

    void cacheStaysInsideItsBound()
    {
        script(LokDoubleScript());
        ViewerHarness harness;
        DocumentView *view = harness.view();
        const qint64 limit = 16 * 256 * 256 * 4;
        view->setCacheLimit(limit);
        QVERIFY(openReady(harness));
        qint64 most = 0;
        for (qreal y = 0; y < view->contentHeight(); y += view->height() / 2) {
            view->setContentY(y);
            QTRY_VERIFY_WITH_TIMEOUT(view->isComplete(), 10000);
            QVERIFY(view->cacheBytes() <= limit);
            most = std::max(most, view->cacheBytes());
        }
        // The bound was reached, so it was the bound that held the cache in.
        QVERIFY(most > limit - 4 * 256 * 256 * 4);
        // Back at the top the tiles come again, from the worker.
        const int before = paints(m_sandbox.log()).size();
        view->setContentY(0);
        QTRY_VERIFY_WITH_TIMEOUT(view->isComplete(), 10000);
        QVERIFY(paints(m_sandbox.log()).size() > before);
    }

    // The tiles on screen and their margin do not fit the cache: the plan must, or every tile
    // that comes evicts one still wanted, which is asked for again, and so on without end.
    void aViewAtRestAsksForNothing_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<int>("cacheTiles");
        // 2160 × 3840 device pixels: about 150 tiles on screen, 300 more in the margin, past
        // the 256 tiles of the default 64 MiB.
        QTest::newRow("4K screen") << QSize(2160, 3840) << 0;
        QTest::newRow("16-tile bound") << QSize(480, 720) << 16;
        QTest::newRow("bound below the screen") << QSize(480, 720) << 4;
    }

    void aViewAtRestAsksForNothing()
    {
        QFETCH(QSize, screen);
        QFETCH(int, cacheTiles);
        script(LokDoubleScript());
        ViewerHarness harness(screen);
        DocumentView *view = harness.view();
        const qint64 tileBytes = TileSide * TileSide * 4;
        if (cacheTiles > 0)
            view->setCacheLimit(cacheTiles * tileBytes);
        QVERIFY(openReady(harness));
        QCOMPARE(view->size(), QSizeF(screen));
        // In the middle of the document, with a margin above and below.
        view->goToPage(Pages / 2);
        QTRY_VERIFY_WITH_TIMEOUT(view->isComplete(), 20000);
        // What the plan holds beyond the screen comes in a few at a time, then the view rests.
        const bool rested = QTest::qWaitFor([&] { return view->outstandingTiles() == 0; }, 20000);
        const int before = paints(m_sandbox.log()).size();
        QTest::qWait(1000);
        const int asked = paints(m_sandbox.log()).size() - before;
        QVERIFY2(asked == 0,
                 qPrintable(QStringLiteral("%1 tiles painted in a second at rest").arg(asked)));
        QVERIFY(rested);
        QVERIFY(view->isScreenPainted());
        // The bound grows to the tiles on screen, never further.
        const int onScreen = (screen.width() / TileSide + 2) * (screen.height() / TileSide + 2);
        QVERIFY(view->cacheBytes() <= std::max(view->cacheLimit(), onScreen * tileBytes));
    }

    void invalidationAsksAgainOnlyForTheTilesItTouches()
    {
        const QRect changed(3000, 3000, 2000, 1500);
        script(LokDoubleScript().addCallback(LokDoubleScript::OnUnoCommand, 0,
                                             QByteArray::number(changed.x()) + ", "
                                                     + QByteArray::number(changed.y()) + ", "
                                                     + QByteArray::number(changed.width()) + ", "
                                                     + QByteArray::number(changed.height())));
        ViewerHarness harness;
        DocumentView *view = harness.view();
        QVERIFY(openReady(harness));
        QTRY_VERIFY_WITH_TIMEOUT(view->isComplete(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(view->outstandingTiles(), 0, 10000);
        QTest::qWait(200);
        QVERIFY(m_sandbox.log().clear());

        // Any office command makes the double report the change; a search is one.
        view->findText(QStringLiteral("anything"));
        QTRY_VERIFY_WITH_TIMEOUT(!paints(m_sandbox.log()).isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(view->outstandingTiles(), 0, 10000);
        QTest::qWait(200);
        const QVector<Paint> painted = paints(m_sandbox.log());
        for (const Paint &paint : painted)
            QVERIFY2(paint.tile.intersects(changed),
                     "a tile the change did not touch was painted again");
        // 2000 × 1500 twips at this scale meet at least one and at most four cells.
        QVERIFY(painted.size() >= 1 && painted.size() <= 4);
        QVERIFY(view->isComplete());
    }

    void sheetsAreAskedForByPart()
    {
        script(LokDoubleScript()
                       .setDocumentType(DocumentView::Spreadsheet)
                       .addPart(QSize(12000, 9000), "Alpha")
                       .addPart(QSize(12000, 9000), "Beta")
                       .addPart(QSize(12000, 9000), "Gamma"));
        ViewerHarness harness;
        DocumentView *view = harness.view();
        QVERIFY(openReady(harness));
        QCOMPARE(view->partNames(), QStringList({"Alpha", "Beta", "Gamma"}));
        QCOMPARE(view->currentPart(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(view->isComplete(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(view->outstandingTiles(), 0, 10000);
        for (const Paint &paint : paints(m_sandbox.log()))
            QCOMPARE(paint.part, 0);
        QVERIFY(m_sandbox.log().clear());

        view->setCurrentPart(1);
        QCOMPARE(view->currentPage(), 2);
        QVERIFY(m_sandbox.log().waitFor(QRegularExpression(QStringLiteral("^setPart 1$")), 5000));
        QTRY_VERIFY_WITH_TIMEOUT(view->isComplete(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(view->outstandingTiles(), 0, 10000);
        const QVector<Paint> painted = paints(m_sandbox.log());
        QVERIFY(!painted.isEmpty());
        for (const Paint &paint : painted)
            QCOMPARE(paint.part, 1);
    }

    // A slide fitted to the width is lower than the view: it stands in the middle, as it does
    // across; zoomed in until it is higher than the view, it starts at the top again. A sheet,
    // a grid read from its top left, always starts at the top, its first row right under the
    // column headers.
    void aDocumentLowerThanTheViewIsCentred_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QSize>("part");
        QTest::addColumn<bool>("centred");
        QTest::newRow("slide") << int(DocumentView::Presentation) << QSize(28000, 21000) << true;
        QTest::newRow("drawing") << int(DocumentView::Drawing) << QSize(28000, 21000) << true;
        // A sheet is shown at its own scale, not fitted: a few rows are lower than the view.
        QTest::newRow("sheet") << int(DocumentView::Spreadsheet) << QSize(12000, 3000) << false;
    }

    void aDocumentLowerThanTheViewIsCentred()
    {
        QFETCH(int, type);
        QFETCH(QSize, part);
        QFETCH(bool, centred);
        script(LokDoubleScript().setDocumentType(type).addPart(part, "Part 1"));
        ViewerHarness harness;
        DocumentView *view = harness.view();
        QVERIFY(openReady(harness));
        QVERIFY(view->contentHeight() < view->height());
        const QPointF middle(view->width() / 2, view->height() / 2);
        // The grey margin above the part's top edge, in pixels of the view.
        const auto topEdge = [&] { return view->pointAt(QPointF(part.width() / 2.0, 0)).y(); };
        if (centred) {
            const QPointF centre = view->twipsAt(middle);
            QVERIFY2(std::abs(centre.y() - part.height() / 2.0) < part.height() / 100.0,
                     qPrintable(QStringLiteral("the view's middle shows y = %1").arg(centre.y())));
            QVERIFY(std::abs(view->pointAt(centre).y() - middle.y()) < 1);
            // The area above the part is no part of it.
            QVERIFY(view->twipsAt(QPointF(middle.x(), 0)).y() < 0);
        } else {
            QCOMPARE(topEdge(), 0.0);
            return;
        }

        view->setZoom(4);
        QVERIFY(view->contentHeight() > view->height());
        view->setContentY(0);
        QVERIFY2(topEdge() > 0 && topEdge() < view->height() / 10,
                 qPrintable(QString::number(topEdge())));
    }

    void zoomKeepsTheOldTilesUntilTheNewOnesCome()
    {
        script(gated());
        ViewerHarness harness;
        DocumentView *view = harness.view();
        QVERIFY(openReady(harness));
        QVERIFY(m_sandbox.gate().releaseAll());
        QTRY_VERIFY_WITH_TIMEOUT(view->isComplete(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(view->outstandingTiles(), 0, 10000);
        const qint64 painted = view->cacheBytes();
        const int paintsBefore = paints(m_sandbox.log()).size();
        // Hold the new zoom's paints: until they come, the old tiles stay and are drawn.
        QDir gate(m_sandbox.gate().directory());
        QVERIFY(gate.remove(QStringLiteral("release-all")));

        view->setZoom(2);
        QCOMPARE(view->zoom(), 2.0);
        QVERIFY(!view->isScreenPainted());
        QTRY_VERIFY_WITH_TIMEOUT(paints(m_sandbox.log()).size() > paintsBefore, 10000);
        QVERIFY(view->outstandingTiles() > 0);
        QCOMPARE(view->cacheBytes(), painted);
        QVERIFY(m_sandbox.gate().releaseAll());
        QTRY_VERIFY_WITH_TIMEOUT(view->isComplete(), 10000);
        QVERIFY(view->isScreenPainted());
        QVERIFY(view->cacheBytes() > painted);
    }

    void zoomByKeysWheelAndDoubleTapWithinItsBounds()
    {
        script(LokDoubleScript());
        ViewerHarness harness;
        DocumentView *view = harness.view();
        QVERIFY(openReady(harness));
        view->forceActiveFocus();
        QTest::keyClick(harness.window(), Qt::Key_Plus);
        QCOMPARE(view->zoom(), 1.25);
        QTest::keyClick(harness.window(), Qt::Key_Minus);
        QCOMPARE(view->zoom(), 1.0);
        const QPointF middle(view->width() / 2, view->height() / 2);
        QWheelEvent wheel(middle, harness.window()->mapToGlobal(middle.toPoint()), QPoint(),
                          QPoint(0, 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase,
                          false);
        QCoreApplication::sendEvent(harness.window(), &wheel);
        QVERIFY(view->zoom() > 1.0);
        view->setZoom(1);
        QTest::mouseDClick(harness.window(), Qt::LeftButton, Qt::NoModifier, middle.toPoint());
        QCOMPARE(view->zoom(), 2.0);
        QTest::mouseDClick(harness.window(), Qt::LeftButton, Qt::NoModifier, middle.toPoint());
        QCOMPARE(view->zoom(), 1.0);
        view->setZoom(100);
        QCOMPARE(view->zoom(), DocumentView::MaximumZoom);
        view->setZoom(0.001);
        QCOMPARE(view->zoom(), DocumentView::MinimumZoom);
        // Zoomed out, the content is narrower than the view and stays centred.
        QVERIFY(view->contentWidth() < view->width());
        QVERIFY(view->pointAt(QPointF(0, 0)).x() > 0);
    }

    // A notch scrolls the system's number of lines, as other programs do, both ways.
    void aWheelNotchScrollsLines()
    {
        script(LokDoubleScript());
        ViewerHarness harness;
        DocumentView *view = harness.view();
        QVERIFY(openReady(harness));
        view->goToPage(4);
        const qreal start = view->contentY();
        const QPointF middle(view->width() / 2, view->height() / 2);
        const auto turn = [&](int notches) {
            for (int i = 0; i < std::abs(notches); ++i) {
                QWheelEvent wheel(middle, harness.window()->mapToGlobal(middle.toPoint()),
                                  QPoint(), QPoint(0, notches > 0 ? -120 : 120), Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(harness.window(), &wheel);
            }
        };
        const qreal notch =
                DocumentView::WheelLine * QGuiApplication::styleHints()->wheelScrollLines();
        turn(10);
        QCOMPARE(view->contentY(), start + 10 * notch);
        turn(-4);
        QCOMPARE(view->contentY(), start + 6 * notch);
    }

    // Turning or resizing the window keeps the point at the top left of the view there.
    void resizingKeepsTheReadingPosition_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qreal>("zoom");
        QTest::newRow("turned") << QSize(720, 480) << 1.0;
        QTest::newRow("narrower") << QSize(360, 720) << 1.0;
        QTest::newRow("lower") << QSize(480, 400) << 1.0;
        QTest::newRow("zoomed in, turned") << QSize(720, 480) << 2.0;
    }

    void resizingKeepsTheReadingPosition()
    {
        QFETCH(QSize, size);
        QFETCH(qreal, zoom);
        script(LokDoubleScript());
        ViewerHarness harness;
        DocumentView *view = harness.view();
        QVERIFY(openReady(harness));
        view->setZoom(zoom);
        view->goToPage(6);
        view->setContentX(view->contentX() + 57);
        view->setContentY(view->contentY() + 123);
        const QPointF top = view->twipsAt(QPointF(0, 0));
        // Within a pixel of the view at its size then.
        const auto near = [view](const QPointF &twips) {
            const QPointF pixel = view->twipsAt(QPointF(1, 1)) - view->twipsAt(QPointF(0, 0));
            const QPointF moved = view->twipsAt(QPointF(0, 0)) - twips;
            return std::abs(moved.x()) <= pixel.x() && std::abs(moved.y()) <= pixel.y();
        };
        for (const QSizeF &next : {QSizeF(size), QSizeF(480, 720)}) {
            harness.window()->resize(next.toSize());
            view->setSize(next);
            QVERIFY2(near(top), qPrintable(QStringLiteral("at %1 × %2 the top left shows %3, %4 "
                                                          "twips, was %5, %6")
                                                   .arg(next.width())
                                                   .arg(next.height())
                                                   .arg(view->twipsAt(QPointF()).x())
                                                   .arg(view->twipsAt(QPointF()).y())
                                                   .arg(top.x())
                                                   .arg(top.y())));
        }
    }

    void aWorkerThatDiesShowsTheErrorAndReopens_data()
    {
        QTest::addColumn<bool>("exporting");
        QTest::newRow("at rest") << false;
        QTest::newRow("during an export") << true;
    }

    void aWorkerThatDiesShowsTheErrorAndReopens()
    {
        QFETCH(bool, exporting);
        script(exporting ? gated() : LokDoubleScript());
        ViewerHarness harness;
        DocumentView *view = harness.view();
        // Segments of an earlier process with the same pid are not this worker's.
        const QDateTime started = QDateTime::currentDateTime();
        QVERIFY(openReady(harness));
        const qint64 pid = view->workerProcessId();
        QVERIFY(pid > 0);
        QSignalSpy exported(view, &DocumentView::exportFinished);
        if (exporting) {
            // An export waits behind the paint held; the worker dies before it answers.
            QVERIFY(firstPaintHeld(view));
            view->exportPdf(QString());
            QVERIFY(view->isBusy());
        } else {
            // Tiles came and went back: the worker keeps their segments, attached by nobody.
            QTRY_VERIFY(!SysVSegments::createdBy(pid, started).isEmpty());
        }
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        QTRY_COMPARE_WITH_TIMEOUT(view->status(), DocumentView::Error, 10000);
        QCOMPARE(view->error(), DocumentView::WorkerStopped);
        QVERIFY(!view->errorString().isEmpty());
        QCOMPARE(view->workerProcessId(), 0);
        if (exporting) {
            QCOMPARE(exported.count(), 1);
            QCOMPARE(exported.at(0).at(0).toBool(), false);
            QVERIFY(!view->isBusy());
            QVERIFY(m_sandbox.gate().releaseAll());
        }
        // A killed worker takes nothing with it; the view's link removed it all. This test's
        // temporary folder is its own.
        QVERIFY(SysVSegments::createdBy(pid, started).isEmpty());
        QCOMPARE(QDir(QDir::tempPath())
                         .entryList({QStringLiteral("kelpie-*"), QStringLiteral("qipc_*"),
                                     QStringLiteral("lu%1*").arg(pid)},
                                    QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                 QStringList());

        view->reopen();
        QTRY_COMPARE_WITH_TIMEOUT(view->status(), DocumentView::Ready, 20000);
        QVERIFY(view->workerProcessId() != pid);
        QTRY_VERIFY_WITH_TIMEOUT(view->isComplete(), 10000);
    }

    // The place recorded for the document, clamped to its pages or parts and the zoom range.
    void opensWhereTheDocumentWasLeft_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("remember");
        QTest::addColumn<int>("page");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<int>("shownPage");
        QTest::addColumn<double>("shownZoom");
        const int text = DocumentView::Text;
        QTest::newRow("text") << text << true << 4 << 2.0 << 4 << 2.0;
        // Pages lower than the view: the one left stands in the middle, where the view takes
        // its current page from.
        QTest::newRow("text zoomed out") << text << true << 4 << 0.25 << 4 << 0.25;
        QTest::newRow("text past its end") << text << true << 99 << 9.0 << Pages << 4.0;
        QTest::newRow("not remembering") << text << false << 4 << 2.0 << 1 << 1.0;
        QTest::newRow("sheet") << int(DocumentView::Spreadsheet) << true << 3 << 1.5 << 3 << 1.5;
        QTest::newRow("slide past the end")
                << int(DocumentView::Presentation) << true << 7 << 0.1 << 3 << 0.25;
    }

    void opensWhereTheDocumentWasLeft()
    {
        QFETCH(int, type);
        QFETCH(bool, remember);
        QFETCH(int, page);
        QFETCH(double, zoom);
        QFETCH(int, shownPage);
        QFETCH(double, shownZoom);
        LokDoubleScript document = LokDoubleScript().setDocumentType(type);
        if (type != DocumentView::Text) {
            for (const char *name : {"One", "Two", "Three"})
                document.addPart(QSize(12000, 9000), name);
        }
        script(document);
        QVERIFY(ReadingPositions().remember(m_document, {page, zoom}));

        ViewerHarness harness;
        DocumentView *view = harness.view();
        view->setRememberPosition(remember);
        QVERIFY(openReady(harness));
        QCOMPARE(view->currentPage(), shownPage);
        QCOMPARE(view->zoom(), shownZoom);
        if (type != DocumentView::Text) {
            QCOMPARE(view->currentPart(), shownPage - 1);
            QVERIFY(m_sandbox.log().waitFor(
                    QRegularExpression(QStringLiteral("^setPart %1$").arg(shownPage - 1)), 5000));
        }
        QTRY_VERIFY_WITH_TIMEOUT(view->isComplete(), 10000);
    }

    // However the view lets the document go, the place is kept, under that document's name.
    void closingRecordsWhereTheDocumentWasLeft_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("closed") << "close";
        QTest::newRow("view destroyed") << "destroy";
        QTest::newRow("another document") << "switch";
    }

    void closingRecordsWhereTheDocumentWasLeft()
    {
        QFETCH(QString, how);
        script(LokDoubleScript());
        QFile::remove(ReadingPositions::defaultFileName());
        const QString other = m_documents.filePath(QStringLiteral("other.odt"));
        QFile::remove(other);
        QVERIFY(QFile::copy(m_document, other));

        auto harness = std::make_unique<ViewerHarness>();
        DocumentView *view = harness->view();
        view->setRememberPosition(true);
        QVERIFY(openReady(*harness));
        view->setZoom(1.5);
        view->goToPage(6);
        QCOMPARE(view->currentPage(), 6);
        QVERIFY(!ReadingPositions().find(m_document));

        if (how == QLatin1String("close")) {
            view->close();
        } else if (how == QLatin1String("destroy")) {
            harness.reset();
        } else {
            harness->open(other, QStringLiteral(KELPIE_DOUBLE_PROGRAM));
            QTRY_COMPARE_WITH_TIMEOUT(view->status(), DocumentView::Ready, 20000);
            QVERIFY(!ReadingPositions().find(other));
        }
        const std::optional<ReadingPosition> kept = ReadingPositions().find(m_document);
        QVERIFY(kept);
        QCOMPARE(kept->page, 6);
        QCOMPARE(kept->zoom, 1.5);
    }

    // The list shows the access time as the last read; a relatime mount moves it on a read
    // only when it is older than the modification or status time or than a day, so the times
    // here are such that the worker's own reading leaves them.
    void openingMarksTheDocumentRead_data()
    {
        QTest::addColumn<bool>("owned");
        QTest::newRow("the user's document") << true;
        QTest::newRow("someone else's") << false;
    }

    void openingMarksTheDocumentRead()
    {
        QFETCH(bool, owned);
        if (!owned && ::geteuid() != 0)
            QSKIP("Giving a file to another user takes root");
        script(LokDoubleScript());
        const QString path = m_documents.filePath(QStringLiteral("read.odt"));
        QFile::remove(path);
        QVERIFY(QFile::copy(m_document, path));
        const QByteArray name = QFile::encodeName(path);
        if (!owned)
            QCOMPARE(::chown(name.constData(), 65534, 65534), 0);
        // Setting the times changes the file's status time to now, and a relatime mount moves
        // the access time on a read while it is older than that: an access time ahead of it
        // stays through the worker's own look at the file's first bytes.
        const time_t now = ::time(nullptr);
        const struct timespec times[2] = {{now + 3600, 0}, {now - 3 * 24 * 3600, 123456789}};
        QCOMPARE(::utimensat(AT_FDCWD, name.constData(), times, 0), 0);

        ViewerHarness harness;
        harness.open(path, QStringLiteral(KELPIE_DOUBLE_PROGRAM));
        QTRY_COMPARE_WITH_TIMEOUT(harness.view()->status(), DocumentView::Ready, 20000);
        struct stat status;
        QCOMPARE(::stat(name.constData(), &status), 0);
        QCOMPARE(status.st_mtim.tv_sec, times[1].tv_sec);
        QCOMPARE(status.st_mtim.tv_nsec, times[1].tv_nsec);
        if (owned) {
            QVERIFY2(status.st_atim.tv_sec >= now && status.st_atim.tv_sec <= ::time(nullptr),
                     qPrintable(QString::number(status.st_atim.tv_sec - now)));
        } else {
            QCOMPARE(status.st_atim.tv_sec, times[0].tv_sec);
        }
    }

    void aLoadThatGoesQuietEndsInAnErrorWithReopen()
    {
        // The load reports its progress, then holds: from then on the worker says nothing.
        script(gated().addProgress(10, "40").holdLoad());
        ViewerHarness harness;
        DocumentView *view = harness.view();
        view->setLoadTimeout(1500);
        harness.open(m_document, QStringLiteral(KELPIE_DOUBLE_PROGRAM));
        QTRY_COMPARE_WITH_TIMEOUT(view->progress(), 0.4, 10000);
        QTest::qWait(500);
        QCOMPARE(view->status(), DocumentView::Loading);
        QTRY_COMPARE_WITH_TIMEOUT(view->status(), DocumentView::Error, 5000);
        QCOMPARE(view->error(), DocumentView::NotResponding);
        QVERIFY(!view->errorString().isEmpty());
        QCOMPARE(view->workerProcessId(), 0);

        QVERIFY(m_sandbox.gate().releaseAll());
        view->reopen();
        QTRY_COMPARE_WITH_TIMEOUT(view->status(), DocumentView::Ready, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(view->isComplete(), 10000);
    }

    // The user may take longer over a password than the load may stay quiet; the clock runs
    // again once the answer is given.
    void aPasswordQuestionIsNoSilence()
    {
        script(LokDoubleScript().requestPassword());
        ViewerHarness harness;
        DocumentView *view = harness.view();
        view->setLoadTimeout(500);
        QSignalSpy asked(view, &DocumentView::passwordRequested);
        harness.open(m_document, QStringLiteral(KELPIE_DOUBLE_PROGRAM));
        QTRY_COMPARE_WITH_TIMEOUT(asked.count(), 1, 10000);
        QCOMPARE(asked.first().value(0).toBool(), false);
        QCOMPARE(asked.first().value(1).toInt(), DocumentView::PasswordAttempts);
        QTest::qWait(1500);
        QCOMPARE(view->status(), DocumentView::Loading);
        view->providePassword(QStringLiteral("typed"));
        QTRY_COMPARE_WITH_TIMEOUT(view->status(), DocumentView::Ready, 10000);
        QVERIFY(m_sandbox.log().contains(
                QStringLiteral("setDocumentPassword url=%1 password=typed")
                        .arg(QUrl::fromLocalFile(m_document).toString(QUrl::FullyEncoded))));
    }

    void aSocketPathTooLongIsSaid()
    {
        // The worker could not listen there; the view says why in the link's words.
        const QByteArray tmp = qgetenv("TMPDIR");
        const QString longTmp = QDir::tempPath() + QLatin1Char('/')
                + QString(100, QLatin1Char('t'));
        QVERIFY(QDir().mkpath(longTmp));
        qputenv("TMPDIR", QFile::encodeName(longTmp));
        const auto restore = qScopeGuard([&tmp] { qputenv("TMPDIR", tmp); });
        ViewerHarness harness;
        DocumentView *view = harness.view();
        harness.open(m_document, QStringLiteral(KELPIE_DOUBLE_PROGRAM));
        QTRY_COMPARE_WITH_TIMEOUT(view->status(), DocumentView::Error, 10000);
        QCOMPARE(view->error(), DocumentView::UnknownError);
        QVERIFY2(view->errorString().startsWith(QStringLiteral("The local socket path ") + longTmp),
                 qPrintable(view->errorString()));
    }

    void loadFailuresInWords_data()
    {
        QTest::addColumn<QByteArray>("scriptLine");
        QTest::addColumn<bool>("missing");
        QTest::addColumn<QByteArray>("logRules");
        QTest::addColumn<int>("error");
        QTest::newRow("missing file")
                << QByteArray() << true << QByteArray() << int(DocumentView::FileMissing);
        QTest::newRow("damaged") << QByteArray("load fail") << false << QByteArray()
                                 << int(DocumentView::Damaged);
        QTest::newRow("password") << QByteArray("password 20") << false << QByteArray()
                                  << int(DocumentView::Protected);
        // Logging rules of the environment drop the worker's log lines: the password request
        // is still told apart from damage.
        QTest::newRow("password, no log lines")
                << QByteArray("password 20") << false << QByteArray("*.debug=false;*.info=false")
                << int(DocumentView::Protected);
        QTest::newRow("unknown") << QByteArray("load fail\nerror \"Something else\"") << false
                                 << QByteArray() << int(DocumentView::UnknownError);
    }

    void loadFailuresInWords()
    {
        QFETCH(QByteArray, scriptLine);
        QFETCH(bool, missing);
        QFETCH(QByteArray, logRules);
        QFETCH(int, error);
        // The worker started next inherits them.
        qputenv("QT_LOGGING_RULES", logRules);
        const auto rulesBack = qScopeGuard([] { qunsetenv("QT_LOGGING_RULES"); });
        LokDoubleScript failing;
        for (const QByteArray &line : scriptLine.split('\n')) {
            if (!line.isEmpty())
                failing.addLine(line);
        }
        script(failing);
        ViewerHarness harness;
        DocumentView *view = harness.view();
        connect(view, &DocumentView::passwordRequested, view, &DocumentView::cancelPassword);
        harness.open(missing ? m_documents.filePath(QStringLiteral("gone.odt")) : m_document,
                     QStringLiteral(KELPIE_DOUBLE_PROGRAM));
        QTRY_COMPARE_WITH_TIMEOUT(view->status(), DocumentView::Error, 20000);
        QCOMPARE(int(view->error()), error);
        QVERIFY(!view->errorString().isEmpty());
        // A failed document keeps no worker.
        QTRY_COMPARE(view->workerProcessId(), 0);
    }
};

QTEST_MAIN(TestViewerDouble)
#include "tst_viewer_double.moc"
