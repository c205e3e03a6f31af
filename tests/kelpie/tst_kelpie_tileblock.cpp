// The choice of a tile block where the worker's own tests cannot reach it: unions whose
// rectangle or buffer would not fit, and which block of several possible ones is taken.

#include "tileblock.h"

#include <QTest>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

RenderCommand tileAt(int left, int top, qint64 span, const QSize &canvas)
{
    LoEvent::PayloadMakePage payload;
    payload.pageIndex = 0;
    // Edges as the wire carries them: the span may be wider than QRect's width can say.
    payload.rect.setCoords(left, top, int(left + span - 1), int(top + span - 1));
    payload.canvasSize = canvas;
    payload.zoom = 1.0;
    payload.renderRequest = LoEvent::Visible;
    RenderCommand cmd(payload, true, QString());
    cmd.joinsBlocks = true;
    return cmd;
}

} // namespace

class TestKelpieTileBlock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void limits_data();
    void limits();
    void screenFromItsMiddle_data();
    void screenFromItsMiddle();
    void sideFromEnvironment_data();
    void sideFromEnvironment();
};

void TestKelpieTileBlock::limits_data()
{
    QTest::addColumn<qint64>("span");
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<QSize>("grid");
    QTest::addColumn<QSize>("block");
    QTest::addColumn<int>("side");

    // A grid of columns × rows queued with its top left tile taken first. Of blocks of one
    // count the wider is chosen.
    QTest::newRow("four by four out of eight by eight")
            << qint64(256) << QSize(128, 128) << QSize(8, 8) << QSize(4, 4) << TileBlockSide;
    QTest::newRow("four out of a row of six")
            << qint64(256) << QSize(128, 128) << QSize(6, 1) << QSize(4, 1) << TileBlockSide;
    QTest::newRow("tiles of 4 MiB: 16 MiB at most")
            << qint64(256) << QSize(1024, 1024) << QSize(4, 4) << QSize(4, 1) << TileBlockSide;
    QTest::newRow("tiles of 16 MiB: alone")
            << qint64(256) << QSize(2048, 2048) << QSize(2, 1) << QSize(1, 1) << TileBlockSide;
    QTest::newRow("a union wider than an int: alone")
            << (qint64(1) << 30) << QSize(64, 64) << QSize(2, 1) << QSize(1, 1) << TileBlockSide;
    // A worker told to paint smaller blocks, or every tile alone; out of range means the most.
    QTest::newRow("side 2: two by two")
            << qint64(256) << QSize(128, 128) << QSize(8, 8) << QSize(2, 2) << 2;
    QTest::newRow("side 3: three by three")
            << qint64(256) << QSize(128, 128) << QSize(8, 8) << QSize(3, 3) << 3;
    QTest::newRow("side 1: alone")
            << qint64(256) << QSize(128, 128) << QSize(8, 8) << QSize(1, 1) << 1;
    QTest::newRow("side 0: alone")
            << qint64(256) << QSize(128, 128) << QSize(8, 8) << QSize(1, 1) << 0;
    QTest::newRow("side 9: four by four")
            << qint64(256) << QSize(128, 128) << QSize(8, 8) << QSize(4, 4) << 9;
}

void TestKelpieTileBlock::limits()
{
    QFETCH(qint64, span);
    QFETCH(QSize, canvas);
    QFETCH(QSize, grid);
    QFETCH(QSize, block);
    QFETCH(int, side);

    // Huge spans start at the bottom of int's range, so that every tile's own edges fit.
    const qint64 origin = span > INT_MAX / 4 ? INT_MIN : 0;
    const RenderCommand lead = tileAt(int(origin), 0, span, canvas);
    QVector<RenderCommand> queued;
    for (int row = 0; row < grid.height(); ++row) {
        for (int column = 0; column < grid.width(); ++column) {
            if (column || row)
                queued << tileAt(int(origin + column * span), int(row * span), span, canvas);
        }
    }
    QVector<const RenderCommand *> inTakeOrder;
    for (const RenderCommand &cmd : qAsConst(queued))
        inTakeOrder << &cmd;

    const TileBlock chosen = planTileBlock(lead, inTakeOrder, side);
    QCOMPARE(chosen.tiles.size(), block.width() * block.height());
    QCOMPARE(chosen.canvas, QSize(canvas.width() * block.width(), canvas.height() * block.height()));
    QCOMPARE(qint64(chosen.rect.right()) - chosen.rect.left() + 1, span * block.width());
    QCOMPARE(qint64(chosen.rect.bottom()) - chosen.rect.top() + 1, span * block.height());
    QCOMPARE(qint64(chosen.rect.left()), origin);
}

void TestKelpieTileBlock::screenFromItsMiddle_data()
{
    QTest::addColumn<QRect>("screen"); // in cells of the grid
    QTest::addColumn<QStringList>("blocks"); // as taken: "column,row columns×rows"

    // Squares of four by four over the grid; the screen's edges cut them.
    QTest::newRow("eight by eight on the squares")
            << QRect(0, 0, 8, 8) << QStringList {"0,0 4x4", "4,0 4x4", "0,4 4x4", "4,4 4x4"};
    QTest::newRow("eight by ten, a row down")
            << QRect(0, 1, 8, 10)
            << QStringList {"0,4 4x4", "4,4 4x4", "0,1 4x3", "4,1 4x3", "0,8 4x3", "4,8 4x3"};
}

// A view asks for a screen's tiles nearest its middle first. Painted by the render loop's
// rule (the first request leads, its block leaves the queue), the screen falls into whole
// squares; a block around the middle would leave strips of one or two tiles around it.
void TestKelpieTileBlock::screenFromItsMiddle()
{
    QFETCH(QRect, screen);
    QFETCH(QStringList, blocks);

    const qint64 span = 1600;
    const QSize canvas(256, 256);
    QVector<QPoint> cells;
    for (int row = screen.top(); row <= screen.bottom(); ++row)
        for (int column = screen.left(); column <= screen.right(); ++column)
            cells << QPoint(column, row);
    const QPointF middle = QRectF(screen).center();
    std::stable_sort(cells.begin(), cells.end(), [&middle](const QPoint &a, const QPoint &b) {
        const auto distance = [&middle](const QPoint &cell) {
            return std::hypot(cell.x() + 0.5 - middle.x(), cell.y() + 0.5 - middle.y());
        };
        return distance(a) < distance(b);
    });
    QVector<RenderCommand> queue;
    for (const QPoint &cell : qAsConst(cells))
        queue << tileAt(int(cell.x() * span), int(cell.y() * span), span, canvas);

    QStringList taken;
    while (!queue.isEmpty()) {
        const RenderCommand lead = queue.takeFirst();
        QVector<const RenderCommand *> inTakeOrder;
        for (const RenderCommand &cmd : qAsConst(queue))
            inTakeOrder << &cmd;
        const TileBlock block = planTileBlock(lead, inTakeOrder);
        taken << QStringLiteral("%1,%2 %3x%4")
                         .arg(block.rect.left() / span)
                         .arg(block.rect.top() / span)
                         .arg(block.canvas.width() / canvas.width())
                         .arg(block.canvas.height() / canvas.height());
        QVector<int> positions = block.taken;
        std::sort(positions.begin(), positions.end(), std::greater<int>());
        for (const int at : qAsConst(positions))
            queue.removeAt(at);
    }
    QCOMPARE(taken, blocks);
}

void TestKelpieTileBlock::sideFromEnvironment_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("side");
    QTest::newRow("unset") << QByteArray() << TileBlockSide;
    QTest::newRow("1") << QByteArray("1") << 1;
    QTest::newRow("3") << QByteArray("3") << 3;
    QTest::newRow("0") << QByteArray("0") << TileBlockSide;
    QTest::newRow("5") << QByteArray("5") << TileBlockSide;
    QTest::newRow("not a number") << QByteArray("two") << TileBlockSide;
}

void TestKelpieTileBlock::sideFromEnvironment()
{
    QFETCH(QByteArray, value);
    QFETCH(int, side);
    if (value.isNull())
        qunsetenv("KELPIE_TILE_BLOCKS");
    else
        qputenv("KELPIE_TILE_BLOCKS", value);
    QCOMPARE(tileBlockSideFromEnvironment(), side);
    qunsetenv("KELPIE_TILE_BLOCKS");
}

QTEST_GUILESS_MAIN(TestKelpieTileBlock)
#include "tst_kelpie_tileblock.moc"
