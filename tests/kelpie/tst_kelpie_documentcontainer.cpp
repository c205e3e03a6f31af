// Which first bytes contradict a document's name: zip packages and compound files under their
// own names and under the names of the other, and the names whose content only the office
// judges.

#include "documentcontainer.h"

#include <QTest>

namespace {

// QByteArrayLiteral takes the size from the literal, so the zero bytes stay in. Built from a plain
// C string, this head would end after five bytes, and noise would lose its tail too.
const QByteArray zip = QByteArrayLiteral("PK\x03\x04\x14\x00\x00\x00");
const QByteArray emptyZip = QByteArrayLiteral("PK\x05\x06\x00\x00\x00\x00");
const QByteArray compound = QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
const QByteArray richText = QByteArrayLiteral("{\\rtf1\\an");
const QByteArray text = QByteArrayLiteral("Kelpie f");
const QByteArray noise = QByteArrayLiteral("\x8f\x13\xe2\x07\x51\xc9\x00\x3a");

} // namespace

// Both functions under test are handed names and bytes directly, so no row needs a file on disk.
// Each test pairs a table with a single comparison.
class TestKelpieDocumentContainer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void contradictsName_data();
    void contradictsName();
    void cutShort_data();
    void cutShort();
};

void TestKelpieDocumentContainer::contradictsName_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("contradicted");

    // The capital A.ODT belongs to the list because the suffix has to be recognised in either
    // case. The names in this group accept a zip and nothing else, be it a whole package or an
    // empty one.
    for (const char *name : {"a.odt", "a.ods", "a.odp", "a.odg", "a.ott", "a.otp", "A.ODT"}) {
        QTest::addRow("%s, zip", name) << name << zip << false;
        QTest::addRow("%s, empty zip", name) << name << emptyZip << false;
        QTest::addRow("%s, noise", name) << name << noise << true;
        QTest::addRow("%s, text", name) << name << text << true;
        // An encrypted package of the office's own is still a zip.
        QTest::addRow("%s, compound file", name) << name << compound << true;
    }
    for (const char *name : {"a.docx", "a.xlsx", "a.pptx", "a.docm", "a.xltx", "a.potx"}) {
        QTest::addRow("%s, zip", name) << name << zip << false;
        // An encrypted one.
        QTest::addRow("%s, compound file", name) << name << compound << false;
        QTest::addRow("%s, noise", name) << name << noise << true;
        QTest::addRow("%s, text", name) << name << text << true;
        // Rich text gets no exception here; only a.doc below is allowed to hold it.
        QTest::addRow("%s, rich text", name) << name << richText << true;
    }
    for (const char *name : {"a.doc", "a.xls", "a.ppt", "a.dot", "a.xlt", "a.pot"}) {
        QTest::addRow("%s, compound file", name) << name << compound << false;
        // A zip is accepted under the older names too, so a package saved under the wrong suffix
        // still gets to the office. Noise and plain text are not.
        QTest::addRow("%s, zip", name) << name << zip << false;
        QTest::addRow("%s, noise", name) << name << noise << true;
        QTest::addRow("%s, text", name) << name << text << true;
    }
    QTest::newRow("a.doc, rich text") << "a.doc" << richText << false;
    // The exception for rich text holds for a.doc and not for the whole group: the same bytes
    // under a.xls contradict the name.
    QTest::newRow("a.xls, rich text") << "a.xls" << richText << true;

    // Cut off inside the signature, and the signature moved by a byte.
    QTest::newRow("a.docx, three bytes of a zip") << "a.docx" << zip.left(3) << true;
    // Four of the eight bytes match the beginning of a compound file, but a partial match does not
    // count as one.
    QTest::newRow("a.doc, half a compound file") << "a.doc" << compound.left(4) << true;
    // The head keeps its length of eight, a blank and seven bytes of the zip, so only the position
    // of the signature differs: it must be at the very start.
    QTest::newRow("a.odt, zip a byte late") << "a.odt" << QByteArray(" " + zip.left(7)) << true;

    // Nothing to contradict: the office opens an empty file as a new document, and plain-text
    // formats and unknown names are the office's to judge.
    QTest::newRow("a.docx, empty") << "a.docx" << QByteArray() << false;
    QTest::newRow("a.doc, empty") << "a.doc" << QByteArray() << false;
    // The last three names have no suffix to go by: "odt" is a bare name without a dot, "a." has
    // nothing after its dot and "a" has none.
    for (const char *name : {"a.txt", "a.csv", "a.rtf", "a.html", "a.fodt", "a.fods", "a.xml",
                             "a.pdf", "odt", "a.", "a"}) {
        QTest::addRow("%s, noise", name) << name << noise << false;
    }
    // Only the last part of the path counts. The folder ends in .odt, but the file is a .txt, so
    // nothing is contradicted; in the next row the dot in the folder x.y must not hide the .docx.
    QTest::newRow("folder named odt") << "documents.odt/a.txt" << noise << false;
    QTest::newRow("path of a zip name") << "/tmp/x.y/a.docx" << noise << true;
}

void TestKelpieDocumentContainer::contradictsName()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, head);
    QFETCH(bool, contradicted);

    QCOMPARE(DocumentContainer::contradictsName(fileName, head), contradicted);
}

void TestKelpieDocumentContainer::cutShort_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<bool>("cut");

    // Filler that contains no end record, so whether a row counts as cut depends on what is
    // appended to it.
    const QByteArray entries = QByteArray(300, 'x');
    const QByteArray end = QByteArrayLiteral("PK\x05\x06\x00\x00\x00\x00\x02\x00\x02\x00");
    QTest::newRow("a.odt, whole") << "a.odt" << zip << QByteArray(entries + end) << false;
    // Seven bytes follow the end record, so it has to be searched for within the tail and not
    // expected at a fixed distance from its end.
    QTest::newRow("a.odt, with a comment after the end")
            << "a.odt" << zip << QByteArray(entries + end + "comment") << false;
    QTest::newRow("a.odt, without its end") << "a.odt" << zip << entries << true;
    QTest::newRow("a.docx, without its end") << "a.docx" << zip << entries << true;
    // The check follows the content as well as the name: a.doc may hold a zip, and then it needs
    // the end record like a.odt. With a compound file as its head, a.docx below is not asked for
    // one.
    QTest::newRow("a.doc, zip without its end") << "a.doc" << zip << entries << true;
    // Three bytes of the record are left, which is less than its four-byte signature, so it counts
    // as missing.
    QTest::newRow("a.odt, cut inside the end")
            << "a.odt" << zip << QByteArray(entries + end.left(3)) << true;
    // Nothing but an end record: no entry to cut off.
    QTest::newRow("a.odt, empty zip") << "a.odt" << emptyZip << emptyZip << false;
    QTest::newRow("a.docx, compound file") << "a.docx" << compound << entries << false;
    // The suffix is none of those whose content is judged, so even a zip without its end is left
    // to the office.
    QTest::newRow("a.txt, zip without its end") << "a.txt" << zip << entries << false;
}

void TestKelpieDocumentContainer::cutShort()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, tail);
    QFETCH(bool, cut);

    QCOMPARE(DocumentContainer::cutShort(fileName, head, tail), cut);
}

QTEST_GUILESS_MAIN(TestKelpieDocumentContainer)
#include "tst_kelpie_documentcontainer.moc"
