// Slides from the worker against the real office kit look as in their slide show: empty
// placeholders paint nothing, as in the kit's own PDF export of the slide, unless the editing
// marks are switched on; a find leaves no text box framed for editing.

#include "convertertestmain.h"
#include "kelpieclient.h"

#include <LibreOfficeKit/LibreOfficeKitEnums.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString Worker = QStringLiteral(KELPIE_PROGRAM);
const QString Fixtures = QStringLiteral(FIXTURES_DIR);
const QString Placeholders = QStringLiteral("placeholders.odp");

// Loading a document with the real kit takes a few seconds; the first start builds a profile.
constexpr int LoadTimeout = 90000;
constexpr int CanvasWidth = 640;

// Pixels that are not paper: text, and the light dashed and editing frames an editor draws.
int markedPixels(const QImage &image, const QRect &area)
{
    int marked = 0;
    const QImage rgb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qAlpha(line[x]) > 0 && qGray(line[x]) < 235)
                ++marked;
        }
    }
    return marked;
}

// Where the placeholders of a slide are: all of it but a rim, which holds the line the kit
// draws along the slide's edge, also in the slide show's look.
QRect placeholderArea(const QSize &canvas)
{
    const int rim = canvas.width() / 30;
    return QRect(QPoint(0, 0), canvas).adjusted(rim, rim, -rim, -rim);
}

} // namespace

class TestKelpieSlideShow : public QObject
{
    Q_OBJECT

private:
    bool load(KelpieClient &client, const QString &fixture);
    /// The whole of slide \a part, CanvasWidth pixels wide.
    QImage slide(KelpieClient &client, int part);
    /// Finds "fixture" and returns the part of the hit, -1 when there is none.
    int find(KelpieClient &client);

    QTemporaryDir m_documents;
    QImage m_pdfSlide;
    /// The slides' sizes the last load reported, kept past a clearLog().
    QList<QSize> m_slideSizes;

private Q_SLOTS:
    void initTestCase();
    void emptyPlaceholders_data();
    void emptyPlaceholders();
    void findLeavesNoEditingFrame();
};

bool TestKelpieSlideShow::load(KelpieClient &client, const QString &fixture)
{
    if (!client.startOnCopy(Worker, Fixtures + QLatin1Char('/') + fixture, m_documents.path(),
                            LoadTimeout))
        return false;
    m_slideSizes.clear();
    for (const LoEvent::Message &message : client.messages(LoEvent::PageSize))
        m_slideSizes.append(LoEvent::decode<LoEvent::PayloadPageSize>(message).size);
    return true;
}

QImage TestKelpieSlideShow::slide(KelpieClient &client, int part)
{
    const QSize size = m_slideSizes.value(part);
    if (size.isEmpty())
        return QImage();
    const QSize canvas(CanvasWidth, CanvasWidth * size.height() / size.width());
    const LoEvent::PayloadNewTile tile = client.renderTile(
            KelpieClient::renderRequest(part, QRect(QPoint(0, 0), size), canvas));
    return client.attachTile(tile);
}

int TestKelpieSlideShow::find(KelpieClient &client)
{
    client.clearLog();
    client.postUnoCommand(".uno:ExecuteSearch",
                          R"({"SearchItem.SearchString":{"type":"string","value":"fixture"},)"
                          R"("SearchItem.Backward":{"type":"boolean","value":"false"},)"
                          R"("SearchItem.Command":{"type":"long","value":"0"}})");
    int part = -1;
    client.waitFor(
            [&] {
                for (const LoEvent::Message &message : client.messages(LoEvent::CallbakEvent)) {
                    const auto event = LoEvent::decode<LoEvent::PayloadCallbackEvent>(message);
                    if (event.type != LOK_CALLBACK_SEARCH_RESULT_SELECTION)
                        continue;
                    const QJsonArray hits = QJsonDocument::fromJson(event.payload)
                                                    .object()
                                                    .value(QStringLiteral("searchResultSelection"))
                                                    .toArray();
                    // The kit writes the part as a text.
                    part = hits.isEmpty()
                            ? -1
                            : hits.first().toObject().value("part").toVariant().toInt();
                    return true;
                }
                return false;
            },
            30000);
    return part;
}

void TestKelpieSlideShow::initTestCase()
{
    QVERIFY(m_documents.isValid());
    // The slide as the kit's converter exports it, rasterised at the tiles' width.
    const QString source = m_documents.filePath(Placeholders);
    QVERIFY(QFile::copy(Fixtures + QLatin1Char('/') + Placeholders, source));
    const QString pdf = m_documents.filePath(QStringLiteral("placeholders.pdf"));
    Converter converter(QStringLiteral("/usr/lib/libreoffice/program"));
    converter.convert(source, pdf);
    QVERIFY(QTest::qWaitFor(
            [&] {
                return converter.state() == Converter::Saved
                        || converter.state() == Converter::Failed;
            },
            120000));
    QCOMPARE(converter.state(), Converter::Saved);
    QFile::remove(source);

    const QString raster = m_documents.filePath(QStringLiteral("placeholders"));
    QProcess pdftoppm;
    pdftoppm.start(QStringLiteral("pdftoppm"),
                   {QStringLiteral("-png"), QStringLiteral("-singlefile"),
                    QStringLiteral("-scale-to-x"), QString::number(CanvasWidth),
                    QStringLiteral("-scale-to-y"), QStringLiteral("-1"), pdf, raster});
    QVERIFY2(pdftoppm.waitForFinished(60000) && pdftoppm.exitCode() == 0,
             qPrintable(pdftoppm.errorString()
                        + QString::fromLocal8Bit(pdftoppm.readAllStandardError())));
    m_pdfSlide = QImage(raster + QStringLiteral(".png"));
    QVERIFY(!m_pdfSlide.isNull());
}

void TestKelpieSlideShow::emptyPlaceholders_data()
{
    QTest::addColumn<QByteArray>("editingMarks");
    QTest::addColumn<bool>("marksPainted");

    QTest::newRow("slide show's look") << QByteArray() << false;
    QTest::newRow("editing marks switched on") << QByteArray("1") << true;
}

void TestKelpieSlideShow::emptyPlaceholders()
{
    QFETCH(QByteArray, editingMarks);
    QFETCH(bool, marksPainted);

    // The exported slide shows nothing where its placeholders are.
    const QRect pdfArea = placeholderArea(m_pdfSlide.size());
    QCOMPARE(markedPixels(m_pdfSlide, pdfArea), 0);

    qputenv("KELPIE_EDITING_MARKS", editingMarks);
    KelpieClient client;
    const bool loaded = load(client, Placeholders);
    qunsetenv("KELPIE_EDITING_MARKS");
    QVERIFY(loaded);
    QCOMPARE(LoEvent::decode<int>(client.message(LoEvent::DocumentType)),
             int(LOK_DOCTYPE_PRESENTATION));
    const QImage tile = slide(client, 0);
    QVERIFY(!tile.isNull());
    // The same slide at the same width, give or take the rounding of its height.
    QVERIFY2(qAbs(tile.height() - m_pdfSlide.height()) <= 1,
             qPrintable(QStringLiteral("tile %1, PDF page %2 pixels high")
                                .arg(tile.height())
                                .arg(m_pdfSlide.height())));

    const int marked = markedPixels(tile, placeholderArea(tile.size()));
    if (marksPainted) {
        // Prompts and frames: what the slide show's look has to do without.
        QVERIFY2(marked > 1000, qPrintable(QString::number(marked)));
    } else {
        QCOMPARE(marked, 0);
    }
}

void TestKelpieSlideShow::findLeavesNoEditingFrame()
{
    KelpieClient client;
    QVERIFY(load(client, QStringLiteral("slides.odp")));
    // The load leaves the last slide current; the find starts from the first.
    client.setPart(0);
    const QImage first = slide(client, 0);
    const QImage second = slide(client, 1);
    QVERIFY(!first.isNull() && !second.isNull());
    const QRect area(QPoint(0, 0), first.size());

    // Each hit's slide with its title as before the find, and no frame around the title.
    QCOMPARE(find(client), 0);
    const QImage firstFound = slide(client, 0);
    QVERIFY(!firstFound.isNull());
    QCOMPARE(markedPixels(firstFound, area), markedPixels(first, area));
    // The next find goes on from the hit to the next slide's title.
    QCOMPARE(find(client), 1);
    const QImage secondFound = slide(client, 1);
    QVERIFY(!secondFound.isNull());
    QCOMPARE(markedPixels(secondFound, area), markedPixels(second, area));
}

CONVERTER_TEST_MAIN(TestKelpieSlideShow)
#include "tst_kelpie_slideshow.moc"
