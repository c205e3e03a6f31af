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

        function openPage(document, readOnly) {
            var path = fixture.copy(document, readOnly)
            verify(path.length > 0)
            var page = createTemporaryObject(pageComponent, root, {"path": path})
            verify(page)
            page.view.workerProgram = worker
            tryCompare(page.view, "status", DocumentView.Ready, 60000)
            return page
        }

        function editingButtonsShown(page, shown) {
            compare(findChild(page, "editBar").visible, shown)
            for (var name of ["undoButton", "redoButton", "boldButton", "italicButton",
                              "underlineButton"])
                compare(findChild(page, name).visible, shown, name)
        }

        function test_editButton_data() {
            return [{tag: "writable text", document: "text.odt", readOnly: false, editable: true},
                    {tag: "text marked read-only", document: "text.odt", readOnly: true,
                     editable: false},
                    {tag: "pdf", document: "three-pages.pdf", readOnly: false, editable: false}]
        }

        function test_editButton(data) {
            var page = openPage(data.document, data.readOnly)
            var view = page.view
            var edit = findChild(page, "editButton")
            verify(edit.visible)
            compare(view.editable, data.editable)
            compare(edit.opacity === 1, data.editable)
            editingButtonsShown(page, false)

            mouseClick(edit)
            compare(view.editing, data.editable)
            if (!data.editable) {
                // Its reason, in words.
                verify(view.readOnlyReason.length > 0)
                tryCompare(findChild(page, "notice"), "opened", true)
                compare(findChild(page, "noticeLabel").text, view.readOnlyReason)
                editingButtonsShown(page, false)
                return
            }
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
            editingButtonsShown(page, false)
        }
    }
}
