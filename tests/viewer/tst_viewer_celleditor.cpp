// The cell editor's reading of the office's cell cursor and its key codes.

#include "celleditor.h"

#include <QTest>

using namespace Viewer;

// Qt Test runs each test slot once per row of the _data slot that shares its name, so a new case
// needs only a new row.
class TestViewerCellEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cellCursor_data();
    void cellCursor();
    void keyCodes_data();
    void keyCodes();
};

void TestViewerCellEditor::cellCursor_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");

    // The first four fields make the rectangle, the last two the column and row, counted from
    // zero: C3 is 2, 2.
    QTest::newRow("C3") << QByteArray("2550, 510, 1274, 254, 2, 2") << QRect(2550, 510, 1274, 254)
                        << 2 << 2;
    QTest::newRow("no spaces") << QByteArray("0,0,1274,254,0,0") << QRect(0, 0, 1274, 254) << 0
                               << 0;
    // While the cell is edited in place.
    QTest::newRow("EMPTY") << QByteArray("EMPTY") << QRect() << -1 << -1;
    // A refused payload gives nothing of what it did hold: the rectangle stays null though all
    // four of its numbers are there.
    QTest::newRow("four fields") << QByteArray("2550, 510, 1274, 254") << QRect() << -1 << -1;
    QTest::newRow("not a number") << QByteArray("2550, 510, x, 254, 2, 2") << QRect() << -1 << -1;
    QTest::newRow("no width") << QByteArray("2550, 510, 0, 254, 2, 2") << QRect() << -1 << -1;
    // The row alone is bad here, yet the column must come back as -1 too, not as 2.
    QTest::newRow("a negative row")
            << QByteArray("2550, 510, 1274, 254, 2, -1") << QRect() << -1 << -1;
}

void TestViewerCellEditor::cellCursor()
{
    QFETCH(QByteArray, payload);
    QFETCH(QRect, twips);
    QFETCH(int, column);
    QFETCH(int, row);
    const CellCursor cursor = parseCellCursor(payload);
    // The expected column doubles as the expected validity: -1 marks a refused payload, while
    // column 0 is a real cell.
    QCOMPARE(cursor.isValid(), column >= 0);
    QCOMPARE(cursor.twips, twips);
    QCOMPARE(cursor.column, column);
    QCOMPARE(cursor.row, row);
}

void TestViewerCellEditor::keyCodes_data()
{
    QTest::addColumn<int>("qtKey");
    QTest::addColumn<int>("kitKey");

    // The casts are needed because a row's values must have exactly the type given to addColumn.
    QTest::newRow("Return") << int(Qt::Key_Return) << 1280;
    QTest::newRow("Enter of the keypad") << int(Qt::Key_Enter) << 1280;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << 1281;
    QTest::newRow("Tab") << int(Qt::Key_Tab) << 1282;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << 1283;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << 1286;
    QTest::newRow("Down") << int(Qt::Key_Down) << 1024;
    QTest::newRow("Right") << int(Qt::Key_Right) << 1027;
    QTest::newRow("End") << int(Qt::Key_End) << 1029;
    // Zero is the answer for a key that has no code in the table.
    QTest::newRow("a letter is typed, not pressed") << int(Qt::Key_A) << 0;
    QTest::newRow("F1") << int(Qt::Key_F1) << 0;
}

void TestViewerCellEditor::keyCodes()
{
    QFETCH(int, qtKey);
    QFETCH(int, kitKey);
    QCOMPARE(kitKeyCode(qtKey), kitKey);
}

// No application object is created, so nothing tested here may rely on one or on its event loop.
QTEST_APPLESS_MAIN(TestViewerCellEditor)
#include "tst_viewer_celleditor.moc"
