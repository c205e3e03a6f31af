// The soak's referee on its own: legal interleavings of the worker's answers with the client's
// messages pass, and each kind of wrong answer is caught. Runs are written as steps:
//   make R, stop R, stopother R (the stop names the other queue), clear, back KEY,
//   answer R KEY, barrier (an office command with a reply sent), reached N, settle
// with R one of the requests below.

#include "soakmodel.h"

#include <QTest>

namespace {

// Any name not matched below, "A" or a misspelt one, yields the base tile at the origin, so a typo
// in a step silently plays as A.
SoakModel::Request request(const QString &name)
{
    SoakModel::Request r;
    r.page = 0;
    r.rect = QRect(0, 0, 3840, 3840);
    r.canvas = QSize(256, 256);
    if (name == QLatin1String("A2")) {
        // The same area as A on another canvas: a duplicate while A is pending.
        r.canvas = QSize(128, 128);
    } else if (name == QLatin1String("Az")) {
        // The same area as A at a zoom the worker takes for the same; echoed as sent.
        r.zoom = 1.000001;
    } else if (name == QLatin1String("Ainf") || name == QLatin1String("A-inf")) {
        // "Ainf" ends in "inf" but not in "-inf", so it gets plus infinity; only "A-inf" gets the
        // negative one.
        r.zoom = name.endsWith(QLatin1String("-inf")) ? -qInf() : qInf();
    } else if (name == QLatin1String("B")) {
        // The rectangle keeps its size: A covers x 0 to 3839, so B starts at 3840 and touches it
        // without overlapping.
        r.rect.moveLeft(3840);
    } else if (name == QLatin1String("C")) {
        r.rect.moveTop(3840);
    } else if (name == QLatin1String("P")) {
        r.page = -1;
    }
    return r;
}

// Echoes every field of the request, so a step that uses this alone can be wrong only in its key
// or its timing.
LoEvent::PayloadNewTile answer(const SoakModel::Request &r, const QString &key)
{
    LoEvent::PayloadNewTile tile;
    tile.pageIndex = r.page;
    tile.rect = r.rect;
    tile.canvasSize = r.canvas;
    tile.zoom = r.zoom;
    tile.renderRequest = LoEvent::RenderRequestFlags(r.flags);
    tile.sharedMemKey = key;
    return tile;
}

// Feeds the steps to the model in list order, which stands for the order in which the client sends
// and receives. QFAIL returns from this helper only, so after an unknown step the calling test
// still runs its checks.
void play(SoakModel &model, const QStringList &steps)
{
    for (const QString &step : steps) {
        const QStringList words = step.split(QLatin1Char(' '));
        const QString verb = words.at(0);
        if (verb == QLatin1String("make")) {
            model.makeSent(request(words.at(1)));
        } else if (verb == QLatin1String("stop")) {
            model.stopSent(request(words.at(1)));
        } else if (verb == QLatin1String("stopother")) {
            SoakModel::Request r = request(words.at(1));
            // Only the canvas changes, from 256x256 to 3840x3840 for A. Page, area and zoom still
            // match, so the canvas alone must make the stop name the other queue.
            r.canvas = r.rect.size();
            model.stopSent(r);
        } else if (verb == QLatin1String("clear")) {
            model.clearSent();
        } else if (verb == QLatin1String("back")) {
            model.keyGivenBack(words.at(1));
        } else if (verb == QLatin1String("answer")) {
            model.answerReceived(answer(request(words.at(1)), words.at(2)));
        } else if (verb == QLatin1String("wronganswer")) {
            LoEvent::PayloadNewTile tile = answer(request(words.at(1)), words.at(2));
            // No request above has a 300x300 canvas, so this can't pass as the echo of another
            // one.
            tile.canvasSize = QSize(300, 300);
            model.answerReceived(tile);
        } else if (verb == QLatin1String("barrier")) {
            model.barrierSent();
        } else if (verb == QLatin1String("reached")) {
            model.barrierReached(words.at(1).toInt());
        } else if (verb == QLatin1String("settle")) {
            model.settle();
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs each test once per row of the
// slot with the same name plus "_data".
class TestSoakModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void legal_data();
    void legal();
    void caught_data();
    void caught();
};

// Keys are numbered in the order requests are accepted, starting at LOK_1, so the key in an answer
// tells which earlier requests were accepted. In each row accepted equals answered plus withdrawn,
// as nothing may be owed at the end.
void TestSoakModel::legal_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("accepted");
    QTest::addColumn<int>("answered");
    QTest::addColumn<int>("withdrawn");

    // The answer comes before the reply to the barrier sent after the stop, so it may have left
    // before the stop took effect.
    QTest::newRow("answered although stopped: it was being painted")
            << QStringList {"make A", "stop A", "barrier", "answer A LOK_1", "reached 1", "settle"}
            << 1 << 1 << 0;
    QTest::newRow("stopped before the render thread took it")
            << QStringList {"make A", "stop A", "barrier", "reached 1", "settle"} << 1 << 0 << 1;
    QTest::newRow("a stop naming the other queue leaves it to be answered")
            << QStringList {"make A",    "stopother A",    "barrier",
                            "reached 1", "answer A LOK_1", "settle"}
            << 1 << 1 << 0;
    QTest::newRow("duplicate dropped while the first is pending")
            << QStringList {"make A", "make A2", "answer A LOK_1", "barrier", "reached 1", "settle"}
            << 1 << 1 << 0;
    QTest::newRow("duplicate accepted: the first answer reached the worker before it")
            << QStringList {"make A", "make A2", "answer A LOK_1", "answer A2 LOK_2", "settle"} << 2
            << 2 << 0;
    // B holding LOK_2 proves that A2 took no key; had A2 been accepted, B would have LOK_3.
    // Answers may arrive out of request order.
    QTest::newRow("duplicate dropped, told by the next request's key")
            << QStringList {"make A",         "make A2",        "make B",
                            "answer B LOK_2", "answer A LOK_1", "settle"}
            << 2 << 2 << 0;
    // B takes the returned LOK_1 and C the fresh LOK_2, although C is answered first: keys follow
    // acceptance, not answers.
    QTest::newRow("a key given back is the next one handed out")
            << QStringList {"make A", "answer A LOK_1", "back LOK_1",     "make B",
                            "make C", "answer C LOK_2", "answer B LOK_1", "settle"}
            << 3 << 3 << 0;
    QTest::newRow("clear: the one being painted is answered, the queued one withdrawn")
            << QStringList {"make A",         "make B",    "clear", "barrier",
                            "answer A LOK_1", "reached 1", "settle"}
            << 2 << 1 << 1;
    // Either the second or the third request may be the accepted one, but they are identical, so
    // the model must not count them as two readings.
    QTest::newRow("two duplicates, one of them accepted: one reading")
            << QStringList {"make A",         "make A",         "make A",
                            "answer A LOK_1", "answer A LOK_2", "settle"}
            << 2 << 2 << 0;
    // Which of two duplicates at zooms taken for the same was accepted shows in the echo only.
    QTest::newRow("duplicates at zooms taken for the same: the first accepted")
            << QStringList {"make A",         "make Az",         "make A",
                            "answer A LOK_1", "answer Az LOK_2", "settle"}
            << 2 << 2 << 0;
    // The second answer echoes A's own zoom, not 1.000001, so Az was dropped and the third request
    // was accepted.
    QTest::newRow("duplicates at zooms taken for the same: the second accepted")
            << QStringList {"make A",         "make Az",        "make A",
                            "answer A LOK_1", "answer A LOK_2", "settle"}
            << 2 << 2 << 0;
    QTest::newRow("the two infinite zooms are one: the second request is a duplicate")
            << QStringList {"make Ainf",      "make A-inf",        "make B",
                            "answer B LOK_2", "answer Ainf LOK_1", "settle"}
            << 2 << 2 << 0;
    // P holds LOK_1 and its duplicate takes none, which is why A gets LOK_2.
    QTest::newRow("page -1 stays pending: its duplicate is dropped, a stop lets it go")
            << QStringList {"make P", "make P", "make A", "answer A LOK_2", "stop P", "settle"} << 2
            << 1 << 1;
}

void TestSoakModel::legal()
{
    QFETCH(QStringList, steps);
    QFETCH(int, accepted);
    QFETCH(int, answered);
    QFETCH(int, withdrawn);

    SoakModel model;
    play(model, steps);
    QCOMPARE(model.faults(), QStringList());
    // The steps must leave a single reading of what the worker did; otherwise the first entry of
    // the counts would be an arbitrary pick.
    QCOMPARE(model.worlds(), 1);
    const SoakModel::Counts counts = model.counts().first();
    QCOMPARE(counts.accepted, accepted);
    QCOMPARE(counts.answered, answered);
    QCOMPARE(counts.withdrawn, withdrawn);
    QCOMPARE(model.owed(), 0);
}

// The second column is a fragment of the first fault's text. Only the lost answer needs settle to
// show; the other rows end on the step that reveals the fault.
void TestSoakModel::caught_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("fault");

    // Giving LOK_1 back first rules out the held-key fault, leaving only the repeated answer to
    // complain about.
    QTest::newRow("answered twice")
            << QStringList {"make A", "answer A LOK_1", "back LOK_1", "answer A LOK_1"}
            << "answered twice";
    QTest::newRow("a held key handed out again")
            << QStringList {"make A", "make B", "answer A LOK_1", "answer B LOK_1"}
            << "while the client holds it";
    QTest::newRow("key out of turn")
            << QStringList {"make A", "make B", "answer B LOK_3"} << "no accepted request";
    QTest::newRow("a given-back key skipped")
            << QStringList {"make A", "answer A LOK_1", "back LOK_1", "make B", "answer B LOK_2"}
            << "no accepted request";
    QTest::newRow("answer lost") << QStringList {"make A", "make B", "answer A LOK_1", "settle"}
                                 << "answers lost";
    // Same steps as the legal stopped-but-answered row, except that the barrier is reached first;
    // by then an unanswered A counts as withdrawn.
    QTest::newRow("answered after it was withdrawn")
            << QStringList {"make A", "stop A", "barrier", "reached 1", "answer A LOK_1"}
            << "after it was withdrawn";
    // LOK_3 would be the next fresh key, but B's LOK_2 has already shown that A2 was dropped.
    QTest::newRow("a dropped duplicate answered")
            << QStringList {"make A",         "make A2",        "make B",
                            "answer B LOK_2", "answer A LOK_1", "answer A2 LOK_3"}
            << "no accepted request";
    // LOK_3 for A would mean that the second P had taken LOK_2.
    QTest::newRow("a page -1 duplicate accepted")
            << QStringList {"make P", "make P", "make A", "answer A LOK_3"}
            << "no accepted request";
    QTest::newRow("the answer does not echo its request")
            << QStringList {"make A", "wronganswer A LOK_1"} << "does not echo";
    // LOK_2 means A2 was accepted, which requires A's answer to have been sent already; it must
    // then arrive before the barrier's reply.
    QTest::newRow("a first answer sent before an accepted duplicate never comes")
            << QStringList {"make A", "make A2", "barrier", "answer A2 LOK_2", "reached 1"}
            << "never arrived";
}

void TestSoakModel::caught()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, fault);

    SoakModel model;
    play(model, steps);
    // Returns on an empty list, which keeps first() below valid.
    QVERIFY2(!model.faults().isEmpty(), "no fault found");
    // Only the first fault is compared, since later ones may merely follow from it.
    QVERIFY2(model.faults().first().contains(fault), qPrintable(model.faults().first()));
}

QTEST_APPLESS_MAIN(TestSoakModel)
#include "tst_soakmodel.moc"
