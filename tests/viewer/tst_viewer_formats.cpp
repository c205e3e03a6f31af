#include "documentfamily.h"
#include "documentlistmodel.h"
#include "documentsfolder.h"
#include "folderdocumentsprovider.h"
#include "trackerdocumentprovider.h"
#include "viewerharness.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

using Viewer::DocumentView;

namespace {

struct Format
{
    const char *suffix;
    const char *family;
};

// Every format the list shows, by the family whose icon its row carries; the documents are
// the formats folder's, one per format, named after the test document they were saved from.
const Format formats[] = {
        {"odt", "text"},          {"ott", "text"},          {"odm", "text"},
        {"otm", "text"},          {"fodt", "text"},         {"doc", "text"},
        {"dot", "text"},          {"docx", "text"},         {"dotx", "text"},
        {"docm", "text"},         {"dotm", "text"},         {"rtf", "text"},
        {"txt", "plaintext"},     {"ods", "spreadsheet"},   {"ots", "spreadsheet"},
        {"fods", "spreadsheet"},  {"xls", "spreadsheet"},   {"xlt", "spreadsheet"},
        {"xlsx", "spreadsheet"},  {"xltx", "spreadsheet"},  {"xlsm", "spreadsheet"},
        {"xltm", "spreadsheet"},  {"csv", "spreadsheet"},   {"odp", "presentation"},
        {"otp", "presentation"},  {"fodp", "presentation"}, {"ppt", "presentation"},
        {"pot", "presentation"},  {"pps", "presentation"},  {"pptx", "presentation"},
        {"potx", "presentation"}, {"ppsx", "presentation"}, {"pptm", "presentation"},
        {"potm", "presentation"}, {"ppsm", "presentation"}, {"odg", "drawing"},
        {"otg", "drawing"},       {"fodg", "drawing"},      {"pdf", "pdf"},
};

QString baseNameOf(const QString &family)
{
    if (family == QLatin1String("spreadsheet"))
        return QStringLiteral("sheets");
    if (family == QLatin1String("presentation"))
        return QStringLiteral("slides");
    if (family == QLatin1String("drawing"))
        return QStringLiteral("drawing");
    return QStringLiteral("text");
}

// What the office calls the kind the family names; plain text opens as a text.
int documentTypeOf(const QString &family)
{
    if (family == QLatin1String("spreadsheet"))
        return DocumentView::Spreadsheet;
    if (family == QLatin1String("presentation"))
        return DocumentView::Presentation;
    if (family == QLatin1String("drawing"))
        return DocumentView::Drawing;
    return DocumentView::Text;
}

} // namespace

/*!
    A folder holding one document of every format the list shows, as the application lists
    and opens it: each row with its kind's icon, each document in a view of its own (a worker
    of its own for an office document, Poppler for the PDF) with its first page inked.
*/
class TestViewerFormats : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_documents = placeDocumentsFolderIn(m_root.path());
        QVERIFY(!m_documents.isEmpty());
        QVERIFY(QDir().mkpath(m_documents));
        const QDir source(QStringLiteral(FORMATS_DIR));
        for (const QString &name : source.entryList(QDir::Files))
            QVERIFY(QFile::copy(source.filePath(name), m_documents + QLatin1Char('/') + name));

        m_office.componentComplete();
        m_provider.setSource(&m_office);
        m_provider.componentComplete();
        QTRY_VERIFY_WITH_TIMEOUT(m_provider.isReady(), 10000);
        const auto *model = qobject_cast<const DocumentListModel *>(m_provider.model());
        QVERIFY(model);
        QStringList expected;
        for (const Format &format : formats)
            expected << baseNameOf(QLatin1String(format.family)) + QLatin1Char('.')
                            + QLatin1String(format.suffix);
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row);
            m_rows.insert(index.data(DocumentListModel::FileNameRole).toString(), index);
        }
        QStringList listed = m_rows.keys();
        listed.sort();
        expected.sort();
        QCOMPARE(listed, expected);
    }

    void listedWithItsIconAndOpenedInked_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("family");
        for (const Format &format : formats) {
            const QString family = QLatin1String(format.family);
            QTest::newRow(format.suffix)
                    << baseNameOf(family) + QLatin1Char('.') + QLatin1String(format.suffix)
                    << family;
        }
    }

    void listedWithItsIconAndOpenedInked()
    {
        QFETCH(QString, name);
        QFETCH(QString, family);

        const QModelIndex row = m_rows.value(name);
        QVERIFY(row.isValid());
        const QString shown = DocumentFamily::of(
                row.data(DocumentListModel::FileDocumentClass).toInt(),
                row.data(DocumentListModel::FileMimeTypeRole).toString());
        QCOMPARE(shown, family);
        // The picture the row falls back on when the icon theme has none.
        QVERIFY(QFile::exists(QStringLiteral(":/mirelle/icons/") + shown + QStringLiteral(".svg")));

        ViewerHarness harness;
        DocumentView *view = harness.view();
        const bool pdf = family == QLatin1String("pdf");
        harness.open(row.data(DocumentListModel::FilePathRole).toString(),
                     pdf ? QString() : QStringLiteral(KELPIE_PROGRAM));
        QTRY_VERIFY_WITH_TIMEOUT(view->status() != DocumentView::Loading, 60000);
        QVERIFY2(view->status() == DocumentView::Ready, qPrintable(view->errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(view->isComplete(), 30000);
        QCOMPARE(view->isPdf(), pdf);
        QCOMPARE(view->workerProcessId() > 0, !pdf);
        QCOMPARE(int(view->documentType()), documentTypeOf(family));
        QCOMPARE(view->currentPage(), 1);

        // The view opens at the top of the first page (the first sheet, slide or drawing's
        // page) on the window's white.
        const int ink = inkIn(harness.grab());
        QVERIFY2(ink > 50,
                 qPrintable(QStringLiteral("%1 pixels of ink on the first page").arg(ink)));
    }

private:
    QTemporaryDir m_root;
    QString m_documents;
    TrackerDocumentProvider m_office;
    FolderDocumentsProvider m_provider;
    QHash<QString, QPersistentModelIndex> m_rows;
};

int main(int argc, char **argv)
{
    enterVirtualDisplay(argc, argv);
    QGuiApplication app(argc, argv);
    TestViewerFormats test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_viewer_formats.moc"
