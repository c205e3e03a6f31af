/*
 * Checks the arithmetic and bookkeeping behind painting a document in tiles, with no window and no
 * office worker. Grid, sheet geometry and payload parsing are tested as plain functions of their
 * input. For the scheduler the test plays both neighbours: it makes a plan with planTiles, hands
 * it to schedule(), reads from a recorder what was asked of the link, and gives the answers itself
 * through tileArrived(). The cache is shared between scheduler and test, so a tile's fate can be
 * looked up there after each step. The order of calls within a test matters, as each step builds
 * on the requests still outstanding from the one before.
 */
#include "sheetgeometry.h"
#include "tilecache.h"
#include "tilegrid.h"
#include "tilescheduler.h"

#include <QTest>

using namespace Viewer;

namespace {

// Records what the scheduler asks of the link, in order.
class RecordingRequests : public TileRequests
{
public:
    // Nothing here answers a request. A tile stays outstanding until the test calls tileArrived()
    // for it, which lets a test stop between a request and its answer.
    void requestTile(const TileKey &key, const QRect &, double) override { requested.append(key); }
    void withdrawTile(const TileKey &key, const QRect &, double) override { withdrawn.append(key); }
    void withdrawAll() override { ++clears; }

    // Forgets the record but not the scheduler's state: tiles asked for before it are still
    // outstanding, so what is recorded afterwards comes from the next step alone.
    void reset()
    {
        requested.clear();
        withdrawn.clear();
        clears = 0;
    }

    QVector<TileKey> requested;
    QVector<TileKey> withdrawn;
    int clears = 0;
};

QImage tileImage()
{
    QImage image(TileSize, TileSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it is filled before use.
    image.fill(Qt::white);
    return image;
}

// A scheduler on a fresh cache at a phone's fit-width grid, recording what it asks for.
struct SchedulerRig
{
    // The window is the number of margin tiles that may be under way at once. With 0 a new margin
    // tile is not asked for, which leaves the visible tiles alone in the record.
    explicit SchedulerRig(int marginWindow) { scheduler.setMarginWindow(marginWindow); }

    TileCache cache;
    RecordingRequests link;
    // Takes the addresses of the two members above, so it must stay declared after them: members
    // are built in this order and destroyed in reverse, and the pointers hold for the scheduler's
    // whole life.
    TileScheduler scheduler {&cache, &link};
    // Pixels per twip: 1080 pixels across a page of 11906 twips with 284 on either side, 12474 in
    // all. A tile of 256 pixels then spans about 2957 twips.
    const TileGrid grid {1080.0 / 12474};
};

// An A4 page at the kit's usual offset, and a second one below it.
const QList<QRect> twoPages {QRect(284, 284, 11906, 16838), QRect(284, 17406, 11906, 16838)};

} // namespace

Q_DECLARE_METATYPE(Viewer::TileKey)

class TestViewerTiles : public QObject
{
    Q_OBJECT

private slots:
    void gridCellsShareEdgesAndComeBackAsKeys_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("fit width of a phone") << 1080.0 / 12474;
        QTest::newRow("quarter") << 0.25 * 1080.0 / 12474;
        QTest::newRow("four times") << 4.0 * 1080.0 / 12474;
        QTest::newRow("one twip a pixel") << 1.0;
        QTest::newRow("odd") << 0.0731;
    }

    void gridCellsShareEdgesAndComeBackAsKeys()
    {
        QFETCH(double, scale);
        const TileGrid grid(scale);
        // Every cell spans the same whole twips, 256 pixels of the grid's scale, and that
        // scale is the one asked for within four twips a tile.
        const int span = grid.tileTwips();
        // The grid rounds the span to whole twips and derives its own scale from that. At the
        // phone's scale 256 pixels would be 2956.8 twips, which is no whole number, so
        // grid.scale() differs slightly from the scale asked for.
        QVERIFY(std::abs(grid.scale() * span - TileSize) < 1e-3);
        QVERIFY(std::abs(TileSize / scale - span) <= 4);
        for (int row = 0; row < 40; row += 3) {
            for (int column = 0; column < 12; ++column) {
                const QRect twips = grid.twipRect(column, row);
                QCOMPARE(twips.size(), QSize(span, span));
                // QRect's right() and bottom() name the last twip inside, so one more must be the
                // neighbour's first: no gap and no overlap between cells.
                QCOMPARE(grid.twipRect(column + 1, row).left(), twips.right() + 1);
                QCOMPARE(grid.twipRect(column, row + 1).top(), twips.bottom() + 1);
                TileKey key;
                QVERIFY(grid.keyFor(3, twips, &key));
                QCOMPARE(key, grid.key(3, column, row));
                // A key alone is enough to rebuild its grid, so the place of a cached tile of
                // another zoom can still be found.
                QCOMPARE(TileGrid::fromKey(key).twipRect(key), twips);
            }
        }
        TileKey key;
        const QRect cell = grid.twipRect(2, 2);
        // One twip too wide is refused: keyFor takes the exact rectangle of a cell, not the
        // nearest one.
        QVERIFY(!grid.keyFor(0, cell.adjusted(0, 0, 1, 0), &key));
        // Another zoom's cell is no cell of this grid, so an old answer cannot land here.
        const TileGrid other(scale * 1.5);
        for (int row = 0; row < 12; ++row) {
            for (int column = 0; column < 12; ++column)
                QVERIFY(!grid.keyFor(0, other.twipRect(column, row), &key));
        }
        // Part, column and row are the same, yet the keys differ, because a key also carries the
        // zoom. Tiles of two zooms can thus lie in one cache.
        QVERIFY(grid.key(0, 1, 1) != other.key(0, 1, 1));
    }

    void sheetEdgesAreWhereTheOfficePaintsThem_data()
    {
        QTest::addColumn<int>("tileTwips");
        QTest::addColumn<QVector<qint64>>("columnEdges");
        QTest::addColumn<QVector<qint64>>("rowEdges");
        // Grid lines found in the kit's own tiles of a sheet of 1280 × 256 twips cells, one
        // pixel before each edge, at four zooms.
        QTest::newRow("1:1") << 3840 << QVector<qint64> {85, 170, 255} << QVector<qint64> {17, 34, 51};
        // Shows that each cell is cut to whole pixels before the cells are added up: a row of 256
        // twips is 256 * 256 / 5120 = 12.8 pixels, cut to 12, so the third edge is at 36 and not
        // at 38.
        QTest::newRow("0.75") << 5120 << QVector<qint64> {64, 128, 192} << QVector<qint64> {12, 24, 36};
        QTest::newRow("1.5") << 2560 << QVector<qint64> {128, 256, 384} << QVector<qint64> {25, 50, 75};
        QTest::newRow("3") << 1280 << QVector<qint64> {256, 512, 768} << QVector<qint64> {51, 102, 153};
    }

    // The kit's answer for a sheet whose column C is hidden and whose row 2 is higher.
    void sheetEdgesAreWhereTheOfficePaintsThem()
    {
        QFETCH(int, tileTwips);
        QFETCH(QVector<qint64>, columnEdges);
        QFETCH(QVector<qint64>, rowEdges);
        // Sizes and hidden flags come as runs of "value:last index", the last index included.
        // "1280:16383" therefore means columns 0 to 16383, which makes the 16384 counted below.
        const SheetGeometry plain = SheetGeometry::fromCommandValues(
                R"({"commandName":".uno:SheetGeometryData","columns":{"sizes":"1280:16383 ",)"
                R"("hidden":"0:16383 "},"rows":{"sizes":"256:1048575 ","hidden":"0:1048575 "}})");
        QVERIFY(plain.isValid());
        QCOMPARE(plain.count(SheetGeometry::Columns), 16384);
        QCOMPARE(plain.count(SheetGeometry::Rows), 1048576);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(plain.pixelEdge(SheetGeometry::Columns, i + 1, tileTwips), columnEdges.at(i));
            QCOMPARE(plain.pixelEdge(SheetGeometry::Rows, i + 1, tileTwips), rowEdges.at(i));
            // The last pixel of a column is its own, the next the next one's.
            QCOMPARE(plain.indexAt(SheetGeometry::Columns, columnEdges.at(i) - 1, tileTwips), i);
            QCOMPARE(plain.indexAt(SheetGeometry::Columns, columnEdges.at(i), tileTwips), i + 1);
        }
        const qint64 lastRow = plain.pixelEdge(SheetGeometry::Rows, 1048575, tileTwips);
        QCOMPARE(plain.indexAt(SheetGeometry::Rows, lastRow, tileTwips), 1048575);

        // Here the runs change: columns 0 and 1 are shown, 2 is hidden, the rest are shown; row 0
        // has 256 twips, row 1 has 512, and the rest have 256 again.
        const SheetGeometry varied = SheetGeometry::fromCommandValues(
                R"({"columns":{"sizes":"1280:16383 ","hidden":"0:1 1:2 0:16383 "},)"
                R"("rows":{"sizes":"256:0 512:1 256:1048575 ","hidden":"0:1048575 "}})");
        QVERIFY(varied.isValid());
        // The edge before column 5 has five columns to its left, one of them hidden and without
        // width, hence 4 * 1280.
        QCOMPARE(varied.twipsEdge(SheetGeometry::Columns, 5), qint64(4 * 1280));
        QCOMPARE(varied.pixelEdge(SheetGeometry::Columns, 3, tileTwips), columnEdges.at(1));
        QCOMPARE(varied.pixelEdge(SheetGeometry::Columns, 4, tileTwips), columnEdges.at(2));
        // Hidden column 2 and column 3 start at the same pixel. The lookup has to give the one
        // that is shown there.
        QCOMPARE(varied.indexAt(SheetGeometry::Columns, columnEdges.at(1), tileTwips), 3);
        QCOMPARE(varied.twipsEdge(SheetGeometry::Rows, 3), qint64(1024));
        QVERIFY(varied.pixelEdge(SheetGeometry::Rows, 2, tileTwips) > 2 * rowEdges.at(0));

        QVERIFY(!SheetGeometry::fromCommandValues("{}").isValid());
        QVERIFY(!SheetGeometry::fromCommandValues(R"({"columns":{"sizes":"x"},"rows":{}})").isValid());
    }

    void cellCursors_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QPoint>("cell");
        QTest::newRow("callback") << QByteArray("5100, 1020, 1274, 254, 4, 4") << QPoint(4, 4);
        QTest::newRow("answer") << QByteArray(R"({ "commandName": ".uno:CellCursor", )"
                                              R"("commandValues": "0, 0, 1274, 254, 7, 0"})")
                                << QPoint(7, 0);
        QTest::newRow("empty") << QByteArray("EMPTY") << QPoint(-1, -1);
        // Column and row are the fifth and sixth numbers, so four numbers name no cell. The answer
        // is then -1, -1, since 0, 0 is a real cell.
        QTest::newRow("no cell") << QByteArray("0, 0, 1274, 254") << QPoint(-1, -1);
    }

    void cellCursors()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QPoint, cell);
        QCOMPARE(cellOfCursor(payload), cell);
    }

    void planPutsVisibleTilesFirstNearestTheCentre()
    {
        const TileGrid grid(1080.0 / 12474);
        const QRectF viewport(0, 5000, 12474, 12474 * 1920 / 1080.0);
        const TilePlan plan = planTiles(grid, 0, viewport, twoPages);

        QVERIFY(!plan.visible.isEmpty());
        QVERIFY(!plan.margin.isEmpty());
        // Below any squared distance, so that a first tile lying exactly on the centre passes too.
        double last = -1;
        for (const TileKey &key : plan.visible) {
            const QRectF twips = grid.twipRect(key);
            QVERIFY(twips.intersects(viewport));
            const QPointF d = twips.center() - viewport.center();
            const double distance = d.x() * d.x() + d.y() * d.y();
            QVERIFY(distance >= last);
            last = distance;
        }
        for (const TileKey &key : plan.margin) {
            const QRectF twips = grid.twipRect(key);
            QVERIFY(!twips.intersects(viewport));
            // The margin reaches one screen height up and down and not sideways.
            QVERIFY(twips.intersects(
                    viewport.adjusted(0, -viewport.height(), 0, viewport.height())));
            QVERIFY(!plan.visible.contains(key));
        }
        // Cells that hold only the grey around the pages are never asked for.
        const TilePlan beside = planTiles(grid, 0, QRectF(15000, 0, 5000, 5000), twoPages);
        // The pages end at 284 + 11906 = 12190 twips, well left of this viewport's edge at 15000.
        QVERIFY(beside.visible.isEmpty());
    }

    void cacheStaysInsideItsBoundAndDropsTheLeastRecentlyUsed()
    {
        const qint64 tileBytes = TileCache::cost(tileImage());
        TileCache cache(10 * tileBytes);
        const TileGrid grid(0.1);
        for (int i = 0; i < 10; ++i)
            cache.insert(grid.key(0, i, 0), tileImage());
        QCOMPARE(cache.bytes(), 10 * tileBytes);
        // Tile 0 is the oldest until this touch. Afterwards tile 1 is, so the eleventh tile pushes
        // out tile 1 and tile 0 stays.
        cache.touch(grid.key(0, 0, 0));
        cache.insert(grid.key(0, 10, 0), tileImage());
        QVERIFY(cache.bytes() <= cache.maxBytes());
        QVERIFY(cache.contains(grid.key(0, 0, 0)));
        QVERIFY(!cache.contains(grid.key(0, 1, 0)));
        for (int i = 11; i < 100; ++i) {
            cache.insert(grid.key(0, i, 0), tileImage());
            QVERIFY(cache.bytes() <= cache.maxBytes());
        }
        QCOMPARE(cache.count(), 10);
        // Lowering the bound evicts at once, without waiting for the next insert.
        cache.setMaxBytes(3 * tileBytes);
        QCOMPARE(cache.count(), 3);
        QCOMPARE(cache.keys().last(), grid.key(0, 99, 0));
        // This image takes 2048 * 2048 * 4 bytes, as much as 64 tiles, against a bound of three.
        // It must be turned away without emptying the cache to make room for it.
        cache.insert(grid.key(0, 0, 0), QImage(2048, 2048, QImage::Format_ARGB32_Premultiplied));
        QVERIFY(!cache.contains(grid.key(0, 0, 0)));
        QCOMPARE(cache.count(), 3);
    }

    void schedulerAsksForVisibleTilesFirstAndMarginInAWindow()
    {
        SchedulerRig rig(3);
        // The names bind to the rig's members in the order of their declaration, so reordering the
        // members would change what each name means here.
        auto &[cache, link, scheduler, grid] = rig;
        const TilePlan plan = planTiles(grid, 0, QRectF(0, 0, 12474, 22000), twoPages);
        scheduler.schedule(plan);

        QCOMPARE(link.requested.size(), plan.visible.size() + 3);
        QCOMPARE(link.requested.mid(0, plan.visible.size()), plan.visible);
        QCOMPARE(link.requested.mid(plan.visible.size()), plan.margin.mid(0, 3));

        // Asking again sends nothing twice; an answered margin tile lets the next one go.
        link.reset();
        scheduler.schedule(plan);
        QVERIFY(link.requested.isEmpty());
        scheduler.tileArrived(plan.margin.at(0), tileImage());
        QCOMPARE(link.requested, QVector<TileKey> {plan.margin.at(3)});
        // One margin tile was answered and one asked for in its place, so the number under way is
        // unchanged.
        QCOMPARE(scheduler.outstanding(), plan.visible.size() + 3);
    }

    // A plan that does not fit the cache: the margin gives way, never the screen, and once
    // every tile has come nothing more is asked for.
    void schedulerFitsThePlanIntoTheCache_data()
    {
        QTest::addColumn<int>("cacheTiles");
        QTest::newRow("the margin is cut") << 16;
        QTest::newRow("the screen is beyond the bound") << 4;
    }

    void schedulerFitsThePlanIntoTheCache()
    {
        QFETCH(int, cacheTiles);
        SchedulerRig rig(4);
        auto &[cache, link, scheduler, grid] = rig;
        cache.setMaxBytes(cacheTiles * TileCache::TileBytes);
        // A tile of the zoom before, still drawn under the screen and so used more recently
        // than any tile of the margin.
        const TileGrid before(grid.scale() / 2);
        cache.insert(before.key(0, 0, 2), tileImage());
        const TilePlan plan = planTiles(grid, 0, QRectF(0, 20000, 12474, 4000), twoPages);
        QVERIFY(plan.visible.size() + plan.margin.size() > cacheTiles);
        // What the screen leaves free goes to the margin. With 15 visible tiles, for instance, a
        // bound of 16 leaves one margin tile, while a bound of 4 gives -11, clamped to none.
        const int margin = qBound(0, cacheTiles - plan.visible.size(), plan.margin.size());

        scheduler.schedule(plan);
        // The worker answers each request at once, and the screen is drawn before each answer.
        int answered = 0;
        // The limit ends the loop if scheduler and cache chase each other, a tile being evicted,
        // asked for and evicted again. The count checked below then fails instead of the test
        // hanging.
        while (!link.requested.isEmpty() && answered < 1000) {
            for (const TileKey &key : plan.visible)
                cache.touch(key);
            cache.touch(before.key(0, 0, 2));
            scheduler.tileArrived(link.requested.takeFirst(), tileImage());
            ++answered;
        }
        QCOMPARE(answered, plan.visible.size() + margin);
        QCOMPARE(scheduler.plan().visible, plan.visible);
        QCOMPARE(scheduler.plan().margin, plan.margin.mid(0, margin));
        for (const TileKey &key : plan.visible)
            QVERIFY(cache.contains(key));
        for (const TileKey &key : scheduler.plan().margin)
            QVERIFY(cache.contains(key));
        // These bytes are just those of the plan's own tiles, so the older zoom's tile must have
        // gone although it was touched before each answer. When the screen alone exceeds the
        // bound, the bound gives way.
        QCOMPARE(cache.bytes(),
                 std::max<qint64>(cacheTiles, plan.visible.size()) * TileCache::TileBytes);
    }

    void schedulerWithdrawsWhatLeftTheScreenAndClearsOnAJump()
    {
        SchedulerRig rig(0);
        auto &[cache, link, scheduler, grid] = rig;
        const QRectF first(0, 0, 12474, 12000);
        const TilePlan top = planTiles(grid, 0, first, twoPages);
        scheduler.schedule(top);
        // Scroll down by one and a half screens: the rows that left the screen and its margin
        // are withdrawn one by one; those now in the margin stay asked for.
        link.reset();
        const TilePlan lower = planTiles(grid, 0, first.translated(0, 18000), twoPages);
        scheduler.schedule(lower);
        QCOMPARE(link.clears, 0);
        QVERIFY(!link.withdrawn.isEmpty());
        for (const TileKey &key : qAsConst(link.withdrawn)) {
            QVERIFY(top.visible.contains(key));
            QVERIFY(!lower.visible.contains(key));
        }
        for (const TileKey &key : lower.visible)
            QVERIFY(scheduler.isOutstanding(key));
        // The new margin begins at 18000 - 12000 = 6000 twips. Rows ending above that are
        // withdrawn, while lower rows of the old screen stay under way, even though a window of 0
        // would not ask for them anew.
        for (const TileKey &key : top.visible) {
            if (lower.margin.contains(key))
                QVERIFY(scheduler.isOutstanding(key));
        }

        // A jump to another zoom: one ClearTasks, then the new tiles.
        link.reset();
        // At twice the scale no key of the old plan recurs, so one withdrawAll replaces a
        // withdrawal for each tile, and the count of outstanding tiles starts afresh.
        const TilePlan far = planTiles(TileGrid(2 * grid.scale()), 0, first, twoPages);
        scheduler.schedule(far);
        QCOMPARE(link.clears, 1);
        QVERIFY(link.withdrawn.isEmpty());
        QCOMPARE(link.requested, far.visible);
        QCOMPARE(scheduler.outstanding(), far.visible.size());
    }

    void invalidationDropsAndAsksAgainOnlyTheTilesItTouches()
    {
        SchedulerRig rig(0);
        auto &[cache, link, scheduler, grid] = rig;
        const TilePlan plan = planTiles(grid, 0, QRectF(0, 0, 12474, 20000), twoPages);
        scheduler.schedule(plan);
        for (const TileKey &key : plan.visible)
            scheduler.tileArrived(key, tileImage());
        QCOMPARE(scheduler.outstanding(), 0);
        // A tile of an older zoom in the same place goes too; one elsewhere stays.
        const TileGrid old(0.5 * 1080.0 / 12474);
        cache.insert(old.key(0, 0, 0), tileImage());
        // At half the scale a tile spans about 5900 twips, so row 0 covers the change at 1000,
        // 1000 while row 9 begins beyond 53000.
        cache.insert(old.key(0, 0, 9), tileImage());

        link.reset();
        const QRect changed(1000, 1000, 300, 200);
        scheduler.invalidate(0, changed);
        QVERIFY(!link.requested.isEmpty());
        for (const TileKey &key : plan.visible) {
            const bool touched = grid.twipRect(key).intersects(changed);
            QCOMPARE(link.requested.contains(key), touched);
            QCOMPARE(cache.contains(key), !touched);
        }
        QVERIFY(!cache.contains(old.key(0, 0, 0)));
        QVERIFY(cache.contains(old.key(0, 0, 9)));

        // Another part's report leaves this part alone.
        link.reset();
        scheduler.invalidate(1, changed);
        QVERIFY(link.requested.isEmpty());
    }

    void invalidationOfARequestUnderWayAsksAgainAfterItsAnswer()
    {
        SchedulerRig rig(0);
        auto &[cache, link, scheduler, grid] = rig;
        const TilePlan plan = planTiles(grid, 0, QRectF(0, 0, 12474, 20000), twoPages);
        scheduler.schedule(plan);
        link.reset();
        // An empty rectangle stands for the whole part. All visible tiles are still under way, so
        // they are marked for another request and not asked for twice at once.
        scheduler.invalidate(0, QRect());
        QVERIFY(link.requested.isEmpty());
        const TileKey first = plan.visible.first();
        scheduler.tileArrived(first, tileImage());
        QCOMPARE(link.requested, QVector<TileKey> {first});
        // Shown meanwhile, never blank.
        QVERIFY(cache.contains(first));
        link.reset();
        // The second request was made after the change, so its answer is current and ends the
        // cycle.
        scheduler.tileArrived(first, tileImage());
        QVERIFY(link.requested.isEmpty());
    }

    void invalidationPayloads_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("everything");
        QTest::addColumn<int>("part");
        QTest::addColumn<QRect>("twips");
        QTest::newRow("rectangle") << QByteArray("284, 567, 11906, 300") << true << false << 2
                                   << QRect(284, 567, 11906, 300);
        // A fifth number names the part and overrides the one passed to the parser, which is 2 for
        // each row here.
        QTest::newRow("with part")
                << QByteArray("0, 0, 100, 200, 1") << true << false << 1 << QRect(0, 0, 100, 200);
        QTest::newRow("empty") << QByteArray("EMPTY") << true << true << 2 << QRect();
        QTest::newRow("huge") << QByteArray("0, 0, 1000000000, 1000000000") << true << false << 2
                              << QRect(0, 0, 1000000000, 1000000000);
        QTest::newRow("short") << QByteArray("1, 2, 3") << false << false << 0 << QRect();
        QTest::newRow("words") << QByteArray("a, b, c, d") << false << false << 0 << QRect();
        QTest::newRow("no area") << QByteArray("1, 2, 0, 5") << false << false << 0 << QRect();
    }

    void invalidationPayloads()
    {
        QFETCH(QByteArray, payload);
        QFETCH(bool, valid);
        QFETCH(bool, everything);
        QFETCH(int, part);
        QFETCH(QRect, twips);
        const Invalidation read = parseInvalidation(payload, 2);
        QCOMPARE(read.valid, valid);
        // The remaining columns of the refused payloads are fillers and are not compared.
        if (!valid)
            return;
        QCOMPARE(read.everything, everything);
        QCOMPARE(read.part, part);
        QCOMPARE(read.twips, twips);
    }
};

// Runs on a QCoreApplication, so no display is needed. QImage works without a GUI application; a
// QPixmap in these tests would not.
QTEST_GUILESS_MAIN(TestViewerTiles)
#include "tst_viewer_tiles.moc"
