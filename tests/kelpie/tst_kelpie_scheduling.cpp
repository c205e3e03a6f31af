// Render scheduling of the worker on the stand-in kit: what is painted, in which order, what
// is dropped, withdrawn or cleared, and when the client is told the processing status.
// One worker serves every test here; each test leaves it idle, with every key given back.

#include "rendersession.h"

#include <QHash>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace {

// A request the render thread is busy with while a test queues others behind it.
const QRect BlockerRect = RenderSession::blockerRect();

// Zoom pairs at the edges of the fuzzy comparison |a - b| * 100000 <= min(|a|, |b|), some on
// either side of a rounding step of the zoom's hundredths, and whether they name one task.
void addZoomPairs()
{
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("second");
    QTest::addColumn<bool>("sameTask");

    QTest::newRow("either side of 1.005") << 1.0049999 << 1.0050001 << true;
    QTest::newRow("either side of 0.995") << 0.9949999 << 0.9950001 << true;
    QTest::newRow("either side of 100.005") << 100.00499 << 100.00501 << true;
    QTest::newRow("either side of -1.005") << -1.0049999 << -1.0050001 << true;
    QTest::newRow("just inside the bound") << 1.0 << 1.000009 << true;
    QTest::newRow("just outside the bound") << 1.0 << 1.000011 << false;
    QTest::newRow("zero and a tiny zoom") << 0.0 << 1e-30 << false;
}

// The stand-in's log line for an office key event with this character code.
QString keyLine(int charCode)
{
    return QStringLiteral("postKeyEvent 0 %1 0").arg(charCode);
}

} // namespace

class TestKelpieScheduling : public QObject
{
    Q_OBJECT

private:
    bool waitForStatuses(int count);

    std::unique_ptr<RenderSession> m_session;

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void order_data();
    void order();
    void priority_data();
    void priority();
    void duplicates_data();
    void duplicates();
    void duplicateZooms_data();
    void duplicateZooms();
    void stopRenderZooms_data();
    void stopRenderZooms();
    void zoomWithoutNumber_data();
    void zoomWithoutNumber();
    void stopRender();
    void stopRenderWithOtherPriority();
    void clearTasksKeepsOfficeCommands();
    void pageMinusOneStaysPending();
    void flags_data();
    void flags();
    void badCanvas_data();
    void badCanvas();
    void shortRequest_data();
    void shortRequest();
};

void TestKelpieScheduling::initTestCase()
{
    m_session.reset(new RenderSession);
    QVERIFY(m_session->start());
}

void TestKelpieScheduling::init()
{
    m_session->client().clearLog();
}

void TestKelpieScheduling::cleanup()
{
    QVERIFY(m_session->settle());
}

bool TestKelpieScheduling::waitForStatuses(int count)
{
    return m_session->client().waitFor(
            [this, count] { return m_session->statuses().size() >= count; }, 10000);
}

void TestKelpieScheduling::order_data()
{
    // Items are "<kind>:<name>", kind L (low priority), H (high priority) or M (office command).
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("low: newest first")
            << QStringList {"L:R1", "L:R2", "L:R3"} << QStringList {"R3", "R2", "R1"};
    QTest::newRow("high: in arrival order")
            << QStringList {"H:R1", "H:R2", "H:R3"} << QStringList {"R1", "R2", "R3"};
    QTest::newRow("office command, then high, then low")
            << QStringList {"H:H1", "L:L1", "M:M", "H:H2"} << QStringList {"M", "H1", "H2", "L1"};
}

void TestKelpieScheduling::order()
{
    QFETCH(QStringList, items);
    QFETCH(QStringList, expected);

    const int blocker = m_session->holdRenderThread();
    QVERIFY(blocker > 0);

    QHash<QString, QString> names; // log text of a tile or key event -> item name
    int renders = 0;
    for (int i = 0; i < items.size(); ++i) {
        const QString kind = items.at(i).section(QLatin1Char(':'), 0, 0);
        const QString name = items.at(i).section(QLatin1Char(':'), 1);
        if (kind == QLatin1String("M")) {
            m_session->client().postKeyEvent(0, 100 + i, 0);
            names.insert(keyLine(100 + i), name);
            continue;
        }
        const QRect rect(1000 * i, 0, 512, 512);
        m_session->make(kind == QLatin1String("H") ? RenderSession::high(rect)
                                                   : RenderSession::low(rect));
        names.insert(RenderSession::tileText(rect), name);
        ++renders;
    }
    m_session->release(blocker, blocker + renders);
    QVERIFY(m_session->waitForTiles(1 + renders));
    QVERIFY(m_session->sync());

    QStringList handled;
    const QRegularExpression calls(QStringLiteral("^(paint(Part)?Tile begin|postKeyEvent 0 )"));
    const QRegularExpression tile(QStringLiteral(" tile=(\\S+) "));
    for (const QString &line : m_session->callsAfter(blocker, calls)) {
        const QRegularExpressionMatch match = tile.match(line);
        handled << names.value(match.hasMatch() ? match.captured(1) : line, line);
    }
    QCOMPARE(handled, expected);
    // However many requests were accepted, the client hears of it once each way.
    QCOMPARE(m_session->statuses(), QList<bool>({true, false}));
}

void TestKelpieScheduling::priority_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<bool>("high");

    QTest::newRow("canvas of the rectangle's size")
            << QRect(0, 0, 256, 256) << QSize(256, 256) << false;
    QTest::newRow("large rectangle") << QRect(0, 0, 900, 900) << QSize(256, 256) << true;
    QTest::newRow("rectangle one twip lower") << QRect(0, 0, 256, 255) << QSize(256, 256) << true;
    QTest::newRow("canvas one pixel wider") << QRect(0, 0, 256, 256) << QSize(257, 256) << true;
}

void TestKelpieScheduling::priority()
{
    QFETCH(QRect, rect);
    QFETCH(QSize, canvas);
    QFETCH(bool, high);

    // A low request queued after the one under test goes first unless that one is high.
    const QRect lowRect(0, 20000, 512, 512);
    const int blocker = m_session->holdRenderThread();
    QVERIFY(blocker > 0);
    m_session->make(RenderSession::request(0, rect, canvas));
    m_session->make(RenderSession::low(lowRect));
    m_session->release(blocker, blocker + 2);
    QVERIFY(m_session->waitForTiles(3));

    const QString tested = RenderSession::tileText(rect);
    const QString other = RenderSession::tileText(lowRect);
    QCOMPARE(m_session->paintedAfter(blocker),
             high ? QStringList({tested, other}) : QStringList({other, tested}));
}

void TestKelpieScheduling::duplicates_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("renders");

    const QSize canvas(256, 256);
    const int visible = LoEvent::Visible;
    QTest::newRow("same request") << 0 << canvas << 1.0 << visible << 1;
    QTest::newRow("other canvas") << 0 << QSize(128, 128) << 1.0 << visible << 1;
    QTest::newRow("other flags") << 0 << canvas << 1.0 << int(LoEvent::Visible | LoEvent::Cached)
                                 << 1;
    QTest::newRow("zoom 1.000001") << 0 << canvas << 1.000001 << visible << 1;
    QTest::newRow("zoom 1.1 is another task") << 0 << canvas << 1.1 << visible << 2;
    QTest::newRow("other page is another task") << 1 << canvas << 1.0 << visible << 2;
}

void TestKelpieScheduling::duplicates()
{
    QFETCH(int, page);
    QFETCH(QSize, canvas);
    QFETCH(double, zoom);
    QFETCH(int, flags);
    QFETCH(int, renders);

    const QRect rect(0, 0, 256, 256);
    const int blocker = m_session->holdRenderThread();
    QVERIFY(blocker > 0);
    m_session->make(RenderSession::request(0, rect, QSize(256, 256), 1.0));
    m_session->make(
            RenderSession::request(page, rect, canvas, zoom, LoEvent::RenderRequestFlags(flags)));
    // Release files stay: releasing more paints than expected would let later ones run free.
    m_session->release(blocker, blocker + renders);
    QVERIFY(m_session->waitForTiles(1 + renders));
    QVERIFY(m_session->sync());

    QCOMPARE(m_session->paintedAfter(blocker).size(), renders);
    QCOMPARE(m_session->tiles().size(), 1 + renders);
    QCOMPARE(m_session->statuses(), QList<bool>({true, false}));
}

void TestKelpieScheduling::duplicateZooms_data()
{
    addZoomPairs();
}

void TestKelpieScheduling::duplicateZooms()
{
    QFETCH(double, first);
    QFETCH(double, second);
    QFETCH(bool, sameTask);

    const QRect rect(0, 0, 256, 256);
    const int renders = sameTask ? 1 : 2;
    const int blocker = m_session->holdRenderThread();
    QVERIFY(blocker > 0);
    m_session->make(RenderSession::request(0, rect, rect.size(), first));
    m_session->make(RenderSession::request(0, rect, rect.size(), second));
    m_session->release(blocker, blocker + renders);
    QVERIFY(m_session->waitForTiles(1 + renders));
    QVERIFY(waitForStatuses(2));
    QVERIFY(m_session->sync());

    QCOMPARE(m_session->paintedAfter(blocker).size(), renders);
    QCOMPARE(m_session->tiles().size(), 1 + renders);
    QCOMPARE(m_session->statuses(), QList<bool>({true, false}));
}

void TestKelpieScheduling::stopRenderZooms_data()
{
    addZoomPairs();
}

// A request withdrawn under a zoom that names it leaves both its queue and the pending set;
// under a zoom that names another task it stays and is answered.
void TestKelpieScheduling::stopRenderZooms()
{
    QFETCH(double, first);
    QFETCH(double, second);
    QFETCH(bool, sameTask);

    const QRect rect(0, 0, 512, 512);
    const int blocker = m_session->holdRenderThread();
    QVERIFY(blocker > 0);
    m_session->make(RenderSession::request(0, rect, rect.size(), first));
    m_session->stop(RenderSession::request(0, rect, rect.size(), second));
    m_session->release(blocker, blocker + (sameTask ? 0 : 1));
    QVERIFY(m_session->waitForTiles(sameTask ? 1 : 2));
    QVERIFY(waitForStatuses(2));
    QVERIFY(m_session->sync());

    QCOMPARE(m_session->paintedAfter(blocker),
             sameTask ? QStringList() : QStringList {RenderSession::tileText(rect)});
    QCOMPARE(m_session->statuses(), QList<bool>({true, false}));
}

void TestKelpieScheduling::zoomWithoutNumber_data()
{
    QTest::addColumn<double>("zoom");
    QTest::newRow("not a number") << qQNaN();
    QTest::newRow("infinity") << qInf();
    QTest::newRow("minus infinity") << -qInf();
}

// Such a request must still be one task: a duplicate of itself, and gone once answered.
void TestKelpieScheduling::zoomWithoutNumber()
{
    QFETCH(double, zoom);

    const QRect rect(0, 0, 256, 256);
    const int blocker = m_session->holdRenderThread();
    QVERIFY(blocker > 0);
    m_session->make(RenderSession::request(0, rect, QSize(256, 256), zoom));
    m_session->make(RenderSession::request(0, rect, QSize(256, 256), zoom));
    m_session->release(blocker, blocker + 1);
    QVERIFY(m_session->waitForTiles(2));
    QVERIFY(waitForStatuses(2));
    QVERIFY(m_session->sync());

    QCOMPARE(m_session->paintedAfter(blocker).size(), 1);
    QCOMPARE(m_session->tiles().size(), 2);
    QCOMPARE(m_session->statuses(), QList<bool>({true, false}));
}

void TestKelpieScheduling::stopRender()
{
    const LoEvent::PayloadMakePage painting = RenderSession::low(BlockerRect);
    const LoEvent::PayloadMakePage queued = RenderSession::low(QRect(0, 0, 512, 512));

    const int blocker = m_session->holdRenderThread();
    QVERIFY(blocker > 0);
    // Withdrawn while being painted: the client hears "idle" at once ...
    m_session->stop(painting);
    QVERIFY(waitForStatuses(2));
    // ... and a queued request withdrawn as the last pending one, too, while the paint hangs.
    m_session->make(queued);
    m_session->stop(queued);
    QVERIFY(waitForStatuses(4));
    QCOMPARE(m_session->statuses(), QList<bool>({true, false, true, false}));
    QCOMPARE(m_session->tiles().size(), 0);

    m_session->release(blocker, blocker);
    // The paint under way still ends in an answer; the queued one is never painted.
    QVERIFY(m_session->waitForTiles(1));
    QVERIFY(m_session->sync());
    QCOMPARE(m_session->tiles().first().rect, BlockerRect);
    QCOMPARE(m_session->paintedAfter(blocker), QStringList());
    QCOMPARE(m_session->statuses().size(), 4);
}

void TestKelpieScheduling::stopRenderWithOtherPriority()
{
    const QRect rect(0, 0, 512, 512);
    const int blocker = m_session->holdRenderThread();
    QVERIFY(blocker > 0);
    m_session->make(RenderSession::low(rect));
    // Same task, but a canvas that makes it high priority: the low stack is not searched.
    m_session->stop(RenderSession::request(0, rect, QSize(256, 256)));
    // The task has left the pending set, so the same request is taken again.
    m_session->make(RenderSession::low(rect));
    m_session->release(blocker, blocker + 2);
    QVERIFY(m_session->waitForTiles(3));
    QVERIFY(m_session->sync());

    const QString tile = RenderSession::tileText(rect);
    QCOMPARE(m_session->paintedAfter(blocker), QStringList({tile, tile}));
    QCOMPARE(m_session->statuses(), QList<bool>({true, false}));
}

void TestKelpieScheduling::clearTasksKeepsOfficeCommands()
{
    const int blocker = m_session->holdRenderThread();
    QVERIFY(blocker > 0);
    m_session->make(RenderSession::low(QRect(0, 0, 512, 512)));
    m_session->make(RenderSession::high(QRect(0, 1000, 512, 512)));
    m_session->client().postKeyEvent(0, 77, 0);
    m_session->client().clearTasks();
    QVERIFY(waitForStatuses(2));
    QCOMPARE(m_session->statuses(), QList<bool>({true, false}));

    m_session->release(blocker, blocker);
    QVERIFY(m_session->waitForTiles(1));
    QVERIFY(m_session->sync());
    QCOMPARE(m_session->callsAfter(blocker, QRegularExpression(QStringLiteral("^postKeyEvent 0 "))),
             QStringList {keyLine(77)});
    QCOMPARE(m_session->paintedAfter(blocker), QStringList());
    QCOMPARE(m_session->tiles().size(), 1);
    QCOMPARE(m_session->statuses().size(), 2);
}

void TestKelpieScheduling::pageMinusOneStaysPending()
{
    const int first = m_session->paints() + 1;
    m_session->release(first, first);
    const QRect empty(0, 40000, 256, 256);
    const QRect other(0, 0, 256, 256);
    m_session->make(RenderSession::request(-1, empty, QSize(256, 256)));
    m_session->make(RenderSession::low(other));
    QVERIFY(m_session->waitForTiles(1));
    QVERIFY(m_session->sync());
    QCOMPARE(m_session->paintedAfter(first - 1), QStringList {RenderSession::tileText(other)});
    QCOMPARE(m_session->tiles().size(), 1);
    // The empty request is still pending: no "idle" after the other one was answered.
    QCOMPARE(m_session->statuses(), QList<bool>({true}));

    m_session->client().clearTasks();
    QVERIFY(waitForStatuses(2));
    QCOMPARE(m_session->statuses(), QList<bool>({true, false}));
}

void TestKelpieScheduling::flags_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("answered");

    QTest::newRow("Visible") << int(LoEvent::Visible) << true;
    QTest::newRow("Visible and Cached") << int(LoEvent::Visible | LoEvent::Cached) << true;
    QTest::newRow("Cached only") << int(LoEvent::Cached) << false;
    QTest::newRow("no flags") << int(LoEvent::NoFlags) << false;
}

void TestKelpieScheduling::flags()
{
    QFETCH(int, flags);
    QFETCH(bool, answered);

    const int first = m_session->paints() + 1;
    m_session->release(first, first);
    const QRect rect(0, 0, 256, 256);
    m_session->make(
            RenderSession::request(0, rect, rect.size(), 1.0, LoEvent::RenderRequestFlags(flags)));
    QVERIFY(waitForStatuses(2));
    QVERIFY(m_session->sync());
    // Painted either way; only a visible one is handed to the client, and both leave pending.
    QCOMPARE(m_session->paintedAfter(first - 1), QStringList {RenderSession::tileText(rect)});
    QCOMPARE(m_session->tiles().size(), answered ? 1 : 0);
    QCOMPARE(m_session->statuses(), QList<bool>({true, false}));
}

void TestKelpieScheduling::badCanvas_data()
{
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<int>("flags");

    // Not visible ones are painted into a private buffer: no segment creation to fail first.
    const int visible = LoEvent::Visible;
    const int cached = LoEvent::Cached;
    QTest::newRow("zero width") << QSize(0, 256) << visible;
    QTest::newRow("zero height") << QSize(256, 0) << visible;
    QTest::newRow("negative width") << QSize(-1, 256) << visible;
    QTest::newRow("negative height") << QSize(256, -7) << visible;
    QTest::newRow("byte count past 32 bits") << QSize(32768, 16384) << visible;
    QTest::newRow("byte count past 64 bits") << QSize(INT_MAX, INT_MAX) << visible;
    QTest::newRow("zero width, cached") << QSize(0, 256) << cached;
    QTest::newRow("negative height, cached") << QSize(256, -7) << cached;
    QTest::newRow("byte count past 32 bits, cached") << QSize(32768, 16384) << cached;
    QTest::newRow("byte count past 64 bits, cached") << QSize(INT_MAX, INT_MAX) << cached;
}

void TestKelpieScheduling::badCanvas()
{
    QFETCH(QSize, canvas);
    QFETCH(int, flags);

    // Nothing is released: a paint would hang in the gate and the sync below would fail.
    const int first = m_session->paints() + 1;
    m_session->make(RenderSession::request(0, QRect(0, 0, 256, 256), canvas, 1.0,
                                           LoEvent::RenderRequestFlags(flags)));
    QVERIFY(waitForStatuses(2));
    QVERIFY(m_session->sync());
    QCOMPARE(m_session->paintedAfter(first - 1), QStringList());
    QCOMPARE(m_session->tiles().size(), 0);
    QCOMPARE(m_session->statuses(), QList<bool>({true, false}));
}

void TestKelpieScheduling::shortRequest_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("answered");

    // A request the client cut short keeps Visible, an invalid canvas and the null rectangle
    // where its payload ends before them.
    QTest::newRow("without flags: visible") << 36 << true;
    QTest::newRow("without zoom and flags: visible") << 28 << true;
    QTest::newRow("without canvas: never painted") << 20 << false;
    QTest::newRow("page only: never painted") << 4 << false;
}

void TestKelpieScheduling::shortRequest()
{
    QFETCH(int, bytes);
    QFETCH(bool, answered);

    const QRect rect(0, 0, 256, 256);
    LoEvent::Message message(LoEvent::MakeTile,
                             RenderSession::request(0, rect, rect.size(), 1.0, LoEvent::NoFlags));
    message.payload.truncate(bytes);

    const int first = m_session->paints() + 1;
    m_session->release(first, first);
    m_session->client().sendMessage(message);
    QVERIFY(waitForStatuses(2));
    QVERIFY(m_session->sync());
    QCOMPARE(m_session->paintedAfter(first - 1),
             answered ? QStringList {RenderSession::tileText(rect)} : QStringList());
    QCOMPARE(m_session->tiles().size(), answered ? 1 : 0);
    QCOMPARE(m_session->statuses(), QList<bool>({true, false}));
}

QTEST_GUILESS_MAIN(TestKelpieScheduling)
#include "tst_kelpie_scheduling.moc"
