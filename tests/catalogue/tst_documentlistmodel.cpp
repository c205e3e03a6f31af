/*
 * Tests a list model of documents through its public calls, its signals and its meta object, the
 * way a view or QML would meet it. Most tests fill a model with add(), whose names double as
 * paths, attach signal spies once the rows are in place, make one call, and compare the signals
 * and the remaining rows. The refresh tests follow a fixed order: mark the rows dirty, add again
 * what was found, then remove what is still dirty. The last test repeats that cycle with random
 * input against a plain list that follows the same rules.
 */
#include "documentlistmodel.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

namespace {

// All read times fall on this one day, so the hour and minute alone decide the order of the rows.
const QDate day(2024, 3, 1);

QDateTime at(int hour, int minute = 0)
{
    return QDateTime(day, QTime(hour, minute));
}

// The path is built from the name, and the model knows a row by its path. Adding the same name
// twice therefore refreshes the first row instead of making a second one.
void add(DocumentListModel &model, const QString &name, const QDateTime &read,
         const QString &type = QStringLiteral("odt"),
         const QString &mime = QStringLiteral("application/vnd.oasis.opendocument.text"))
{
    model.addItem(name, QStringLiteral("/docs/") + name, type, 100, read, mime);
}

// Reads the names through data() in row order, so a comparison with the result checks both which
// rows are left and where they stand.
QStringList names(const DocumentListModel &model)
{
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row)
        result << model.index(row, 0).data(DocumentListModel::FileNameRole).toString();
    return result;
}

} // namespace

// QtTest runs the private slots as tests. A slot ending in _data is not a test itself but fills
// the table for the slot of the same name, which then runs once for each row.
class DocumentListModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newModelOffersExactlyTheEightRoles();
    void qmlSeesRowCountAndDocumentClass();
    void rowValues();
    void invalidIndexOrRole_data();
    void invalidIndexOrRole();
    void typeAndName_data();
    void typeAndName();
    void newRowLandsAtItsLastReadPlace_data();
    void newRowLandsAtItsLastReadPlace();
    void refreshOfKnownPathKeepsRowAndName();
    void refreshDropsRowsNotFoundAgain();
    void removeItemsDirtyWithoutDirtyRowsIsSilent();
    void removeAt_data();
    void removeAt();
    void clearAlwaysResets_data();
    void clearAlwaysResets();
    void documentClassOfMimeType_data();
    void documentClassOfMimeType();
    void fileInfo_data();
    void fileInfo();
    void repeatedRefreshesMatchTheRowRules();
};

void DocumentListModelTest::newModelOffersExactlyTheEightRoles()
{
    DocumentListModel model;
    QCOMPARE(model.rowCount(), 0);

    // The numbers are written out because Qt::UserRole is 256 and the model's roles start right
    // after it. The whole hash is compared, so an added role fails as surely as a missing or
    // renamed one.
    const QHash<int, QByteArray> expected {
            {257, "fileName"},          {258, "filePath"},
            {259, "fileType"},          {260, "fileSize"},
            {261, "fileRead"},          {262, "fileMimeType"},
            {263, "fileDocumentClass"}, {264, "fileTypeAndNameRole"},
    };
    QCOMPARE(model.roleNames(), expected);
    QCOMPARE(int(DocumentListModel::FileNameRole), 257);
    QCOMPARE(int(DocumentListModel::FileDocumentClass), 263);
    QCOMPARE(int(DocumentListModel::FileTypeAndNameRole), 264);
}

void DocumentListModelTest::qmlSeesRowCountAndDocumentClass()
{
    DocumentListModel model;
    // QML reaches properties, enums and methods through the meta object, so the checks go through
    // it too; a plain C++ call would still work after the declaration QML needs was lost.
    const QMetaObject *meta = model.metaObject();

    const QMetaProperty rowCount = meta->property(meta->indexOfProperty("rowCount"));
    QVERIFY(rowCount.isValid());
    QVERIFY(!rowCount.isWritable());
    QCOMPARE(rowCount.notifySignal().name(), QByteArray("rowCountChanged"));

    const QMetaEnum classes = meta->enumerator(meta->indexOfEnumerator("DocumentClass"));
    QVERIFY(classes.isValid());
    // keyToValue() gives -1 for a key it does not know, so the 0 for UnknownDocument below is a
    // real value and not a failed lookup.
    QCOMPARE(classes.keyToValue("PDFDocument"), 5);
    QCOMPARE(classes.keyToValue("UnknownDocument"), 0);
    // The roles are not registered as an enum, and indexOfEnumerator() answers -1 for a name it
    // cannot find.
    QCOMPARE(meta->indexOfEnumerator("Roles"), -1);

    add(model, QStringLiteral("a.odt"), at(10));
    QCOMPARE(model.property("rowCount").toInt(), 1);

    // Starts at a value that is no document class, so a call that leaves the result untouched
    // cannot pass.
    int documentClass = -1;
    QVERIFY(QMetaObject::invokeMethod(&model, "mimeTypeToDocumentClass",
                                      Q_RETURN_ARG(int, documentClass),
                                      Q_ARG(QString, QStringLiteral("text/plain"))));
    QCOMPARE(documentClass, int(DocumentListModel::PlainTextDocument));
}

void DocumentListModelTest::rowValues()
{
    // Q_INT64_C makes the multiplication run in 64 bits. The product is 5368709120; cut to 32 bits
    // it would come back as 1073741824, and the size check would fail.
    DocumentListModel model;
    // Five gigabytes: more than a 32-bit size can carry.
    const qint64 size = Q_INT64_C(5) * 1024 * 1024 * 1024;
    model.addItem(QStringLiteral("big.ods"), QStringLiteral("/docs/big.ods"), QStringLiteral("ods"),
                  size, at(9, 15),
                  QStringLiteral("application/vnd.oasis.opendocument.spreadsheet"));

    const QModelIndex row = model.index(0, 0);
    QCOMPARE(row.data(DocumentListModel::FileNameRole).toString(), QStringLiteral("big.ods"));
    QCOMPARE(row.data(DocumentListModel::FilePathRole).toString(), QStringLiteral("/docs/big.ods"));
    QCOMPARE(row.data(DocumentListModel::FileTypeRole).toString(), QStringLiteral("ods"));
    QCOMPARE(row.data(DocumentListModel::FileSizeRole).toLongLong(), size);
    QCOMPARE(row.data(DocumentListModel::FileReadRole).toDateTime(), at(9, 15));
    QCOMPARE(row.data(DocumentListModel::FileMimeTypeRole).toString(),
             QStringLiteral("application/vnd.oasis.opendocument.spreadsheet"));
    // No class was passed to addItem(); the model derives it from the MIME type.
    QCOMPARE(row.data(DocumentListModel::FileDocumentClass).toInt(),
             int(DocumentListModel::SpreadSheetDocument));
}

void DocumentListModelTest::invalidIndexOrRole_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("role");

    QTest::newRow("invalid index") << -1 << int(DocumentListModel::FileNameRole);
    // The test starts with three rows and removes one, so row 2 was the last row when the index
    // was taken and equals the row count when it is used.
    QTest::newRow("row equal to row count") << 2 << int(DocumentListModel::FileNameRole);
    QTest::newRow("role 0") << 0 << 0;
    // 256 and 265 lie directly below and above the valid roles 257 to 264. Row 0 is valid in these
    // cases, so the role alone has to be refused.
    QTest::newRow("role 256") << 0 << 256;
    QTest::newRow("role 265") << 0 << 265;
}

void DocumentListModelTest::invalidIndexOrRole()
{
    QFETCH(int, row);
    QFETCH(int, role);

    DocumentListModel model;
    add(model, QStringLiteral("a.odt"), at(10));
    add(model, QStringLiteral("b.odt"), at(9));
    add(model, QStringLiteral("c.odt"), at(8));

    // index() refuses rows past the end, so take the index a view kept from before a removal.
    const QModelIndex index = row < 0 ? QModelIndex() : model.index(row, 0);
    // A plain QModelIndex does not follow removals as a persistent one would, so it still holds
    // its old row.
    model.removeAt(0);
    // The model is asked directly, because an invalid index has no model and its own data() would
    // return without reaching the code under test.
    QVERIFY(!model.data(index, role).isValid());
}

void DocumentListModelTest::typeAndName_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("with type") << "odt"
                               << "a.odt"
                               << "odt_a.odt";
    QTest::newRow("empty type") << ""
                                << "a.odt"
                                << "_a.odt";
    // Guards against chained arg() calls. "%1_%2" with "%2" put in first becomes "%2_%2", and
    // putting in "%1.odt" next gives "%1.odt_%1.odt" instead of the two fields as they are.
    QTest::newRow("placeholders in the fields stay text") << "%2"
                                                          << "%1.odt"
                                                          << "%2_%1.odt";
}

void DocumentListModelTest::typeAndName()
{
    QFETCH(QString, type);
    QFETCH(QString, name);
    QFETCH(QString, expected);

    DocumentListModel model;
    // The path has nothing in common with the name here, which shows that the joined text is made
    // from the type and name passed in.
    model.addItem(name, QStringLiteral("/docs/x"), type, 1, at(10), QString());
    QCOMPARE(model.index(0, 0).data(DocumentListModel::FileTypeAndNameRole).toString(), expected);
}

void DocumentListModelTest::newRowLandsAtItsLastReadPlace_data()
{
    QTest::addColumn<QDateTime>("read");
    QTest::addColumn<int>("expectedRow");

    // The list holds 10:00 in row 0 and 9:00 in row 1, and a new row goes before the first row
    // that is strictly older. 9:30 meets 9:00 and lands in row 1; a second 9:00 finds nothing
    // older and is appended as row 2.
    QTest::newRow("between") << at(9, 30) << 1;
    QTest::newRow("equal time goes after") << at(9) << 2;
    QTest::newRow("newest first") << at(11) << 0;
    QTest::newRow("oldest appended") << at(8) << 2;
}

void DocumentListModelTest::newRowLandsAtItsLastReadPlace()
{
    QFETCH(QDateTime, read);
    QFETCH(int, expectedRow);

    DocumentListModel model;
    QSignalSpy firstInserted(&model, &QAbstractItemModel::rowsInserted);
    add(model, QStringLiteral("ten.odt"), at(10));
    QCOMPARE(firstInserted.count(), 1);
    QCOMPARE(firstInserted.first().at(1).toInt(), 0);
    add(model, QStringLiteral("nine.odt"), at(9));

    // These spies are created after the first two rows, so they count the third insertion alone.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy rowCountChanged(&model, &DocumentListModel::rowCountChanged);
    add(model, QStringLiteral("new.odt"), read);

    QCOMPARE(inserted.count(), 1);
    // rowsInserted carries the parent, the first row and the last row; equal first and last mean
    // that a single row was announced.
    QCOMPARE(inserted.first().at(1).toInt(), expectedRow);
    QCOMPARE(inserted.first().at(2).toInt(), expectedRow);
    QCOMPARE(rowCountChanged.count(), 1);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.index(expectedRow, 0).data(DocumentListModel::FileNameRole).toString(),
             QStringLiteral("new.odt"));
}

void DocumentListModelTest::refreshOfKnownPathKeepsRowAndName()
{
    DocumentListModel model;
    add(model, QStringLiteral("a.odt"), at(10));
    add(model, QStringLiteral("b.odt"), at(9));
    add(model, QStringLiteral("c.odt"), at(8));
    // Marking all rows first lets the end of the test tell the refreshed row from the other two.
    model.setAllItemsDirty(true);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy rowCountChanged(&model, &DocumentListModel::rowCountChanged);

    // Newest of all now, but a refresh never moves a row.
    model.addItem(QStringLiteral("renamed.ods"), QStringLiteral("/docs/c.odt"),
                  QStringLiteral("ods"), 4242, at(12),
                  QStringLiteral("application/vnd.oasis.opendocument.spreadsheet"));

    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(rowCountChanged.count(), 0);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex(), model.index(2, 0));
    QCOMPARE(changed.first().at(1).toModelIndex(), model.index(2, 0));
    // An empty list of roles tells views that any role may have changed, which fits a refresh that
    // replaces several values at once.
    QVERIFY(changed.first().at(2).value<QVector<int>>().isEmpty());

    const QModelIndex row = model.index(2, 0);
    // The name passed with the refresh, renamed.ods, is dropped: the path identifies the row and
    // the first name stays. The type, size, read time and class below do take the new values.
    QCOMPARE(row.data(DocumentListModel::FileNameRole).toString(), QStringLiteral("c.odt"));
    QCOMPARE(row.data(DocumentListModel::FileTypeRole).toString(), QStringLiteral("ods"));
    QCOMPARE(row.data(DocumentListModel::FileSizeRole).toLongLong(), 4242);
    QCOMPARE(row.data(DocumentListModel::FileReadRole).toDateTime(), at(12));
    QCOMPARE(row.data(DocumentListModel::FileDocumentClass).toInt(),
             int(DocumentListModel::SpreadSheetDocument));

    // Only the refreshed row lost its mark.
    QSignalSpy deleted(&model, &DocumentListModel::fileDeleted);
    // a.odt and b.odt were not added again, so they are still dirty and go, each with its own
    // fileDeleted.
    model.removeItemsDirty();
    QCOMPARE(names(model), QStringList {QStringLiteral("c.odt")});
    QCOMPARE(deleted.count(), 2);
}

void DocumentListModelTest::refreshDropsRowsNotFoundAgain()
{
    DocumentListModel model;
    // Gives the rows 12, 11, 10, 9 and 8, newest first. The second round leaves out 11 and 10, so
    // rows 1 and 2 stay dirty.
    for (int hour = 12; hour > 7; --hour)
        add(model, QStringLiteral("%1.odt").arg(hour), at(hour));

    model.setAllItemsDirty(true);
    for (int hour : {12, 9, 8})
        add(model, QStringLiteral("%1.odt").arg(hour), at(hour));

    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy rowCountChanged(&model, &DocumentListModel::rowCountChanged);
    QStringList deletedPaths;
    QList<int> rowsWhileAnnounced;
    // The connection is direct, so the lambda runs inside the emit and sees the model as it is at
    // that moment.
    connect(&model, &DocumentListModel::fileDeleted, this, [&](const QString &path) {
        deletedPaths << path;
        rowsWhileAnnounced << model.rowCount();
    });

    model.removeItemsDirty();

    QCOMPARE(deletedPaths, QStringList({"/docs/11.odt", "/docs/10.odt"}));
    // Five rows at the first signal and four at the second: each path is announced while its row
    // is still there, and the first row is gone before the second is announced.
    QCOMPARE(rowsWhileAnnounced, QList<int>({5, 4}));
    QCOMPARE(removed.count(), 2);
    for (const QList<QVariant> &arguments : removed) {
        // Both removals name row 1, because 10.odt moves up from row 2 once 11.odt is gone. Views
        // apply such signals one after another, so the numbers must fit the list at that moment.
        QCOMPARE(arguments.at(1).toInt(), 1);
        QCOMPARE(arguments.at(2).toInt(), 1);
    }
    QCOMPARE(rowCountChanged.count(), 2);
    QCOMPARE(names(model), QStringList({"12.odt", "9.odt", "8.odt"}));
}

void DocumentListModelTest::removeItemsDirtyWithoutDirtyRowsIsSilent()
{
    DocumentListModel model;
    add(model, QStringLiteral("a.odt"), at(10));
    add(model, QStringLiteral("b.odt"), at(9));
    model.setAllItemsDirty(true);
    // Passing false takes the marks back, so the removal below has nothing to do and must not emit
    // a signal.
    model.setAllItemsDirty(false);

    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy deleted(&model, &DocumentListModel::fileDeleted);
    QSignalSpy rowCountChanged(&model, &DocumentListModel::rowCountChanged);
    model.removeItemsDirty();

    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(removed.count(), 0);
    QCOMPARE(deleted.count(), 0);
    QCOMPARE(rowCountChanged.count(), 0);
}

void DocumentListModelTest::removeAt_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("remaining");

    QTest::newRow("first") << 0 << QStringList({"b.odt", "c.odt"});
    QTest::newRow("middle") << 1 << QStringList({"a.odt", "c.odt"});
    QTest::newRow("last") << 2 << QStringList({"a.odt", "b.odt"});
    // With three rows the valid range is 0 to 2; -1 and 3 are the nearest values outside it and
    // must leave the list as it was.
    QTest::newRow("negative") << -1 << QStringList({"a.odt", "b.odt", "c.odt"});
    QTest::newRow("row count") << 3 << QStringList({"a.odt", "b.odt", "c.odt"});
}

void DocumentListModelTest::removeAt()
{
    QFETCH(int, index);
    QFETCH(QStringList, remaining);

    DocumentListModel model;
    add(model, QStringLiteral("a.odt"), at(10));
    add(model, QStringLiteral("b.odt"), at(9));
    add(model, QStringLiteral("c.odt"), at(8));

    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy rowCountChanged(&model, &DocumentListModel::rowCountChanged);
    QSignalSpy deleted(&model, &DocumentListModel::fileDeleted);
    model.removeAt(index);

    QCOMPARE(names(model), remaining);
    // Two names left out of three mean that the index was valid; with a bad index all three remain
    // and no signal may come.
    const bool valid = remaining.size() == 2;
    QCOMPARE(removed.count(), valid ? 1 : 0);
    QCOMPARE(rowCountChanged.count(), valid ? 1 : 0);
    // fileDeleted stays silent here even when a row goes: removeAt() takes an entry off the list,
    // whereas removeItemsDirty() reports files not found again.
    QCOMPARE(deleted.count(), 0);
    if (valid) {
        QCOMPARE(removed.first().at(1).toInt(), index);
        QCOMPARE(removed.first().at(2).toInt(), index);
    }

    // The path of a removed row is free again: adding it makes a new row.
    add(model, QStringLiteral("a.odt"), at(11));
    // In the "first" case a.odt had been removed, and a path still remembered by the model would
    // leave the count at 0. In the other cases the call refreshes the existing row, which must not
    // add a second one.
    QCOMPARE(names(model).count(QStringLiteral("a.odt")), 1);
}

void DocumentListModelTest::clearAlwaysResets_data()
{
    QTest::addColumn<int>("rows");
    // Clearing an empty model still has to send the reset signals and rowCountChanged, although
    // the count stays 0.
    QTest::newRow("empty") << 0;
    QTest::newRow("two rows") << 2;
}

void DocumentListModelTest::clearAlwaysResets()
{
    QFETCH(int, rows);

    DocumentListModel model;
    for (int row = 0; row < rows; ++row)
        add(model, QStringLiteral("%1.odt").arg(row), at(10 - row));

    QSignalSpy aboutToReset(&model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy rowCountChanged(&model, &DocumentListModel::rowCountChanged);
    model.clear();

    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(aboutToReset.count(), 1);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(rowCountChanged.count(), 1);

    // Paths known before the reset are new rows afterwards.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // In the case with two rows, 0.odt was in the list before. If clear() kept its path, this call
    // would count as a refresh and emit no rowsInserted.
    add(model, QStringLiteral("0.odt"), at(10));
    QCOMPARE(inserted.count(), 1);
}

void DocumentListModelTest::documentClassOfMimeType_data()
{
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<int>("expected");

    // The classes are given as plain numbers, so renumbering the enum fails here even if the names
    // still match.
    QTest::newRow("pdf") << "application/pdf" << 5;
    // The comparison is case-sensitive, so capitals end up as unknown.
    QTest::newRow("pdf in capitals") << "APPLICATION/PDF" << 0;
    // A name cut off before its end still gets its class: this one and the full form ending in .12
    // further down both give 3.
    QTest::newRow("truncated excel name") << "application/vnd.ms-excel.sheet.macroEnabled" << 3;
    QTest::newRow("truncated word name")
            << "application/vnd.openxmlformats-officedocument.wordprocessing" << 1;
    QTest::newRow("docx")
            << "application/vnd.openxmlformats-officedocument.wordprocessingml.document" << 1;
    QTest::newRow("rtf") << "application/rtf" << 1;
    QTest::newRow("csv") << "text/csv" << 3;
    QTest::newRow("plain text") << "text/plain" << 2;
    QTest::newRow("slideshow")
            << "application/vnd.openxmlformats-officedocument.presentationml.slideshow" << 4;
    QTest::newRow("powerpoint") << "application/vnd.ms-powerpoint" << 4;
    QTest::newRow("xlsm") << "application/vnd.ms-excel.sheet.macroEnabled.12" << 3;
    QTest::newRow("presentation template, accepted but not classed")
            << "application/vnd.oasis.opendocument.presentation-template" << 0;
    QTest::newRow("works, accepted but not classed") << "application/vnd.ms-works" << 0;
    QTest::newRow("empty") << "" << 0;
}

void DocumentListModelTest::documentClassOfMimeType()
{
    QFETCH(QString, mimeType);
    QFETCH(int, expected);

    DocumentListModel model;
    // The class is checked twice, by the direct call and through a stored row, since the two
    // answers must agree.
    QCOMPARE(model.mimeTypeToDocumentClass(mimeType), expected);
    model.addItem(QStringLiteral("x"), QStringLiteral("/x"), QString(), 0, at(10), mimeType);
    QCOMPARE(model.index(0, 0).data(DocumentListModel::FileDocumentClass).toInt(), expected);
}

void DocumentListModelTest::fileInfo_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("baseName");
    QTest::addColumn<QString>("suffix");

    // The base name ends at the first dot and the suffix starts after the last, so archive.tar.gz
    // gives archive and gz, and tar appears in neither.
    QTest::newRow("archive") << "/home/user/Documents/archive.tar.gz"
                             << "archive.tar.gz"
                             << "archive"
                             << "gz";
    QTest::newRow("bare name") << "notes"
                               << "notes"
                               << "notes"
                               << "";
}

void DocumentListModelTest::fileInfo()
{
    QFETCH(QString, path);
    QFETCH(QString, fileName);
    QFETCH(QString, baseName);
    QFETCH(QString, suffix);

    // QML calls it on a model instance.
    DocumentListModel model;
    // The model is left empty: the answer depends on the path argument and not on any row.
    QVariantMap info;
    QVERIFY(QMetaObject::invokeMethod(&model, "getFileInfo", Q_RETURN_ARG(QVariantMap, info),
                                      Q_ARG(QString, path)));
    QCOMPARE(info.size(), 4);
    // The path comes back as it was given; the bare name notes is not turned into an absolute
    // path.
    QCOMPARE(info.value(QStringLiteral("filePath")).toString(), path);
    QCOMPARE(info.value(QStringLiteral("fileName")).toString(), fileName);
    QCOMPARE(info.value(QStringLiteral("baseName")).toString(), baseName);
    QCOMPARE(info.value(QStringLiteral("suffix")).toString(), suffix);
}

// Drives the model through many refreshes with random finds, comparing every step with a
// plain list kept by the row rules: known paths refresh in place, new ones go before the
// first older row, rows left dirty drop out.
void DocumentListModelTest::repeatedRefreshesMatchTheRowRules()
{
    struct Row
    {
        QString path;
        QDateTime read;
        qint64 size;
        bool dirty;
    };
    QList<Row> expected;

    DocumentListModel model;
    // The tester listens to the model's signals and checks after changes that rows, indexes and
    // signals agree. In this mode a breach is reported as a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The fixed seed repeats the same sequence in each run, so a failure can be reproduced.
    QRandomGenerator random(20240301);

    // QCOMPARE returns from the lambda alone when it fails, so the loop has to ask
    // currentTestFailed() afterwards to stop.
    auto compareRows = [&] {
        QCOMPARE(model.rowCount(), expected.size());
        for (int row = 0; row < expected.size(); ++row) {
            const QModelIndex index = model.index(row, 0);
            QCOMPARE(index.data(DocumentListModel::FilePathRole).toString(), expected.at(row).path);
            QCOMPARE(index.data(DocumentListModel::FileReadRole).toDateTime(),
                     expected.at(row).read);
            QCOMPARE(index.data(DocumentListModel::FileSizeRole).toLongLong(),
                     expected.at(row).size);
        }
    };

    for (int refresh = 0; refresh < 40; ++refresh) {
        model.setAllItemsDirty(true);
        for (Row &row : expected)
            row.dirty = true;

        // Up to 24 finds are drawn from 30 paths, so a refresh can hit a path twice and leaves
        // others dirty. With 0 finds the whole list drops out.
        const int found = random.bounded(25);
        for (int i = 0; i < found; ++i) {
            const QString path = QStringLiteral("/docs/%1.odt").arg(random.bounded(30));
            // Just six different minutes, 8:00 to 8:05, make equal times frequent and so test the
            // order among them.
            const QDateTime read = at(8).addSecs(60 * random.bounded(6));
            const qint64 size = random.bounded(1000);
            model.addItem(QFileInfo(path).fileName(), path, QStringLiteral("odt"), size, read,
                          QString());

            auto known = std::find_if(expected.begin(), expected.end(),
                                      [&](const Row &row) { return row.path == path; });
            if (known != expected.end()) {
                // The row stays in its place even if its new time no longer fits there, so the
                // list need not be sorted from here on.
                known->read = read;
                known->size = size;
                known->dirty = false;
                continue;
            }
            // The search has to go row by row, as refreshed rows may stand out of order. With
            // 8:05, 8:01 and 8:04 in the list, a new 8:03 goes before 8:01, into row 1. The strict
            // comparison places equal times after each other.
            auto place = std::find_if(expected.begin(), expected.end(),
                                      [&](const Row &row) { return row.read < read; });
            expected.insert(place, Row {path, read, size, false});
        }
        // Holds for refreshes 3, 10, 17, 24, 31 and 38. The removal falls between the finds and
        // the sweep, so it can hit a dirty row as well as a fresh one. The check for an empty list
        // is needed because bounded() requires a positive limit.
        if (refresh % 7 == 3 && !expected.isEmpty()) {
            const int row = random.bounded(expected.size());
            model.removeAt(row);
            expected.removeAt(row);
        }

        model.removeItemsDirty();
        // The plain list drops its dirty rows in the same step as the model, and the others keep
        // their order.
        expected.erase(std::remove_if(expected.begin(), expected.end(),
                                      [](const Row &row) { return row.dirty; }),
                       expected.end());
        compareRows();
        if (QTest::currentTestFailed())
            return;
    }
}

// Starts the tests with a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(DocumentListModelTest)
#include "tst_documentlistmodel.moc"
