/*
 * Checks the sorting and filtering view over a DocumentListModel filled with made-up rows. Most
 * tests follow one path: fill a source, attach it to a view, choose a sort parameter, then read
 * the file names back in the order the view shows them. Spies are attached after that setup, so
 * they count just the signals of the step under test. Several tests depend on Date being the
 * initial parameter, because setting the current value again is expected to do nothing.
 */
#include "filtermodel.h"

#include <QAbstractItemModelTester>
#include <QRegExp>
#include <QSignalSpy>
#include <QTest>

namespace {

// The parts of a row that the tests vary; minute counts from the fixed start time in readAt().
struct Document
{
    QString name;
    QString type;
    int minute;
};

// Fixed date and time, so expectations do not depend on the clock: minute 30 gives 09:30 on that
// day.
QDateTime readAt(int minute)
{
    return QDateTime(QDate(2024, 3, 1), QTime(9, 0)).addSecs(60 * minute);
}

// The path is built from the name, so filling again with a known name refreshes that row instead
// of adding one. Size is 1 for every row and plays no part in the expected orders.
void fill(DocumentListModel &model, const QList<Document> &documents)
{
    for (const Document &document : documents) {
        model.addItem(document.name, QStringLiteral("/docs/") + document.name, document.type, 1,
                      readAt(document.minute), QString());
    }
}

// Reads through the view's own indexes, so the result reflects both its sorting and its filtering.
QStringList shownNames(const QAbstractItemModel &view)
{
    QStringList names;
    for (int row = 0; row < view.rowCount(); ++row)
        names << view.index(row, 0).data(DocumentListModel::FileNameRole).toString();
    return names;
}

} // namespace

// Lets QVariant carry the list, which addColumn() and QFETCH need. The macro has to stand at
// global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<Document>)

class FilterModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newViewSortsByDateNewestFirst();
    void settingDateAgainDoesNothing();
    void orders_data();
    void orders();
    void noneKeepsTheRoleAndSortsAscending_data();
    void noneKeepsTheRoleAndSortsAscending();
    void unknownParameterIsStoredAndActsLikeNone();
    void rowsAppearSortedOnSourceChangeAndLater();
    void refreshedRowMovesToItsNewDate_data();
    void refreshedRowMovesToItsNewDate();
    void filtersByFileName();
};

void FilterModelTest::newViewSortsByDateNewestFirst()
{
    FilterModel view;
    QCOMPARE(view.sortParameter(), int(FilterModel::Date));
    QCOMPARE(view.sortRole(), int(DocumentListModel::FileReadRole));
    QCOMPARE(view.sortOrder(), Qt::DescendingOrder);
    // A proxy with sort column -1 shows the source order, so column 0 has to be set for the date
    // order to take effect without a call to sort().
    QCOMPARE(view.sortColumn(), 0);
    QCOMPARE(view.filterRole(), int(DocumentListModel::FileNameRole));
    QCOMPARE(view.sortCaseSensitivity(), Qt::CaseInsensitive);
    QVERIFY(view.dynamicSortFilter());
    QVERIFY(view.sourceModel() == nullptr);

    const QMetaEnum parameters = view.metaObject()->enumerator(
            view.metaObject()->indexOfEnumerator("SortParameter"));
    // The numbers are pinned because sortParameter travels as a plain int, and a shifted
    // enumerator would change what a stored or bound number means.
    QCOMPARE(parameters.keyToValue("None"), 0);
    QCOMPARE(parameters.keyToValue("Date"), 3);

    // What QML sees: the two notifications, then the slot.
    const QMetaObject &meta = FilterModel::staticMetaObject;
    // methodOffset() leaves out what the proxy base classes contribute, so the list holds the
    // view's own methods.
    QList<QByteArray> methods;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        methods << meta.method(i).methodSignature();
    QCOMPARE(methods,
             QList<QByteArray>({"sourceModelChanged()", "sortParameterChanged()",
                                "setSourceModel(DocumentListModel*)"}));
    QList<QByteArray> properties;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        properties << meta.property(i).name();
    QCOMPARE(properties, QList<QByteArray>({"sourceModel", "sortParameter"}));
}

void FilterModelTest::settingDateAgainDoesNothing()
{
    DocumentListModel source;
    fill(source, {{"a.odt", "odt", 1}, {"b.odt", "odt", 2}});
    FilterModel view;
    view.setSourceModel(&source);

    QSignalSpy parameterChanged(&view, &FilterModel::sortParameterChanged);
    QSignalSpy layoutChanged(&view, &QAbstractItemModel::layoutChanged);
    // Date is already in force from construction, so this has to return before it notifies or
    // sorts again.
    view.setSortParameter(FilterModel::Date);

    QCOMPARE(parameterChanged.count(), 0);
    QCOMPARE(layoutChanged.count(), 0);
}

void FilterModelTest::orders_data()
{
    QTest::addColumn<int>("parameter");
    QTest::addColumn<QList<Document>>("documents");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("name, without regard to case")
            << int(FilterModel::Name)
            << QList<Document> {{"b.odt", "odt", 1}, {"A.odt", "odt", 2}, {"c.odt", "odt", 3}}
            << QStringList {"A.odt", "b.odt", "c.odt"};
    // DOC and doc count as the same type, so the name decides between them and B.DOC comes before
    // z.doc although it was added later. Both precede the docx rows, even a.docx, whose name sorts
    // first.
    QTest::newRow("type: doc before docx, then name")
            << int(FilterModel::Type)
            << QList<Document> {{"a.docx", "docx", 1},
                                {"z.doc", "doc", 2},
                                {"B.DOC", "DOC", 3},
                                {"b.docx", "docx", 4}}
            << QStringList {"B.DOC", "z.doc", "a.docx", "b.docx"};
    QTest::newRow("date, newest first") << int(FilterModel::Date)
                                        << QList<Document> {{"old.odt", "odt", 1},
                                                            {"new.odt", "odt", 30},
                                                            {"mid.odt", "odt", 10}}
                                        << QStringList {"new.odt", "mid.odt", "old.odt"};
    // Inserted in this order with equal times, the source holds them as first, second, third.
    QTest::newRow("date, equal times keep the source order")
            << int(FilterModel::Date)
            << QList<Document> {{"first.odt", "odt", 5},
                                {"second.odt", "odt", 5},
                                {"newest.odt", "odt", 9},
                                {"third.odt", "odt", 5}}
            << QStringList {"newest.odt", "first.odt", "second.odt", "third.odt"};
}

void FilterModelTest::orders()
{
    QFETCH(int, parameter);
    QFETCH(QList<Document>, documents);
    QFETCH(QStringList, expected);

    DocumentListModel source;
    fill(source, documents);
    FilterModel view;
    view.setSourceModel(&source);
    // Leave Date first, so each row really switches parameter.
    view.setSortParameter(parameter == FilterModel::Date ? FilterModel::Name : FilterModel::Date);
    // The Date rows go from Date to Name and back to Date. For Name and Type the call before
    // changes nothing, and this one is the switch.
    view.setSortParameter(parameter);

    QCOMPARE(shownNames(view), expected);
}

void FilterModelTest::noneKeepsTheRoleAndSortsAscending_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("expectedRole");
    QTest::addColumn<QStringList>("expected");

    // The source holds c at minute 1, a at 10 and b at 20. None turns Date's descending order into
    // ascending but keeps the role, which gives c, a, b.
    QTest::newRow("after date: oldest first")
            << int(FilterModel::Date) << int(DocumentListModel::FileReadRole)
            << QStringList {"c.odt", "a.odt", "b.odt"};
    QTest::newRow("after name: by name")
            << int(FilterModel::Name) << int(DocumentListModel::FileNameRole)
            << QStringList {"a.odt", "b.odt", "c.odt"};
}

void FilterModelTest::noneKeepsTheRoleAndSortsAscending()
{
    QFETCH(int, before);
    QFETCH(int, expectedRole);
    QFETCH(QStringList, expected);

    DocumentListModel source;
    fill(source, {{"b.odt", "odt", 20}, {"a.odt", "odt", 10}, {"c.odt", "odt", 1}});
    FilterModel view;
    view.setSourceModel(&source);
    // Passing through Type makes the next call a real change even when before is Date, the initial
    // parameter. It also shows that the role comes from the parameter set last, not from an
    // earlier one.
    view.setSortParameter(FilterModel::Type);
    view.setSortParameter(before);

    QSignalSpy parameterChanged(&view, &FilterModel::sortParameterChanged);
    view.setSortParameter(FilterModel::None);

    QCOMPARE(parameterChanged.count(), 1);
    QCOMPARE(view.sortParameter(), int(FilterModel::None));
    QCOMPARE(view.sortRole(), expectedRole);
    QCOMPARE(view.sortOrder(), Qt::AscendingOrder);
    QCOMPARE(shownNames(view), expected);
}

void FilterModelTest::unknownParameterIsStoredAndActsLikeNone()
{
    DocumentListModel source;
    fill(source, {{"b.odt", "odt", 20}, {"a.odt", "odt", 10}, {"c.odt", "odt", 1}});
    FilterModel view;
    view.setSourceModel(&source);

    QSignalSpy parameterChanged(&view, &FilterModel::sortParameterChanged);
    QSignalSpy layoutChanged(&view, &QAbstractItemModel::layoutChanged);
    // The property system takes 7 as an ordinary int although no enumerator is expected for it.
    // The view stores it, keeps the date role and sorts ascending, as it does for None.
    view.setProperty("sortParameter", 7);

    QCOMPARE(view.sortParameter(), 7);
    QCOMPARE(parameterChanged.count(), 1);
    QCOMPARE(view.sortRole(), int(DocumentListModel::FileReadRole));
    QCOMPARE(view.sortOrder(), Qt::AscendingOrder);
    QCOMPARE(shownNames(view), QStringList({"c.odt", "a.odt", "b.odt"}));

    // Remembers the count instead of expecting a number, since what matters is that repeating 7
    // adds no further layout change.
    const int layoutChanges = layoutChanged.count();
    view.setSortParameter(7);
    QCOMPARE(parameterChanged.count(), 1);
    QCOMPARE(layoutChanged.count(), layoutChanges);
}

void FilterModelTest::rowsAppearSortedOnSourceChangeAndLater()
{
    DocumentListModel first;
    fill(first, {{"b.odt", "odt", 1}, {"c.odt", "odt", 2}, {"a.odt", "odt", 3}});
    DocumentListModel second;
    fill(second, {{"y.odt", "odt", 1}, {"x.odt", "odt", 2}});

    FilterModel view;
    // Checks the model contract on each signal the view emits and fails the test on a breach. It
    // is attached before there is a source, so it also watches both source changes.
    QAbstractItemModelTester tester(&view, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Chosen while the view has no source, so the order asserted below shows that the parameter is
    // kept and applied once rows arrive.
    view.setSortParameter(FilterModel::Name);

    QSignalSpy sourceChanged(&view, &FilterModel::sourceModelChanged);
    view.setSourceModel(&first);
    QCOMPARE(sourceChanged.count(), 1);
    QCOMPARE(view.sourceModel(), &first);
    QCOMPARE(view.property("sourceModel").value<DocumentListModel *>(), &first);
    QCOMPARE(shownNames(view), QStringList({"a.odt", "b.odt", "c.odt"}));

    // These rows arrive after sorting and must be placed one by one: 0.odt goes to the top, and
    // bb.odt lands between b.odt and c.odt.
    fill(first, {{"bb.odt", "odt", 0}, {"0.odt", "odt", 9}});
    QCOMPARE(shownNames(view), QStringList({"0.odt", "a.odt", "b.odt", "bb.odt", "c.odt"}));

    // Replacing the source drops the five rows of the first model; x and y come out by name,
    // although y was added first.
    view.setSourceModel(&second);
    QCOMPARE(sourceChanged.count(), 2);
    QCOMPARE(shownNames(view), QStringList({"x.odt", "y.odt"}));
}

void FilterModelTest::refreshedRowMovesToItsNewDate_data()
{
    // The starting order is c (3), b (2), a (1). Minute 9 lifts b to row 0, minute 0 sinks it to
    // row 2, and minute 2 leaves it at row 1 with no layout change.
    QTest::addColumn<int>("minute");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("layoutChanges");

    // b.odt, read at minute 2, is refreshed with another last-read time.
    QTest::newRow("read again: to the top") << 9 << QStringList({"b.odt", "c.odt", "a.odt"}) << 1;
    QTest::newRow("older: to the bottom") << 0 << QStringList({"c.odt", "a.odt", "b.odt"}) << 1;
    QTest::newRow("between the same neighbours")
            << 2 << QStringList({"c.odt", "b.odt", "a.odt"}) << 0;
}

// The list model refreshes a known row in place; the sorted view moves it as one layout change
// that carries its persistent indexes along, so a delegate keeps its row.
void FilterModelTest::refreshedRowMovesToItsNewDate()
{
    QFETCH(int, minute);
    QFETCH(QStringList, shown);
    QFETCH(int, layoutChanges);

    DocumentListModel source;
    fill(source, {{"a.odt", "odt", 1}, {"b.odt", "odt", 2}, {"c.odt", "odt", 3}});
    FilterModel view;
    QAbstractItemModelTester tester(&view, QAbstractItemModelTester::FailureReportingMode::QtTest);
    view.setSourceModel(&source);
    QCOMPARE(shownNames(view), QStringList({"c.odt", "b.odt", "a.odt"}));
    // Row 1 is b.odt, the row about to be refreshed. A persistent index is updated by the model
    // when rows move, unlike a plain QModelIndex.
    const QPersistentModelIndex refreshed = view.index(1, 0);

    QSignalSpy layoutChanged(&view, &QAbstractItemModel::layoutChanged);
    QSignalSpy removed(&view, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&view, &QAbstractItemModel::rowsInserted);
    QSignalSpy moved(&view, &QAbstractItemModel::rowsMoved);
    // Same name and so same path, which makes this a refresh of b.odt and not a fourth row.
    fill(source, {{"b.odt", "odt", minute}});

    QCOMPARE(shownNames(view), shown);
    QCOMPARE(layoutChanged.count(), layoutChanges);
    // A removal followed by an insertion would show the same names but invalidate the persistent
    // index, hence the checks that none of the row signals fired.
    QCOMPARE(removed.count(), 0);
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(moved.count(), 0);
    QVERIFY(refreshed.isValid());
    QCOMPARE(refreshed.row(), shown.indexOf(QStringLiteral("b.odt")));
    QCOMPARE(refreshed.data(DocumentListModel::FileReadRole).toDateTime(), readAt(minute));
}

void FilterModelTest::filtersByFileName()
{
    DocumentListModel source;
    fill(source, {{"Report.odt", "odt", 1}, {"notes.txt", "txt", 2}, {"report-old.doc", "doc", 3}});
    FilterModel view;
    view.setSourceModel(&source);
    view.setSortParameter(FilterModel::Name);

    // The way QML narrows the list: the base's filter property on the file-name role.
    QVERIFY(view.setProperty("filterRegExp",
                             QRegExp(QStringLiteral("^report"), Qt::CaseInsensitive)));
    // notes.txt drops out. With case ignored the two names first differ after "report", where the
    // hyphen sorts before the dot, so report-old.doc leads.
    QCOMPARE(shownNames(view), QStringList({"report-old.doc", "Report.odt"}));

    // An empty expression matches every row, which brings back all three.
    view.setProperty("filterRegExp", QRegExp());
    QCOMPARE(view.rowCount(), 3);
}

QTEST_GUILESS_MAIN(FilterModelTest)
#include "tst_filtermodel.moc"
