import QtQuick 2.12
import QtQuick.Controls 2.12
import QtTest 1.2
import Nimbra.Office.Viewer 1.0
import "../../../application/qml/components"

Item {
    id: root
    width: 480
    height: 800

    Component {
        id: pageComponent
        ViewerPage {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "ViewerCells"
        when: windowShown

        // The middle of a cell of the fixture's first sheet, whose cells are 1275 x 255 twips.
        function cellPoint(view, column, row) {
            return view.pointAt(Qt.point(column * 1275 + 600, row * 255 + 120))
        }

        function typeKeys(text) {
            for (var i = 0; i < text.length; ++i)
                keyClick(text.charAt(i))
        }

        function tapCell(page, column, row, address) {
            var at = cellPoint(page.view, column, row)
            mouseClick(page.view, at.x, at.y)
            tryCompare(findChild(page, "cellEditor"), "address", address, 10000)
        }

        function test_typeEnterAndFormulaBar() {
            var page = createTemporaryObject(pageComponent, root,
                                             {"path": fixture.copy("sheets.ods")})
            verify(page)
            tryCompare(page.view, "status", DocumentView.Ready, 90000)
            var edit = findChild(page, "editButton")
            tryCompare(edit, "visible", true, 30000)
            var cells = findChild(page, "cellEditor")
            var bar = findChild(page, "sheetEditBar")
            var field = findChild(page, "formulaField")
            var frame = findChild(page, "cellFrame")
            compare(bar.visible, false)
            // Near enough for the screenshot to show the cell's text, C3 where it was.
            page.view.zoomAt(2, cellPoint(page.view, 2, 2))
            mouseClick(edit)
            compare(page.editing, true)
            verify(bar.visible)

            // A tap selects the cell; its frame is where the office's cell cursor is.
            tapCell(page, 2, 2, "C3")
            compare(cells.column, 2)
            compare(cells.row, 2)
            tryCompare(frame, "visible", true)
            // The frame stands beside the view, in its parent, which also holds the sheet's
            // headers.
            var expected = page.view.mapToItem(frame.parent, cellPoint(page.view, 2, 2))
            verify(frame.x < expected.x && expected.x < frame.x + frame.width, "frame across")
            verify(frame.y < expected.y && expected.y < frame.y + frame.height, "frame down")

            // Keys type into it: the bar shows what the cell holds as it is typed.
            typeKeys("Typed")
            tryCompare(field, "text", "Typed", 10000)
            compare(findChild(page, "cellAddress").text, "C3")
            // The cell's new text painted, as the office repaints it.
            tryCompare(page.view, "outstandingTiles", 0, 20000)
            tryVerify(function() { return page.view.isScreenPainted() }, 10000)
            wait(300)
            verify(fixture.saveScreenshot("sheet-cell-editing.png"))

            // Enter commits and moves down.
            keyClick(Qt.Key_Return)
            tryCompare(cells, "address", "C4", 10000)
            compare(cells.row, 3)
            tryCompare(field, "text", "")
            tapCell(page, 2, 2, "C3")
            tryCompare(field, "text", "Typed", 10000)

            // The bar edits the cell as a whole: a formula, set with Enter, and down again.
            field.forceActiveFocus()
            field.selectAll()
            typeKeys("=2*21")
            compare(field.text, "=2*21")
            keyClick(Qt.Key_Return)
            tryCompare(cells, "address", "C4", 10000)
            tapCell(page, 2, 2, "C3")
            tryCompare(field, "text", "=2*21", 10000)
        }
    }
}
