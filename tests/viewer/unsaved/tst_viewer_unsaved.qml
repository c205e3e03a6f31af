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

    Component {
        id: signalSpy
        SignalSpy {}
    }

    TestCase {
        name: "ViewerUnsaved"
        when: windowShown

        // A document the kit calls changed, the question open after Back.
        function openAndLeave() {
            var path = fixture.copy("text.odt")
            verify(path.length > 0)
            var page = createTemporaryObject(pageComponent, root)
            verify(page)
            // Before the document: the stand-in opens it.
            page.view.workerProgram = fixture.worker
            page.path = path
            tryCompare(page.view, "status", DocumentView.Ready, 60000)
            tryCompare(page.view, "modified", true, 30000)
            verify(findChild(page, "saveButton").visible)
            var back = signalSpy.createObject(page, {"target": page, "signalName": "backRequested"})
            mouseClick(findChild(page, "backButton"))
            var dialog = findChild(page, "unsavedDialog")
            tryCompare(dialog, "opened", true)
            compare(findChild(dialog, "unsavedQuestion").text,
                    page.fileName + " has changes that are not saved. Save them before leaving?")
            // Asked, not left.
            compare(back.count, 0)
            return {"page": page, "path": path, "dialog": dialog, "back": back,
                    "before": fixture.contentOf(path)}
        }

        function test_save() {
            var open = openAndLeave()
            var saved = signalSpy.createObject(open.page, {"target": open.page.view,
                                                           "signalName": "saveFinished"})
            mouseClick(findChild(open.dialog, "unsavedSave"))
            tryCompare(saved, "count", 1, 30000)
            verify(saved.signalArguments[0][0], saved.signalArguments[0][1])
            tryCompare(open.back, "count", 1)
            // What the stand-in wrote is the file now.
            verify(fixture.contentOf(open.path) !== open.before)
            compare(fixture.recoveryCopies(), 0)
        }

        function test_discard() {
            var open = openAndLeave()
            mouseClick(findChild(open.dialog, "unsavedDiscard"))
            tryCompare(open.back, "count", 1)
            compare(open.page.view.modified, false)
            compare(fixture.contentOf(open.path), open.before)
            compare(fixture.recoveryCopies(), 0)
        }

        function test_cancel() {
            var open = openAndLeave()
            mouseClick(findChild(open.dialog, "unsavedCancel"))
            tryCompare(open.dialog, "visible", false)
            wait(200)
            compare(open.back.count, 0)
            verify(open.page.view.modified)
            compare(open.page.view.status, DocumentView.Ready)
            compare(fixture.contentOf(open.path), open.before)
        }
    }
}
