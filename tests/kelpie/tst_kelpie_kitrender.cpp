// The worker against the real office kit: tiles with ink, parts, saving, text and command
// queries, forwarded invalidations, and no shared memory left once the client is gone.

#include "inkpixels.h"
#include "kelpieclient.h"
#include "sysvsegments.h"

#include <LibreOfficeKit/LibreOfficeKitEnums.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSharedMemory>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

const QString Worker = QStringLiteral(KELPIE_PROGRAM);
const QString Fixtures = QStringLiteral(FIXTURES_DIR);

// Loading a document with the real kit takes a few seconds; the first start builds a profile.
constexpr int LoadTimeout = 90000;

// Waits until the kit reports a callback of \a type whose payload holds \a text.
bool waitForCallback(KelpieClient &client, int type, const QByteArray &text = QByteArray())
{
    return client.waitFor(
            [&] {
                for (const LoEvent::Message &message : client.messages(LoEvent::CallbakEvent)) {
                    const auto event = LoEvent::decode<LoEvent::PayloadCallbackEvent>(message);
                    if (event.type == type && event.payload.contains(text))
                        return true;
                }
                return false;
            },
            30000);
}

} // namespace

class TestKelpieKitRender : public QObject
{
    Q_OBJECT

private:
    bool load(KelpieClient &client, const QString &fixture);
    LoEvent::PayloadNewTile renderTile(KelpieClient &client, int page, const QRect &rect,
                                       const QSize &canvas);

    QTemporaryDir m_documents;

private Q_SLOTS:
    void textDocument();
    void partDocuments_data();
    void partDocuments();
    void noSegmentLeftAfterDisconnect();
};

bool TestKelpieKitRender::load(KelpieClient &client, const QString &fixture)
{
    return client.startOnCopy(Worker, Fixtures + QLatin1Char('/') + fixture, m_documents.path(),
                              LoadTimeout);
}

LoEvent::PayloadNewTile TestKelpieKitRender::renderTile(KelpieClient &client, int page,
                                                        const QRect &rect, const QSize &canvas)
{
    return client.renderTile(KelpieClient::renderRequest(page, rect, canvas));
}

void TestKelpieKitRender::textDocument()
{
    KelpieClient client;
    QVERIFY(load(client, QStringLiteral("text.odt")));
    QCOMPARE(LoEvent::decode<int>(client.message(LoEvent::DocumentType)), int(LOK_DOCTYPE_TEXT));
    const QList<QRect> pages = LoEvent::decode<QList<QRect>>(
            client.message(LoEvent::PageRectangles));
    QVERIFY(!pages.isEmpty());

    // The upper part of the first page, where its text begins.
    const QRect area(pages.first().left(), pages.first().top(), pages.first().width(), 4000);
    const LoEvent::PayloadNewTile tile = renderTile(client, 0, area, QSize(512, 172));
    QVERIFY(!tile.sharedMemKey.isEmpty());
    QCOMPARE(tile.rect, area);
    const QImage image = client.attachTile(tile);
    QCOMPARE(image.size(), QSize(512, 172));
    QVERIFY2(inkPixels(image) > 100, "the tile holds no text");

    client.postUnoCommand(".uno:SelectAll");
    client.getTextSelection(QStringLiteral("text/plain;charset=utf-8"));
    QVERIFY(client.waitForMessages(LoEvent::CallbackTextSelection, 1, 30000));
    const QString selected = LoEvent::decode<QString>(
            client.message(LoEvent::CallbackTextSelection));
    // Every page holds one paragraph "Kelpie fixture page N".
    QVERIFY2(selected.contains(QLatin1String("Kelpie fixture page 1"))
                     && selected.contains(QLatin1String("Kelpie fixture page 3")),
             qPrintable(selected.left(200)));

    client.getUnoCommandValues(".uno:CharFontName");
    QVERIFY(client.waitForMessages(LoEvent::CallbakUnoCommand, 1, 30000));
    const LoEvent::PayloadUnoEvent values = LoEvent::decode<LoEvent::PayloadUnoEvent>(
            client.message(LoEvent::CallbakUnoCommand));
    QCOMPARE(values.command, QByteArray(".uno:CharFontName"));
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(values.arguments, &error);
    QVERIFY2(json.isObject(),
             qPrintable(error.errorString() + QLatin1Char(' ')
                        + QString::fromUtf8(values.arguments.left(200))));

    // Typing over the selection changes the page: the kit reports the area to repaint.
    client.clearLog();
    client.postKeyEvent(LOK_KEYEVENT_KEYINPUT, 'x', 0);
    client.postKeyEvent(LOK_KEYEVENT_KEYUP, 'x', 0);
    QVERIFY(waitForCallback(client, LOK_CALLBACK_INVALIDATE_TILES));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    client.saveAs(pdf, QStringLiteral("pdf"));
    QVERIFY(client.waitForMessages(LoEvent::SaveAsStatus, 1, 60000));
    LoEvent::PayloadSaveAsStatus status = LoEvent::decode<LoEvent::PayloadSaveAsStatus>(
            client.message(LoEvent::SaveAsStatus, 0));
    QCOMPARE(status.path, pdf);
    QCOMPARE(status.format, QStringLiteral("pdf"));
    QVERIFY(status.status);
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.read(5), QByteArray("%PDF-"));

    const QString denied = QStringLiteral("/proc/kelpie-denied/out.pdf");
    client.saveAs(denied, QStringLiteral("pdf"));
    QVERIFY(client.waitForMessages(LoEvent::SaveAsStatus, 2, 60000));
    status = LoEvent::decode<LoEvent::PayloadSaveAsStatus>(
            client.message(LoEvent::SaveAsStatus, 1));
    QCOMPARE(status.path, denied);
    QVERIFY(!status.status);
}

void TestKelpieKitRender::partDocuments_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("type");
    // The part switched to, -1 for none: the document stays on the part it was loaded on.
    QTest::addColumn<int>("part");
    // The text of the part current then, and of another part.
    QTest::addColumn<QString>("partText");
    QTest::addColumn<QString>("otherPartText");

    QTest::newRow("second sheet after SetPart")
            << QStringLiteral("sheets.ods") << int(LOK_DOCTYPE_SPREADSHEET) << 1
            << QStringLiteral("Beta") << QStringLiteral("Alpha");
    QTest::newRow("second slide after SetPart")
            << QStringLiteral("slides.odp") << int(LOK_DOCTYPE_PRESENTATION) << 1
            << QStringLiteral("Kelpie fixture slide 2") << QStringLiteral("Kelpie fixture slide 1");
    // The worker visits every part to describe it and comes back to the first.
    QTest::newRow("first sheet after the load")
            << QStringLiteral("sheets.ods") << int(LOK_DOCTYPE_SPREADSHEET) << -1
            << QStringLiteral("Alpha") << QStringLiteral("Gamma");
    QTest::newRow("first slide after the load")
            << QStringLiteral("slides.odp") << int(LOK_DOCTYPE_PRESENTATION) << -1
            << QStringLiteral("Kelpie fixture slide 1") << QStringLiteral("Kelpie fixture slide 2");
}

void TestKelpieKitRender::partDocuments()
{
    QFETCH(QString, fixture);
    QFETCH(int, type);
    QFETCH(int, part);
    QFETCH(QString, partText);
    QFETCH(QString, otherPartText);

    KelpieClient client;
    QVERIFY(load(client, fixture));
    QCOMPARE(LoEvent::decode<int>(client.message(LoEvent::DocumentType)), type);
    QVERIFY(LoEvent::decode<int>(client.message(LoEvent::PageCount)) > part);
    if (part >= 0)
        client.setPart(part);
    part = std::max(part, 0);
    const QSize partSize = LoEvent::decode<LoEvent::PayloadPageSize>(
                                   client.message(LoEvent::PageSize, part))
                                   .size;
    QVERIFY(!partSize.isEmpty());

    // A sheet is as large as the kit allows; its used corner is where the cells are.
    const QRect area = type == LOK_DOCTYPE_SPREADSHEET ? QRect(0, 0, 7680, 3840)
                                                       : QRect(QPoint(0, 0), partSize);
    const QSize canvas(512, 512 * area.height() / area.width());
    const LoEvent::PayloadNewTile tile = renderTile(client, part, area, canvas);
    QCOMPARE(tile.pageIndex, part);
    const QImage image = client.attachTile(tile);
    QCOMPARE(image.size(), canvas);
    QVERIFY2(inkPixels(image) > 50, "the part was painted blank");

    // The tile names its part itself, so only the document's own current part shows whether
    // SetPart switched it: everything on it, as text.
    // The kit takes keys and commands in its own time: each step waits for the kit's report.
    client.clearLog();
    if (type == LOK_DOCTYPE_PRESENTATION) {
        // On a slide SelectAll takes the shapes, which give no text; inside the title it takes
        // the title's text. Tab selects the title, F2 edits it.
        for (int key : {1282, 769}) {
            client.postKeyEvent(LOK_KEYEVENT_KEYINPUT, 0, key);
            client.postKeyEvent(LOK_KEYEVENT_KEYUP, 0, key);
        }
        QVERIFY(waitForCallback(client, LOK_CALLBACK_CONTEXT_CHANGED, " DrawText"));
    }
    client.postUnoCommand(".uno:SelectAll");
    QVERIFY(waitForCallback(client, LOK_CALLBACK_UNO_COMMAND_RESULT, "\".uno:SelectAll\""));
    client.getTextSelection(QStringLiteral("text/plain;charset=utf-8"));
    QVERIFY(client.waitForMessages(LoEvent::CallbackTextSelection, 1, 30000));
    const QString selected = LoEvent::decode<QString>(
            client.message(LoEvent::CallbackTextSelection));
    QVERIFY2(selected.contains(partText) && !selected.contains(otherPartText),
             qPrintable(selected.left(200)));
}

void TestKelpieKitRender::noSegmentLeftAfterDisconnect()
{
    KelpieClient client;
    QVERIFY(load(client, QStringLiteral("text.odt")));
    const qint64 pid = client.process()->processId();
    const QRect page = LoEvent::decode<QList<QRect>>(client.message(LoEvent::PageRectangles))
                               .first();

    // Two tiles held without giving them back, and more still on their way when we leave.
    for (int i = 0; i < 2; ++i)
        QVERIFY(!renderTile(client, 0, QRect(0, i * 3840, 3840, 3840), QSize(256, 256))
                         .sharedMemKey.isEmpty());
    QCOMPARE(SysVSegments::createdBy(pid).size(), 2);
    for (int i = 2; i < 40; ++i)
        client.makeTile(0, QRect(0, i * 1920, page.width(), 1920), QSize(512, 64));
    QVERIFY(client.waitForMessages(LoEvent::NewTile, 3, 30000));

    client.close();
    QVERIFY(client.waitForFinished(10000));
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    bool listed = false;
    const QVector<SysVSegments::Segment> left = SysVSegments::createdBy(pid, &listed);
    QVERIFY2(listed, "cannot read /proc/sysvipc/shm");
    QVERIFY2(left.isEmpty(), qPrintable(left.value(0).line));
    QSharedMemory held(LoEvent::decode<LoEvent::PayloadNewTile>(client.message(LoEvent::NewTile, 0))
                               .sharedMemKey);
    QVERIFY(!held.attach(QSharedMemory::ReadOnly));
}

QTEST_GUILESS_MAIN(TestKelpieKitRender)
#include "tst_kelpie_kitrender.moc"
