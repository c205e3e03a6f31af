// Built once per application variant, since the documents folder follows the build.
#include "buildconfig.h"
#include "documentfamily.h"
#include "documentlistmodel.h"
#include "documentsfolder.h"
#include "filtermodel.h"
#include "folderdocumentsprovider.h"
#include "trackerdocumentprovider.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString pdf = QStringLiteral("application/pdf");

// Equal arguments give equal times, so tests can compare a row's read time exactly; a larger hour
// means a more recent read. The times lie on a whole second, so no fraction is lost on the way
// through the file system.
QDateTime readAt(int hour)
{
    return QDateTime(QDate(2023, 11, 14), QTime(hour, 0));
}

// The cast gives null for a model of another class, and the tests use the result without a check.
DocumentListModel *modelOf(const DocumentProvider &provider)
{
    return qobject_cast<DocumentListModel *>(provider.model());
}

// Takes the abstract model, so that it reads the provider's own model and the sorted view over it
// alike. The names come in row order, which makes a comparison with a list a check of the order
// too.
QStringList listedNames(const QAbstractItemModel &model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.index(row, 0).data(DocumentListModel::FileNameRole).toString();
    return names;
}

// Finds the first row of that name. Without one the index is invalid, and its data() yields empty
// values instead of crashing. The index is not persistent: look it up again once rows have been
// inserted or removed.
QModelIndex rowNamed(const DocumentListModel *model, const QString &name)
{
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (index.data(DocumentListModel::FileNameRole).toString() == name)
            return index;
    }
    return QModelIndex();
}

} // namespace

// Each test builds an office provider and a folder provider over it, lets both scan the one
// documents folder, and looks at the folder provider's model. Nothing but the path of that folder
// is kept between tests; its content is made anew for each row.
class FolderDocumentsProviderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void everyFormatIsListed_data();
    void everyFormatIsListed();
    void pdfRowsSortAndRefreshLikeTheOthers();
    void deleteRemovesFileAndRow_data();
    void deleteRemovesFileAndRow();
    void readyOnlyWithItsSource();

private:
    // Joined the way the model's path role reports it, since everyFormatIsListed() compares the
    // two as text.
    QString documentPath(const QString &name) const
    {
        return m_documents + QLatin1Char('/') + name;
    }
    QString writeFile(const QString &name, const QByteArray &content, const QDateTime &read);
    static void setRead(const QString &path, const QDateTime &read);

    // Removed with everything in it when the test object goes; the documents folder lies inside.
    QTemporaryDir m_root;
    QString m_documents;
};

// Must come before the first provider, because the environment or the working folder set here
// decides which folder the providers scan. When one of these checks fails, Qt Test runs none of
// the tests.
void FolderDocumentsProviderTest::initTestCase()
{
    QVERIFY(m_root.isValid());
    m_documents = placeDocumentsFolderIn(m_root.path());
    QVERIFY(!m_documents.isEmpty());
}

// Runs before every data row. The first time the folder does not exist yet, which
// removeRecursively() counts as success.
void FolderDocumentsProviderTest::init()
{
    QVERIFY(QDir(m_documents).removeRecursively());
    QVERIFY(QDir().mkpath(m_documents));
}

// Opens for reading and writing because setFileTime() needs an open file, while WriteOnly would
// empty it. A wrong path would create a new file here, so pass only files that exist. Failure
// aborts the program: a QVERIFY would merely leave this helper and let the test go on with a wrong
// time.
void FolderDocumentsProviderTest::setRead(const QString &path, const QDateTime &read)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(read, QFileDevice::FileAccessTime))
        qFatal("cannot set the access time of %s", qPrintable(path));
}

// Writes the file, then sets its read time through a second opening, once close() has flushed the
// content. No parent folder is made, so a name such as "inner/deep.pdf" needs its folder first.
QString FolderDocumentsProviderTest::writeFile(const QString &name, const QByteArray &content,
                                               const QDateTime &read)
{
    const QString path = documentPath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    file.close();
    setRead(path, read);
    return path;
}

// One row per format: file name, expected MIME type, document class and icon family. The names
// must match files in the formats folder, from which the test copies.
void FolderDocumentsProviderTest::everyFormatIsListed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<int>("documentClass");
    QTest::addColumn<QString>("family");

    // The column is declared as int and Qt Test checks the type of each streamed value, so the
    // enum values are turned into int first. The rows that name an enum value directly cast it for
    // the same reason.
    const int text = DocumentListModel::TextDocument;
    const int sheet = DocumentListModel::SpreadSheetDocument;
    const int slides = DocumentListModel::PresentationDocument;
    // Types the class table does not name keep the unknown class; their MIME type tells the
    // family, and with it the icon.
    const int unknown = DocumentListModel::UnknownDocument;
    // The rows add the rest of the type: odf + "text" gives
    // "application/vnd.oasis.opendocument.text".
    const QString odf = QStringLiteral("application/vnd.oasis.opendocument.");
    const QString ooxml = QStringLiteral("application/vnd.openxmlformats-officedocument.");

    QTest::newRow("odt") << "text.odt" << odf + "text" << text << "text";
    // A template here is of unknown class while the one for "dotx" is a text document; the family
    // is "text" for both.
    QTest::newRow("ott") << "text.ott" << odf + "text-template" << unknown << "text";
    QTest::newRow("odm") << "text.odm" << odf + "text-master" << unknown << "text";
    QTest::newRow("otm") << "text.otm" << odf + "text-master-template" << unknown << "text";
    QTest::newRow("fodt") << "text.fodt" << odf + "text-flat-xml" << unknown << "text";
    QTest::newRow("doc") << "text.doc"
                         << "application/msword" << text << "text";
    // Also a graph's name: the office's compound file tells the template.
    QTest::newRow("dot") << "text.dot"
                         << "application/msword-template" << unknown << "text";
    QTest::newRow("docx") << "text.docx" << ooxml + "wordprocessingml.document" << text << "text";
    QTest::newRow("dotx") << "text.dotx" << ooxml + "wordprocessingml.template" << text << "text";
    QTest::newRow("docm") << "text.docm"
                          << "application/vnd.ms-word.document.macroEnabled.12" << text << "text";
    QTest::newRow("dotm") << "text.dotm"
                          << "application/vnd.ms-word.template.macroEnabled.12" << text << "text";
    QTest::newRow("rtf") << "text.rtf"
                         << "application/rtf" << text << "text";
    QTest::newRow("txt") << "text.txt"
                         << "text/plain" << int(DocumentListModel::PlainTextDocument)
                         << "plaintext";
    QTest::newRow("ods") << "sheets.ods" << odf + "spreadsheet" << sheet << "spreadsheet";
    QTest::newRow("ots") << "sheets.ots" << odf + "spreadsheet-template" << unknown
                         << "spreadsheet";
    QTest::newRow("fods") << "sheets.fods" << odf + "spreadsheet-flat-xml" << unknown
                          << "spreadsheet";
    QTest::newRow("xls") << "sheets.xls"
                         << "application/vnd.ms-excel" << sheet << "spreadsheet";
    // Shares its MIME type with "xls", so only the suffix reported as type tells the two rows
    // apart.
    QTest::newRow("xlt") << "sheets.xlt"
                         << "application/vnd.ms-excel" << sheet << "spreadsheet";
    QTest::newRow("xlsx") << "sheets.xlsx" << ooxml + "spreadsheetml.sheet" << sheet
                          << "spreadsheet";
    QTest::newRow("xltx") << "sheets.xltx" << ooxml + "spreadsheetml.template" << sheet
                          << "spreadsheet";
    QTest::newRow("xlsm") << "sheets.xlsm"
                          << "application/vnd.ms-excel.sheet.macroEnabled.12" << sheet
                          << "spreadsheet";
    QTest::newRow("xltm") << "sheets.xltm"
                          << "application/vnd.ms-excel.template.macroEnabled.12" << sheet
                          << "spreadsheet";
    QTest::newRow("csv") << "sheets.csv"
                         << "text/csv" << sheet << "spreadsheet";
    QTest::newRow("odp") << "slides.odp" << odf + "presentation" << slides << "presentation";
    QTest::newRow("otp") << "slides.otp" << odf + "presentation-template" << unknown
                         << "presentation";
    QTest::newRow("fodp") << "slides.fodp" << odf + "presentation-flat-xml" << unknown
                          << "presentation";
    QTest::newRow("ppt") << "slides.ppt"
                         << "application/vnd.ms-powerpoint" << slides << "presentation";
    // Also a translation template's name: the compound file tells the slides.
    QTest::newRow("pot") << "slides.pot"
                         << "application/vnd.ms-powerpoint" << slides << "presentation";
    QTest::newRow("pps") << "slides.pps"
                         << "application/vnd.ms-powerpoint" << slides << "presentation";
    QTest::newRow("pptx") << "slides.pptx" << ooxml + "presentationml.presentation" << slides
                          << "presentation";
    QTest::newRow("potx") << "slides.potx" << ooxml + "presentationml.template" << slides
                          << "presentation";
    QTest::newRow("ppsx") << "slides.ppsx" << ooxml + "presentationml.slideshow" << slides
                          << "presentation";
    QTest::newRow("pptm") << "slides.pptm"
                          << "application/vnd.ms-powerpoint.presentation.macroEnabled.12" << slides
                          << "presentation";
    QTest::newRow("potm") << "slides.potm"
                          << "application/vnd.ms-powerpoint.template.macroEnabled.12" << slides
                          << "presentation";
    QTest::newRow("ppsm") << "slides.ppsm"
                          << "application/vnd.ms-powerpoint.slideshow.macroEnabled.12" << slides
                          << "presentation";
    QTest::newRow("odg") << "drawing.odg" << odf + "graphics" << unknown << "drawing";
    QTest::newRow("otg") << "drawing.otg" << odf + "graphics-template" << unknown << "drawing";
    QTest::newRow("fodg") << "drawing.fodg" << odf + "graphics-flat-xml" << unknown << "drawing";
    // The one row the office provider must not list; the test recognises it by this MIME type.
    QTest::newRow("pdf") << "text.pdf" << pdf << int(DocumentListModel::PDFDocument) << "pdf";
}

// The office's own files of every format, all in one folder: each is listed once, with its
// suffix as type, its MIME type, its class and the family of its icon; the office documents'
// provider alone lists all but the PDF.
void FolderDocumentsProviderTest::everyFormatIsListed()
{
    QFETCH(QString, name);
    QFETCH(QString, mimeType);
    QFETCH(int, documentClass);
    QFETCH(QString, family);

    const QDir formats(QStringLiteral(FORMATS_DIR));
    // The number of files is the expected row count at the end, so whatever is added to this
    // folder must be a format the providers list. The copies succeed because init() has emptied
    // the target; QFile::copy() never overwrites.
    const QStringList files = formats.entryList(QDir::Files);
    for (const QString &file : files)
        QVERIFY(QFile::copy(formats.filePath(file), documentPath(file)));

    TrackerDocumentProvider office;
    FolderDocumentsProvider all;
    // The source is set and completes first, so its rows are there when the folder provider
    // completes. It is also declared first and thus destroyed last, and outlives the provider that
    // refers to it.
    all.setSource(&office);
    office.componentComplete();
    all.componentComplete();

    const QModelIndex row = rowNamed(modelOf(all), name);
    QVERIFY2(row.isValid(), qPrintable(name + " is not listed"));
    QCOMPARE(row.data(DocumentListModel::FilePathRole).toString(), documentPath(name));
    QCOMPARE(row.data(DocumentListModel::FileTypeRole).toString(), QFileInfo(name).suffix());
    QCOMPARE(row.data(DocumentListModel::FileMimeTypeRole).toString(), mimeType);
    QCOMPARE(row.data(DocumentListModel::FileDocumentClass).toInt(), documentClass);
    // Class and MIME type together give the family: "ott" has the unknown class, and its MIME type
    // still leads to "text".
    QCOMPARE(DocumentFamily::of(documentClass, mimeType), family);
    QCOMPARE(row.data(DocumentListModel::FileSizeRole).toLongLong(),
             QFileInfo(documentPath(name)).size());

    // Both sides are booleans: an office format must be found in the source, and the PDF must be
    // absent from it.
    QCOMPARE(rowNamed(modelOf(office), name).isValid(), mimeType != pdf);
    // Equal counts show that no file is listed twice, once from the source and once by the folder
    // provider, and that none is left out.
    QCOMPARE(all.count(), files.size());
}

// PDF rows follow the folder as the other rows do: found or dropped on every scan of the
// source, with their read time, and in their place in the sorted view.
void FolderDocumentsProviderTest::pdfRowsSortAndRefreshLikeTheOthers()
{
    // The read times run 10, 9, 8 for the three files to be listed, which is their order when
    // sorted by date, latest first.
    writeFile(QStringLiteral("notes.odt"), "odt", readAt(10));
    const QString scan = writeFile(QStringLiteral("scan.pdf"), "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n",
                                   readAt(9));
    // Told apart by its content, read without moving its read time.
    const QString bare = writeFile(QStringLiteral("invoice"), "%PDF-1.7\n1 0 obj\n", readAt(8));
    // This file and the nested one carry the latest read time, so if either were listed it would
    // stand at the top of the sorted view.
    writeFile(QStringLiteral(".hidden.pdf"), "%PDF-1.4\n", readAt(11));
    QVERIFY(QDir().mkpath(documentPath(QStringLiteral("inner"))));
    writeFile(QStringLiteral("inner/deep.pdf"), "%PDF-1.4\n", readAt(11));

    TrackerDocumentProvider office;
    FolderDocumentsProvider all;
    // Attached while the model is still empty, so it checks every insertion, change and removal of
    // the scans below and fails the test on an inconsistent signal.
    QAbstractItemModelTester tester(modelOf(all));
    all.setSource(&office);
    office.componentComplete();
    all.componentComplete();

    FilterModel sorted;
    sorted.setSourceModel(modelOf(all));
    // Sorted by date without any parameter set: 10, 9, 8 o'clock.
    QCOMPARE(listedNames(sorted), QStringList({"notes.odt", "scan.pdf", "invoice"}));
    const QModelIndex bareRow = rowNamed(modelOf(all), QStringLiteral("invoice"));
    // A name without a suffix gives an empty type, while the MIME type comes from the content.
    QCOMPARE(bareRow.data(DocumentListModel::FileTypeRole).toString(), QString());
    QCOMPARE(bareRow.data(DocumentListModel::FileMimeTypeRole).toString(), pdf);
    // The row and the disk must both still say eight o'clock, although the scan had to read this
    // file to know its type.
    QCOMPARE(bareRow.data(DocumentListModel::FileReadRole).toDateTime(), readAt(8));
    QCOMPARE(QFileInfo(bare).lastRead(), readAt(8));
    QCOMPARE(listedNames(*modelOf(office)), QStringList({"notes.odt"}));

    sorted.setSortParameter(FilterModel::Type);
    // By type the empty one comes first, then "odt", then "pdf".
    QCOMPARE(listedNames(sorted), QStringList({"invoice", "notes.odt", "scan.pdf"}));
    sorted.setSortParameter(FilterModel::Date);

    // Read again, then a scan through the page's refresh: the row moves to the top.
    setRead(scan, readAt(12));
    // Made after the first scan, so it counts the refresh alone. One signal is expected although
    // the count stays at three.
    QSignalSpy countChanged(&all, &DocumentProvider::countChanged);
    all.startSearch();
    QCOMPARE(countChanged.count(), 1);
    // At twelve o'clock the scan now beats ten and eight.
    QCOMPARE(listedNames(sorted), QStringList({"scan.pdf", "notes.odt", "invoice"}));

    // Gone and new files, seen on a scan of the source alone.
    QVERIFY(QFile::remove(scan));
    // Seven o'clock puts the new file behind the two that stay.
    writeFile(QStringLiteral("later.pdf"), "%PDF-1.5\n", readAt(7));
    // Listens to the folder provider's model while only the source is told to scan, which shows
    // that the PDFs are looked for again too.
    QSignalSpy deleted(modelOf(all), &DocumentListModel::fileDeleted);
    office.startSearch();
    QCOMPARE(listedNames(sorted), QStringList({"notes.odt", "invoice", "later.pdf"}));
    QCOMPARE(deleted.count(), 1);
    // The signal's first argument is the path of the vanished file.
    QCOMPARE(deleted.first().first().toString(), scan);
}

void FolderDocumentsProviderTest::deleteRemovesFileAndRow_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("inSource");

    QTest::newRow("pdf") << "scan.pdf" << false;
    QTest::newRow("office document") << "notes.odt" << true;
}

// Deletes through the folder provider, whether the row came from its source or is a PDF of its
// own.
void FolderDocumentsProviderTest::deleteRemovesFileAndRow()
{
    QFETCH(QString, name);
    QFETCH(bool, inSource);

    // One office document and two PDFs: three rows in the folder provider, one in the source.
    // keep.pdf must survive both data rows.
    writeFile(QStringLiteral("notes.odt"), "odt", readAt(10));
    writeFile(QStringLiteral("scan.pdf"), "%PDF-1.4\n", readAt(9));
    writeFile(QStringLiteral("keep.pdf"), "%PDF-1.4\n", readAt(8));
    TrackerDocumentProvider office;
    FolderDocumentsProvider all;
    all.setSource(&office);
    office.componentComplete();
    all.componentComplete();
    QCOMPARE(all.count(), 3);

    const QString doomed = documentPath(name);
    QSignalSpy rowCountChanged(modelOf(all), &DocumentListModel::rowCountChanged);
    // Called by name through the meta-object, as QML calls it, so the test also fails when the
    // method is no longer invokable.
    QVERIFY(QMetaObject::invokeMethod(&all, "deleteFile",
                                      Q_ARG(QUrl, QUrl::fromLocalFile(doomed))));

    QVERIFY(!QFile::exists(doomed));
    QCOMPARE(all.count(), 2);
    QVERIFY(!listedNames(*modelOf(all)).contains(name));
    // Exactly one signal, also when the row has to go from the source's model as well.
    QCOMPARE(rowCountChanged.count(), 1);
    // The source's row went with the file; the source never held the PDF's.
    QCOMPARE(office.count(), inSource ? 0 : 1);

    // A file that is not there (any more) changes nothing.
    all.deleteFile(QUrl::fromLocalFile(doomed));
    QCOMPARE(all.count(), 2);
}

// A source that scans only after the provider completes (declared after it in QML) is
// waited for: the page is not told the folder is ready, nor empty, before its rows are in.
void FolderDocumentsProviderTest::readyOnlyWithItsSource()
{
    writeFile(QStringLiteral("notes.odt"), "odt", readAt(10));
    writeFile(QStringLiteral("scan.pdf"), "%PDF-1.4\n", readAt(9));

    TrackerDocumentProvider office;
    FolderDocumentsProvider all;
    // Made before either provider completes, so a ready signal sent too early would be counted.
    QSignalSpy ready(&all, &DocumentProvider::readyChanged);
    all.setSource(&office);
    // Completes before its source has scanned, so it has to hold back its ready signal.
    all.componentComplete();
    QVERIFY(!all.isReady());

    office.componentComplete();
    QVERIFY(all.isReady());
    // A single signal, sent once the source is in; by then the count covers both files.
    QCOMPARE(ready.count(), 1);
    QCOMPARE(all.count(), 2);

    // Without a source it lists the PDFs alone.
    FolderDocumentsProvider pdfs;
    // With no source there is nothing to wait for, so completing is enough. notes.odt is still in
    // the folder and must not show up.
    pdfs.componentComplete();
    QVERIFY(pdfs.isReady());
    QCOMPARE(listedNames(*modelOf(pdfs)), QStringList({"scan.pdf"}));
}

QTEST_GUILESS_MAIN(FolderDocumentsProviderTest)
#include "tst_folderdocumentsprovider.moc"
