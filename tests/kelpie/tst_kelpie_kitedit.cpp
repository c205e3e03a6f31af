// Editing through the worker's messages on the real office kit: keys typed into a text, into a
// sheet's cell and into a slide's title reach the document, and so does pasted plain text; the
// document saved with SaveAs and read back through the converter holds the typed text beside
// its own.

#include "convertertestmain.h"
#include "kelpieclient.h"

#include <LibreOfficeKit/LibreOfficeKitEnums.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString Worker = QStringLiteral(KELPIE_PROGRAM);
const QString Fixtures = QStringLiteral(FIXTURES_DIR);
const QString PlainText = QStringLiteral("text/plain;charset=utf-8");

constexpr int LoadTimeout = 90000;

// The kit's key codes.
constexpr int KeyReturn = 0x500;
constexpr int KeyEnd = 0x405;

// Typed into every kind of document: a word the fixtures do not hold, with a letter beyond ASCII.
const QString Typed = QStringLiteral("Müsli");

// How a row reaches the place it types at.
enum class Place {
    DocumentStart, // a text's cursor after the load
    SheetCell, // a tap on cell C3 of the first sheet
    SlideTitle, // a double tap on the first slide's title, then to its end
};

// The cell cursor of LOK_CALLBACK_CELL_CURSOR, "x, y, width, height, column, row" in twips.
struct CellCursor
{
    int column = -1;
    int row = -1;
};

CellCursor lastCellCursor(const KelpieClient &client)
{
    CellCursor cursor;
    for (const LoEvent::Message &message : client.messages(LoEvent::CallbakEvent)) {
        const auto event = LoEvent::decode<LoEvent::PayloadCallbackEvent>(message);
        if (event.type != LOK_CALLBACK_CELL_CURSOR)
            continue;
        const QList<QByteArray> fields = event.payload.split(',');
        if (fields.size() == 6)
            cursor = CellCursor {fields.at(4).trimmed().toInt(), fields.at(5).trimmed().toInt()};
    }
    return cursor;
}

void tap(KelpieClient &client, int part, const QPoint &twips, int count)
{
    LoEvent::PayloadMouseEvent event;
    event.x = twips.x();
    event.y = twips.y();
    event.buttons = 1; // the left button
    event.pageIndex = part;
    // A double tap is a first click, then the second with its count.
    for (int click = 1; click <= count; ++click) {
        event.count = click;
        event.type = LOK_MOUSEEVENT_MOUSEBUTTONDOWN;
        client.postMouseEvent(event);
        event.type = LOK_MOUSEEVENT_MOUSEBUTTONUP;
        client.postMouseEvent(event);
    }
}

void pressKey(KelpieClient &client, int charCode, int keyCode)
{
    client.postKeyEvent(LOK_KEYEVENT_KEYINPUT, charCode, keyCode);
    client.postKeyEvent(LOK_KEYEVENT_KEYUP, charCode, keyCode);
}

void type(KelpieClient &client, const QString &text)
{
    for (const QChar character : text)
        pressKey(client, character.unicode(), 0);
}

} // namespace

Q_DECLARE_METATYPE(Place)

class TestKelpieKitEdit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void typeAndSave_data();
    void typeAndSave();
    void paste_data();
    void paste();

private:
    /// The text of \a document as the office exports it to PDF, read by pdftotext.
    QString documentText(const QString &document);
    /// The whole text of the worker's text document, through a select all.
    QString wholeText(KelpieClient &client);

    QTemporaryDir m_documents;
    std::unique_ptr<Converter> m_converter;
};

void TestKelpieKitEdit::initTestCase()
{
    QVERIFY(m_documents.isValid());
    m_converter.reset(new Converter(QStringLiteral("/usr/lib/libreoffice/program")));
}

QString TestKelpieKitEdit::documentText(const QString &document)
{
    const QString pdf = document + QStringLiteral(".pdf");
    // The state of the previous conversion stays until this one moves it.
    QSignalSpy changes(m_converter.get(), &Converter::stateChanged);
    m_converter->convert(document, pdf);
    const bool ended = QTest::qWaitFor(
            [&] {
                return !changes.isEmpty()
                        && (m_converter->state() == Converter::Saved
                            || m_converter->state() == Converter::Failed);
            },
            120000);
    if (!ended || m_converter->state() != Converter::Saved) {
        qWarning() << "the converter did not export" << document << m_converter->state();
        return QString();
    }
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    if (!pdftotext.waitForFinished(60000) || pdftotext.exitCode() != 0) {
        qWarning() << "pdftotext failed on" << pdf << pdftotext.errorString()
                   << pdftotext.readAllStandardError();
        return QString();
    }
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

QString TestKelpieKitEdit::wholeText(KelpieClient &client)
{
    client.postUnoCommand(".uno:SelectAll");
    const int before = client.count(LoEvent::CallbackTextSelection);
    client.getTextSelection(PlainText);
    if (!client.waitForMessages(LoEvent::CallbackTextSelection, before + 1))
        return QString();
    return LoEvent::decode<QString>(client.message(LoEvent::CallbackTextSelection, before));
}

void TestKelpieKitEdit::typeAndSave_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<Place>("place");
    // Text of the fixture that must still be there, typed beside it or elsewhere.
    QTest::addColumn<QStringList>("kept");

    QTest::newRow("text") << "text.odt" << Place::DocumentStart
                          << QStringList {Typed + QStringLiteral("Kelpie fixture page 1"),
                                          QStringLiteral("Kelpie fixture page 3")};
    QTest::newRow("sheet") << "sheets.ods" << Place::SheetCell
                           << QStringList {QStringLiteral("Alpha"), QStringLiteral("Gamma"),
                                           QStringLiteral("Kelpie fixture")};
    QTest::newRow("slide") << "slides.odp" << Place::SlideTitle
                           << QStringList {QStringLiteral("Kelpie fixture slide 1 ") + Typed,
                                           QStringLiteral("Kelpie fixture slide 2")};
}

void TestKelpieKitEdit::typeAndSave()
{
    QFETCH(QString, fixture);
    QFETCH(Place, place);
    QFETCH(QStringList, kept);

    KelpieClient client;
    client.setForwardStandardError(false);
    QVERIFY(client.startOnCopy(Worker, Fixtures + QLatin1Char('/') + fixture, m_documents.path(),
                               LoadTimeout));

    switch (place) {
    case Place::DocumentStart:
        type(client, Typed);
        break;
    case Place::SheetCell: {
        // The fixture's cells are 1275 twips wide and 255 high.
        tap(client, 0, QPoint(2 * 1275 + 600, 2 * 255 + 120), 1);
        QTRY_COMPARE_WITH_TIMEOUT(lastCellCursor(client).row, 2, 10000);
        QCOMPARE(lastCellCursor(client).column, 2);
        type(client, Typed);
        pressKey(client, 0, KeyReturn);
        // Enter commits the cell and moves down to C4.
        QTRY_COMPARE_WITH_TIMEOUT(lastCellCursor(client).row, 3, 10000);
        QCOMPARE(lastCellCursor(client).column, 2);
        break;
    }
    case Place::SlideTitle: {
        const auto slide = LoEvent::decode<LoEvent::PayloadPageSize>(
                client.message(LoEvent::PageSize));
        // The title sits across the top eighth of the slide; a double tap edits it, selecting
        // the word under the tap, and End leaves the word in place.
        tap(client, 0, QPoint(slide.size.width() / 2, slide.size.height() / 8), 2);
        pressKey(client, 0, KeyEnd);
        type(client, QLatin1Char(' ') + Typed);
        break;
    }
    }

    QVERIFY(client.waitUntilQuiet());
    const QString saved = m_documents.filePath(QStringLiteral("saved-") + fixture);
    QFile::remove(saved);
    client.saveAs(saved);
    QVERIFY(client.waitForMessages(LoEvent::SaveAsStatus, 1, 60000));
    QVERIFY(LoEvent::decode<LoEvent::PayloadSaveAsStatus>(client.message(LoEvent::SaveAsStatus))
                    .status);
    client.close();

    const QString text = documentText(saved);
    QVERIFY2(text.contains(Typed), qPrintable(text));
    for (const QString &part : kept)
        QVERIFY2(text.contains(part), qPrintable(part + QStringLiteral(" not in: ") + text));
}

void TestKelpieKitEdit::paste_data()
{
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("debugLine");

    const QString original = QStringLiteral("Kelpie fixture page 1\nKelpie fixture page 2\n"
                                            "Kelpie fixture page 3");
    QTest::newRow("plain text") << PlainText << QByteArray("Pasted \xc3\xbc ")
                                << QStringLiteral("Pasted ü ") + original << QString();
    // Rich text could bring in what it names by URL: it never reaches the kit.
    QTest::newRow("HTML refused") << QStringLiteral("text/html") << QByteArray("<p>Pasted</p>")
                                  << original << QStringLiteral("Refused Paste of \"text/html\"");
}

void TestKelpieKitEdit::paste()
{
    QFETCH(QString, mimeType);
    QFETCH(QByteArray, data);
    QFETCH(QString, text);
    QFETCH(QString, debugLine);

    KelpieClient client;
    client.setForwardStandardError(false);
    QVERIFY(client.startOnCopy(Worker, Fixtures + QStringLiteral("/text.odt"), m_documents.path(),
                               LoadTimeout));
    client.paste(mimeType, data);
    QVERIFY(client.waitUntilQuiet());
    QCOMPARE(wholeText(client), text);
    if (!debugLine.isEmpty()) {
        QStringList lines;
        for (const LoEvent::Message &message : client.messages(LoEvent::Debug))
            lines << LoEvent::decode<QString>(message);
        QVERIFY2(lines.contains(debugLine), qPrintable(lines.join(QLatin1Char('\n'))));
    }
}

CONVERTER_TEST_MAIN(TestKelpieKitEdit)
#include "tst_kelpie_kitedit.moc"
