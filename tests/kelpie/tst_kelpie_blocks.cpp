// Neighbouring tile requests on the stand-in kit: which queued requests the render thread
// paints together in one kit call, in which order their answers come, and what withdrawing
// one of them does before and after the block is taken.
// One worker serves every test here; each test leaves it idle, with every key given back.

#include "rendersession.h"

#include <QRegularExpression>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(LoEvent::PayloadMakePage)

namespace {

// The render thread paints this while a test queues the requests behind it.
const QRect BlockerRect = RenderSession::blockerRect();

// Tiles of 256 twips painted at 128 pixels: high priority, first in first out.
constexpr int Twips = 256;
const QSize Canvas(128, 128);

QRect cell(int column, int row)
{
    return QRect(column * Twips, row * Twips, Twips, Twips);
}

LoEvent::PayloadMakePage tile(int column, int row,
                              LoEvent::RenderRequestFlags flags = LoEvent::Visible)
{
    return RenderSession::request(0, cell(column, row), Canvas, 1.0, flags);
}

// "canvas=WxH tile=x,y,w,h" of each paint after \a after, as the stand-in logs them.
QStringList paintsAfter(const RenderSession &session, int after)
{
    static const QRegularExpression paint(QStringLiteral("^paintTile begin #\\d+ (canvas=\\S+ tile=\\S+)"));
    QStringList paints;
    for (const QString &line : session.callsAfter(after, paint))
        paints << paint.match(line).captured(1);
    return paints;
}

QString paintText(const QSize &canvas, const QRect &rect)
{
    return QStringLiteral("canvas=%1x%2 tile=%3")
            .arg(canvas.width())
            .arg(canvas.height())
            .arg(RenderSession::tileText(rect));
}

} // namespace

class TestKelpieBlocks : public QObject
{
    Q_OBJECT

private:
    QStringList answeredRects() const;

    std::unique_ptr<RenderSession> m_session;

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void joins_data();
    void joins();
    void answerOrder_data();
    void answerOrder();
    void moreThanSixteen();
    void stopBeforeTaken();
    void stopAfterTaken();
};

void TestKelpieBlocks::initTestCase()
{
    m_session.reset(new RenderSession);
    QVERIFY(m_session->start());
}

void TestKelpieBlocks::init()
{
    m_session->client().clearLog();
}

void TestKelpieBlocks::cleanup()
{
    QVERIFY(m_session->settle());
}

QStringList TestKelpieBlocks::answeredRects() const
{
    QStringList rects;
    for (const LoEvent::PayloadNewTile &answer : m_session->tiles()) {
        if (answer.rect != BlockerRect)
            rects << RenderSession::tileText(answer.rect);
    }
    return rects;
}

void TestKelpieBlocks::joins_data()
{
    QTest::addColumn<int>("leadFlags");
    QTest::addColumn<LoEvent::PayloadMakePage>("other");
    QTest::addColumn<bool>("otherIsPage");
    QTest::addColumn<bool>("joins");

    const int visible = LoEvent::Visible;
    const auto at = [](const QRect &rect, const QSize &canvas = Canvas, qreal zoom = 1.0,
                       int page = 0, int flags = LoEvent::Visible) {
        return RenderSession::request(page, rect, canvas, zoom, LoEvent::RenderRequestFlags(flags));
    };
    QTest::newRow("right of it") << visible << at(cell(1, 0)) << false << true;
    QTest::newRow("below it") << visible << at(cell(0, 1)) << false << true;
    QTest::newRow("left of it, three cells up") << visible << at(cell(-1, -3)) << false << false;
    QTest::newRow("other zoom") << visible << at(cell(1, 0), Canvas, 2.0) << false << false;
    QTest::newRow("other canvas") << visible << at(cell(1, 0), QSize(64, 64)) << false << false;
    QTest::newRow("other page") << visible << at(cell(1, 0), Canvas, 1.0, 1) << false << false;
    QTest::newRow("other container")
            << visible << at(cell(1, 0), cell(1, 0).size()) << false << false;
    QTest::newRow("a gap between") << visible << at(cell(2, 0)) << false << false;
    QTest::newRow("off the grid") << visible << at(cell(1, 0).translated(Twips / 2, 0)) << false
                                  << false;
    QTest::newRow("other size") << visible << at(QRect(Twips, 0, Twips, Twips / 2), Canvas)
                                << false << false;
    QTest::newRow("other flags")
            << visible << at(cell(1, 0), Canvas, 1.0, 0, LoEvent::Visible | LoEvent::Cached)
            << false << false;
    QTest::newRow("neither visible") << int(LoEvent::Cached)
                                     << at(cell(1, 0), Canvas, 1.0, 0, LoEvent::Cached) << false
                                     << false;
    QTest::newRow("a page request") << visible << at(cell(1, 0)) << true << false;
}

void TestKelpieBlocks::joins()
{
    QFETCH(int, leadFlags);
    QFETCH(LoEvent::PayloadMakePage, other);
    QFETCH(bool, otherIsPage);
    QFETCH(bool, joins);

    const LoEvent::PayloadMakePage lead = tile(0, 0, LoEvent::RenderRequestFlags(leadFlags));
    const int blocker = m_session->holdRenderThread();
    QVERIFY(blocker > 0);
    m_session->make(lead);
    if (otherIsPage)
        m_session->client().makePage(other);
    else
        m_session->make(other);
    m_session->release(blocker, blocker + (joins ? 1 : 2));
    QVERIFY(m_session->client().waitFor(
            [this] { return m_session->statuses() == QList<bool>({true, false}); }, 10000));
    QVERIFY(m_session->sync());

    const QRect both = lead.rect.united(other.rect);
    const QSize bothCanvas(Canvas.width() * both.width() / Twips,
                           Canvas.height() * both.height() / Twips);
    const QStringList expected = joins ? QStringList {paintText(bothCanvas, both)}
                                       : QStringList {paintText(lead.canvasSize, lead.rect),
                                                      paintText(other.canvasSize, other.rect)};
    QCOMPARE(paintsAfter(*m_session, blocker), expected);

    // Each still has its own answer, key, rectangle and canvas; painted together, one paint's
    // pixels.
    const QVector<LoEvent::PayloadNewTile> answers = m_session->tiles();
    const bool visible = leadFlags & LoEvent::Visible;
    QCOMPARE(answers.size(), 1 + (visible ? 2 : 0));
    if (!visible)
        return;
    QCOMPARE(answers.at(1).rect, lead.rect);
    QCOMPARE(answers.at(2).rect, other.rect);
    QCOMPARE(answers.at(2).canvasSize, other.canvasSize);
    QVERIFY(answers.at(1).sharedMemKey != answers.at(2).sharedMemKey);
    const QImage first = m_session->client().attachTile(answers.at(1), false);
    const QImage second = m_session->client().attachTile(answers.at(2), false);
    QCOMPARE(first.size(), lead.canvasSize);
    QCOMPARE(first.pixel(0, 0), 0xff000000u + uint(blocker + 1));
    QCOMPARE(second.pixel(0, 0), 0xff000000u + uint(blocker + (joins ? 1 : 2)));
    QCOMPARE(second.pixel(second.width() - 1, second.height() - 1), second.pixel(0, 0));
}

void TestKelpieBlocks::answerOrder_data()
{
    QTest::addColumn<bool>("high");
    QTest::addColumn<QStringList>("expected");

    // Sent: a row of four with a far tile after the first. The row is answered in the order the
    // queue gives it, the far tile after it.
    const QString far = RenderSession::tileText(cell(0, 20));
    QStringList row;
    for (int column = 0; column < 4; ++column)
        row << RenderSession::tileText(cell(column, 0));
    QStringList reversed(row.rbegin(), row.rend());
    QTest::newRow("high: first in, first out") << true << (row + QStringList {far});
    QTest::newRow("low: newest first") << false << (reversed + QStringList {far});
}

void TestKelpieBlocks::answerOrder()
{
    QFETCH(bool, high);
    QFETCH(QStringList, expected);

    const auto request = [high](const QRect &rect) {
        return RenderSession::request(0, rect, high ? Canvas : rect.size());
    };
    const int blocker = m_session->holdRenderThread();
    QVERIFY(blocker > 0);
    m_session->make(request(cell(0, 0)));
    m_session->make(request(cell(0, 20)));
    for (int column = 1; column < 4; ++column)
        m_session->make(request(cell(column, 0)));
    m_session->release(blocker, blocker + 2);
    QVERIFY(m_session->waitForTiles(6));
    QCOMPARE(answeredRects(), expected);
    QCOMPARE(paintsAfter(*m_session, blocker).size(), 2);
}

void TestKelpieBlocks::moreThanSixteen()
{
    // Five columns of four rows, row by row: a block of four by four, then the fifth column.
    const int blocker = m_session->holdRenderThread();
    QVERIFY(blocker > 0);
    QStringList sent;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 5; ++column) {
            m_session->make(tile(column, row));
            sent << RenderSession::tileText(cell(column, row));
        }
    }
    m_session->release(blocker, blocker + 2);
    QVERIFY(m_session->waitForTiles(21));
    QVERIFY(m_session->sync());

    QCOMPARE(paintsAfter(*m_session, blocker),
             QStringList({paintText(Canvas * 4, QRect(0, 0, 4 * Twips, 4 * Twips)),
                          paintText(QSize(Canvas.width(), 4 * Canvas.height()),
                                    QRect(4 * Twips, 0, Twips, 4 * Twips))}));
    QStringList expected;
    for (int i = 0; i < sent.size(); ++i) {
        if (i % 5 != 4)
            expected << sent.at(i);
    }
    for (int row = 0; row < 4; ++row)
        expected << sent.at(row * 5 + 4);
    QCOMPARE(answeredRects(), expected);
    QCOMPARE(m_session->statuses(), QList<bool>({true, false}));
}

void TestKelpieBlocks::stopBeforeTaken()
{
    // A row of four with the second withdrawn while queued: the first is painted alone, the
    // last two together, the withdrawn one never.
    const int blocker = m_session->holdRenderThread();
    QVERIFY(blocker > 0);
    for (int column = 0; column < 4; ++column)
        m_session->make(tile(column, 0));
    m_session->stop(tile(1, 0));
    m_session->release(blocker, blocker + 2);
    QVERIFY(m_session->waitForTiles(4));
    QVERIFY(m_session->sync());

    QCOMPARE(paintsAfter(*m_session, blocker),
             QStringList({paintText(Canvas, cell(0, 0)),
                          paintText(QSize(2 * Canvas.width(), Canvas.height()),
                                    QRect(2 * Twips, 0, 2 * Twips, Twips))}));
    QCOMPARE(answeredRects(),
             QStringList({RenderSession::tileText(cell(0, 0)), RenderSession::tileText(cell(2, 0)),
                          RenderSession::tileText(cell(3, 0))}));
    QCOMPARE(m_session->statuses(), QList<bool>({true, false}));
}

void TestKelpieBlocks::stopAfterTaken()
{
    // Withdrawn while their block is being painted, requests are still answered, as a single
    // request under way is; the client hears "idle" once, when the last one left the pending set.
    const int blocker = m_session->holdRenderThread();
    QVERIFY(blocker > 0);
    m_session->stop(RenderSession::low(BlockerRect));
    for (int column = 0; column < 4; ++column)
        m_session->make(tile(column, 0));
    m_session->release(blocker, blocker);
    QVERIFY(m_session->waitForPaint(blocker + 1));
    for (int column = 0; column < 4; ++column)
        m_session->stop(tile(column, 0));
    QVERIFY(m_session->client().waitFor(
            [this] { return m_session->statuses().size() == 4; }, 10000));
    QCOMPARE(m_session->statuses(), QList<bool>({true, false, true, false}));

    m_session->release(blocker + 1, blocker + 1);
    QVERIFY(m_session->waitForTiles(5));
    QVERIFY(m_session->sync());
    QCOMPARE(answeredRects().size(), 4);
    QCOMPARE(paintsAfter(*m_session, blocker).size(), 1);
    QCOMPARE(m_session->statuses().size(), 4);
}

QTEST_GUILESS_MAIN(TestKelpieBlocks)
#include "tst_kelpie_blocks.moc"
