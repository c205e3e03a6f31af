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
        name: "ViewerReadOnly"
        when: windowShown

        readonly property string annasLock:
            "Anna Berg,anna,laptop,01.01.2027 09:12,file:///home/anna/.config/libreoffice/4;"

        function openPage(path) {
            var page = createTemporaryObject(pageComponent, root, {"path": path})
            verify(page)
            tryCompare(page.view, "status", DocumentView.Ready, 90000)
            return page
        }

        function cleanup() {
            fixture.reset()
        }

        function test_editable() {
            var page = openPage(fixture.copy("text.odt"))
            tryCompare(findChild(page, "editButton"), "visible", true, 30000)
            compare(findChild(page, "readOnlyBar").visible, false)
        }

        function test_unwritableFolder() {
            var path = fixture.copy("text.odt")
            var why = fixture.freezeFolder(path)
            if (why.length > 0)
                skip(why)
            var page = openPage(path)
            var reason = findChild(page, "readOnlyReason")
            tryCompare(reason, "text", "You may not change files in this folder.", 30000)
            verify(findChild(page, "readOnlyBar").visible)
            compare(findChild(page, "editButton").visible, false)
            compare(findChild(page, "editAnywayButton").visible, false)
        }

        function test_lockedThenEditAnyway() {
            var path = fixture.copy("text.odt")
            verify(fixture.lock(path, annasLock))
            var page = openPage(path)
            var reason = findChild(page, "readOnlyReason")
            tryCompare(reason, "text", "Locked by Anna Berg since 1 January 2027 09:12", 30000)
            verify(findChild(page, "readOnlyBar").visible)
            compare(findChild(page, "editButton").visible, false)

            // Asked first: No leaves the lock as it was.
            var editAnyway = findChild(page, "editAnywayButton")
            verify(editAnyway.visible)
            var dialog = findChild(page, "editAnywayDialog")
            // The bar came with the reason; the button is where it shows once drawn.
            waitForRendering(page)
            mouseClick(editAnyway)
            tryCompare(dialog, "opened", true)
            verify(findChild(dialog, "editAnywayQuestion").text.indexOf("Anna Berg") >= 0)
            dialog.reject()
            tryCompare(dialog, "visible", false)
            compare(fixture.lockContent(path), annasLock)
            compare(page.view.editable, false)

            waitForRendering(page)
            mouseClick(editAnyway)
            tryCompare(dialog, "opened", true)
            dialog.accept()
            // The document opens again, editable, under the office's lock of our own.
            tryCompare(page.view, "editable", true, 90000)
            verify(findChild(page, "editButton").visible)
            compare(findChild(page, "readOnlyBar").visible, false)
            verify(fixture.lockContent(path).indexOf("Anna Berg") < 0)
        }
    }
}
