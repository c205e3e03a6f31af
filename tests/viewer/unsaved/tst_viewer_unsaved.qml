import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Window 2.12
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

    // A window of the page's own, as the programs show it.
    Component {
        id: windowComponent
        Window {
            property alias page: windowPage
            width: 480
            height: 800
            visible: true
            ViewerPage {
                id: windowPage
                anchors.fill: parent
            }
        }
    }

    TestCase {
        name: "ViewerUnsaved"
        when: windowShown

        function openPage(path) {
            var page = createTemporaryObject(pageComponent, root)
            verify(page)
            // Before the document: the stand-in opens it.
            page.view.workerProgram = fixture.worker
            page.path = path
            tryCompare(page.view, "status", DocumentView.Ready, 60000)
            return page
        }

        // A document the kit calls changed, with changes an earlier run kept and the offer
        // left unanswered, and the question open after Back.
        function openAndLeave() {
            var path = fixture.copy("text.odt")
            verify(path.length > 0)
            verify(fixture.leaveRecoveryCopy(path).length > 0)
            var page = openPage(path)
            var offer = findChild(page, "recoveryDialog")
            tryCompare(offer, "opened", true)
            offer.close()
            tryCompare(offer, "visible", false)
            verify(fixture.hasRecoveryCopy(path))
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
            verify(!fixture.hasRecoveryCopy(open.path))
        }

        function test_discard() {
            var open = openAndLeave()
            mouseClick(findChild(open.dialog, "unsavedDiscard"))
            tryCompare(open.back, "count", 1)
            compare(open.page.view.modified, false)
            compare(fixture.contentOf(open.path), open.before)
            verify(!fixture.hasRecoveryCopy(open.path))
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
            verify(fixture.hasRecoveryCopy(open.path))
            // Left without an answer, the changes stay kept for the next opening.
            open.page.destroy()
            wait(200)
            verify(fixture.hasRecoveryCopy(open.path))
        }

        function test_recoveryOffered_data() {
            return [{tag: "recovered and saved", recover: true}, {tag: "discarded", recover: false}]
        }

        // Changes an ended run kept: offered at the opening, shown in place of the file when
        // taken, and gone once saved or discarded.
        function test_recoveryOffered(data) {
            var path = fixture.copy("text.odt")
            var copy = fixture.leaveRecoveryCopy(path)
            verify(copy.length > 0)
            var before = fixture.contentOf(path)
            var page = openPage(path)
            var dialog = findChild(page, "recoveryDialog")
            tryCompare(dialog, "opened", true)
            compare(page.view.recoveryAvailable, true)
            var recover = findChild(dialog, "recoverButton")
            compare(recover.text, "Recover unsaved changes")
            if (data.recover) {
                mouseClick(recover)
                tryCompare(dialog, "visible", false)
                tryVerify(function() { return fixture.kitLoaded(copy) }, 30000)
                tryCompare(page.view, "status", DocumentView.Ready, 60000)
                verify(page.view.modified)
                compare(page.view.recoveryAvailable, false)
                var saved = signalSpy.createObject(page, {"target": page.view,
                                                          "signalName": "saveFinished"})
                mouseClick(findChild(page, "saveButton"))
                tryCompare(saved, "count", 1, 30000)
                verify(saved.signalArguments[0][0], saved.signalArguments[0][1])
                verify(fixture.contentOf(path) !== before)
            } else {
                mouseClick(findChild(dialog, "discardRecoveryButton"))
                tryCompare(dialog, "visible", false)
                compare(page.view.recoveryAvailable, false)
                verify(!fixture.kitLoaded(copy))
                compare(fixture.contentOf(path), before)
            }
            tryCompare(dialog, "visible", false)
            verify(!fixture.hasRecoveryCopy(path))
        }

        // Closing the window asks as Back does: Cancel keeps it, Discard closes it.
        function test_closingTheWindow() {
            var path = fixture.copy("text.odt")
            var window = createTemporaryObject(windowComponent, root)
            verify(window)
            window.page.view.workerProgram = fixture.worker
            window.page.path = path
            tryCompare(window.page.view, "status", DocumentView.Ready, 60000)
            tryCompare(window.page.view, "modified", true, 30000)
            var dialog = findChild(window.page, "unsavedDialog")
            window.close()
            tryCompare(dialog, "opened", true)
            verify(window.visible)
            mouseClick(findChild(dialog, "unsavedCancel"))
            tryCompare(dialog, "visible", false)
            verify(window.visible)

            window.close()
            tryCompare(dialog, "opened", true)
            mouseClick(findChild(dialog, "unsavedDiscard"))
            tryCompare(window, "visible", false)
        }
    }
}
