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
        name: "ViewerEditButton"
        when: windowShown

        function openPage(document) {
            var path = fixture.copy(document)
            verify(path.length > 0)
            var page = createTemporaryObject(pageComponent, root, {"path": path})
            verify(page)
            tryCompare(page.view, "status", DocumentView.Ready, 60000)
            return page
        }

        function editingButtonsShown(page, shown) {
            compare(findChild(page, "editBar").visible, shown)
            for (var name of ["undoButton", "redoButton", "boldButton", "italicButton",
                              "underlineButton"])
                compare(findChild(page, name).visible, shown, name)
        }

        // The read-only documents and their reasons are the readonly test's; a PDF is never
        // edited, not even when asked to.
        function test_pdfIsNotEdited() {
            var page = openPage("three-pages.pdf")
            compare(findChild(page, "editButton").visible, false)
            page.view.editing = true
            compare(page.view.editing, false)
            editingButtonsShown(page, false)
        }

        function test_editButton() {
            var page = openPage("text.odt")
            var view = page.view
            var edit = findChild(page, "editButton")
            tryCompare(edit, "visible", true, 30000)
            editingButtonsShown(page, false)

            mouseClick(edit)
            compare(view.editing, true)
            compare(page.editing, true)
            editingButtonsShown(page, true)
            var undo = findChild(page, "undoButton")
            compare(undo.enabled, false)
            verify(view.activeFocus, "typing goes to the document")
            keyClick(Qt.Key_A)
            tryCompare(undo, "enabled", true, 10000)
            tryCompare(view, "modified", true, 10000)
            mouseClick(undo)
            tryCompare(findChild(page, "redoButton"), "enabled", true, 10000)
            var bold = findChild(page, "boldButton")
            compare(bold.checked, false)
            mouseClick(bold)
            tryCompare(bold, "checked", true, 10000)

            mouseClick(edit)
            compare(view.editing, false)
            compare(page.editing, false)
            editingButtonsShown(page, false)
            // On again, and ended by Esc: the button follows the view.
            mouseClick(edit)
            verify(edit.checked)
            keyClick(Qt.Key_Escape)
            compare(view.editing, false)
            compare(edit.checked, false)
        }

        // A long press shows the selection's two handles; dragging the end's handle along the
        // line takes in the next word.
        function test_selectionHandles() {
            var page = openPage("text.odt")
            var view = page.view
            tryCompare(findChild(page, "editButton"), "visible", true, 30000)
            mouseClick(findChild(page, "editButton"))
            verify(view.editing)
            view.findText("fixture")
            tryVerify(function() { return view.highlights.length > 0 }, 10000)
            var word = view.highlights[0]
            // The search selects its hit too: a tap beside it first.
            view.tap(Qt.point(word.x + word.width * 4, word.y + word.height / 2))
            tryCompare(view, "hasSelection", false, 10000)
            verify(view.longPress(Qt.point(word.x + word.width / 2, word.y + word.height / 2)))
            tryCompare(view, "hasSelection", true, 10000)
            var start = findChild(page, "selectionStartHandle")
            var end = findChild(page, "selectionEndHandle")
            verify(start && end)
            verify(start.visible && end.visible)
            // Each handle stands at its end of the word.
            var startAt = start.mapToItem(view, start.width / 2, 0)
            var endAt = end.mapToItem(view, end.width / 2, 0)
            fuzzyCompare(startAt.x, word.x, 3)
            fuzzyCompare(endAt.x, word.x + word.width, 3)
            var before = view.selectionEndRectangle.x
            mouseDrag(end, end.width / 2, end.height - 2, word.width * 1.5, 0, Qt.LeftButton,
                      Qt.NoModifier, 50)
            tryVerify(function() { return view.selectionEndRectangle.x > before + word.width },
                      10000)
            tryVerify(function() { return findChild(page, "selectionEndHandle") }, 10000)
            end = findChild(page, "selectionEndHandle")
            fuzzyCompare(end.mapToItem(view, end.width / 2, 0).x, view.selectionEndRectangle.x, 3)
        }
    }
}
