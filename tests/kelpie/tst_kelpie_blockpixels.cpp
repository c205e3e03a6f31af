// The worker against the real office kit: a tile painted together with its neighbours in one
// call carries the pixels the same tile has when it is painted alone.

#include "inkpixels.h"
#include "kelpieclient.h"

#include <LibreOfficeKit/LibreOfficeKitEnums.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

const QString Worker = QStringLiteral(KELPIE_PROGRAM);
const QString Fixtures = QStringLiteral(FIXTURES_DIR);

constexpr int LoadTimeout = 90000;
constexpr int Side = 4;
const QSize Canvas(256, 256);

int channelDifference(QRgb a, QRgb b)
{
    return std::max({qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)),
                     qAbs(qBlue(a) - qBlue(b)), qAbs(qAlpha(a) - qAlpha(b))});
}

// The first pixel of \a a that differs from \a b by more than \a edge levels of a channel on
// the image's outermost rows and columns, or more than \a inner inside; empty when none.
QString beyondTolerance(const QImage &a, const QImage &b, int edge, int inner)
{
    if (a.size() != b.size())
        return QStringLiteral("sizes differ");
    for (int y = 0; y < a.height(); ++y) {
        const auto *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *q = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const bool onEdge = x == 0 || y == 0 || x == a.width() - 1 || y == a.height() - 1;
            const int difference = channelDifference(p[x], q[x]);
            if (difference > (onEdge ? edge : inner))
                return QStringLiteral("pixel %1,%2: %3 against %4 alone")
                        .arg(x)
                        .arg(y)
                        .arg(p[x], 8, 16, QLatin1Char('0'))
                        .arg(q[x], 8, 16, QLatin1Char('0'));
        }
    }
    return QString();
}

} // namespace

class TestKelpieBlockPixels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void blockMatchesSingleTiles_data();
    void blockMatchesSingleTiles();

private:
    QTemporaryDir m_documents;
};

void TestKelpieBlockPixels::blockMatchesSingleTiles_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("type");
    QTest::addColumn<QPoint>("origin");
    QTest::addColumn<int>("tileTwips");
    QTest::addColumn<int>("edgeTolerance");
    QTest::addColumn<int>("innerTolerance");

    // Grids whose edges cut through the ink: the first line of text, the used cells of a
    // sheet, a slide's title; each one of the worker's squares of four by four tiles, so that
    // it is painted as one block. 3840 twips are 256 pixels at 100 %; the others are no whole
    // number of twips per pixel.
    // What the kit paints differently, measured: a tile of a sheet painted alone leaves the
    // last pixel of each grid line at its right and bottom edge white (63 levels from the
    // line's grey), which the block paints; a slide's horizontal shades differ by up to two
    // levels in one of its rows of pixels. Text is painted alike to the bit.
    QTest::newRow("text, 100 %") << QStringLiteral("text.odt") << int(LOK_DOCTYPE_TEXT)
                                 << QPoint(284, 284) << 3840 << 0 << 0;
    QTest::newRow("text, across the first line")
            << QStringLiteral("text.odt") << int(LOK_DOCTYPE_TEXT) << QPoint(0, 0) << 1500 << 0
            << 0;
    QTest::newRow("spreadsheet, 100 %")
            << QStringLiteral("sheets.ods") << int(LOK_DOCTYPE_SPREADSHEET) << QPoint(0, 0)
            << 3840 << 63 << 0;
    QTest::newRow("spreadsheet, across the cells")
            << QStringLiteral("sheets.ods") << int(LOK_DOCTYPE_SPREADSHEET) << QPoint(0, 0)
            << 500 << 63 << 0;
    QTest::newRow("presentation, 100 %")
            << QStringLiteral("slides.odp") << int(LOK_DOCTYPE_PRESENTATION) << QPoint(0, 0)
            << 3840 << 2 << 2;
    QTest::newRow("presentation, across the title")
            << QStringLiteral("slides.odp") << int(LOK_DOCTYPE_PRESENTATION) << QPoint(1000, 500)
            << 2000 << 2 << 2;
}

void TestKelpieBlockPixels::blockMatchesSingleTiles()
{
    QFETCH(QString, fixture);
    QFETCH(int, type);
    QFETCH(QPoint, origin);
    QFETCH(int, tileTwips);
    QFETCH(int, edgeTolerance);
    QFETCH(int, innerTolerance);

    const QString path = m_documents.filePath(fixture);
    QFile::remove(path);
    QVERIFY(QFile::copy(Fixtures + QLatin1Char('/') + fixture, path));
    KelpieClient client;
    QVERIFY2(client.start(Worker, path), qPrintable(client.errorString()));
    QVERIFY(client.waitForMessages(LoEvent::LoadStatus, 1, LoadTimeout));
    QCOMPARE(LoEvent::decode<int>(client.message(LoEvent::DocumentType)), type);

    QVector<QRect> grid;
    for (int row = 0; row < Side; ++row)
        for (int column = 0; column < Side; ++column)
            grid << QRect(origin + QPoint(column, row) * tileTwips, QSize(tileTwips, tileTwips));

    // Alone: each asked for only once the one before is answered. The office finishes laying
    // out what it shows first a little later, so the first round only lays the area out.
    QVector<QImage> alone;
    for (int round = 0; round < 2; ++round) {
        alone.clear();
        for (const QRect &rect : qAsConst(grid)) {
            const LoEvent::PayloadNewTile tile = client.renderTile(
                    KelpieClient::renderRequest(0, rect, Canvas), 30000);
            QCOMPARE(tile.rect, rect);
            alone << client.attachTile(tile);
            QCOMPARE(alone.last().size(), Canvas);
        }
    }
    int ink = 0;
    for (const QImage &image : qAsConst(alone))
        ink += inkPixels(image);
    QVERIFY2(ink > 100, "the grid holds no ink to compare");

    // Together: a large paint keeps the render thread busy while the grid and, after its first
    // tile, one far-away request are queued. Painted one by one, the far one would come second;
    // it comes last only when the other fifteen went with the first in its block.
    client.clearLog();
    const QRect far(origin + QPoint(0, 40 * tileTwips), QSize(tileTwips, tileTwips));
    client.makeTile(0, QRect(origin, QSize(8 * tileTwips, 8 * tileTwips)), QSize(2048, 2048));
    client.makeTile(0, grid.first(), Canvas);
    client.makeTile(0, far, Canvas);
    for (int i = 1; i < grid.size(); ++i)
        client.makeTile(0, grid.at(i), Canvas);
    QVERIFY(client.waitForMessages(LoEvent::NewTile, grid.size() + 2, 60000));
    const QVector<LoEvent::Message> answers = client.messages(LoEvent::NewTile);
    QCOMPARE(LoEvent::decode<LoEvent::PayloadNewTile>(answers.last()).rect, far);

    for (int i = 1; i <= grid.size(); ++i) {
        const LoEvent::PayloadNewTile tile = LoEvent::decode<LoEvent::PayloadNewTile>(answers.at(i));
        // Answered in the order they were asked for, as the queue would have taken them.
        QCOMPARE(tile.rect, grid.at(i - 1));
        const QString fault = beyondTolerance(client.attachTile(tile), alone.at(i - 1),
                                              edgeTolerance, innerTolerance);
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("tile %1, %2").arg(i - 1).arg(fault)));
    }
}

QTEST_GUILESS_MAIN(TestKelpieBlockPixels)
#include "tst_kelpie_blockpixels.moc"
