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
            property var questions
            anchors.fill: parent
        }
    }

    TestCase {
        name: "ViewerPassword"
        when: windowShown

        readonly property string wrong: "not-the-password"

        function init() {
            fixture.recordQmlWarnings()
        }

        // Every warning of QML during a test fails it.
        function cleanup() {
            compare(fixture.takeQmlWarnings(), [])
        }

        function openPage(document) {
            var path = fixture.copy(document)
            verify(path.length > 0)
            var page = createTemporaryObject(pageComponent, root, {"path": path})
            verify(page)
            page.view.workerProgram = fixture.worker
            page.questions = signalSpy.createObject(page, {"target": page.view,
                                                           "signalName": "passwordRequested"})
            return page
        }

        // The office asks again at once after a wrong password: the questions are counted.
        function waitForQuestion(page, n) {
            tryCompare(page.questions, "count", n, 60000)
            var dialog = findChild(page, "passwordDialog")
            tryCompare(dialog, "opened", true)
            tryVerify(function() { return findChild(dialog, "passwordField").activeFocus })
            return dialog
        }

        function answer(dialog, password) {
            for (var i = 0; i < password.length; ++i)
                keyClick(password.charAt(i))
            keyClick(Qt.Key_Return)
            compare(findChild(dialog, "passwordField").text, "")
        }

        function expectProtected(page) {
            tryCompare(page.view, "status", DocumentView.Error, 60000)
            compare(page.view.error, DocumentView.Protected)
            var pane = findChild(page, "errorPane")
            verify(pane.visible)
            tryCompare(findChild(page, "passwordDialog"), "visible", false)
            compare(findChild(pane, "errorMessage").text,
                    "This document is protected by a password and cannot be opened.")
            var back = signalSpy.createObject(page, {"target": page, "signalName": "backRequested"})
            mouseClick(findChild(pane, "errorBackButton"))
            tryCompare(back, "count", 1)
        }

        function expectNoPasswordPrinted() {
            var printed = fixture.output()
            verify(printed.indexOf("Load documend") >= 0, "the log was kept")
            verify(printed.indexOf(fixture.password) < 0, "the password was printed")
            verify(printed.indexOf(wrong) < 0, "a wrong password was printed")
        }

        Component {
            id: signalSpy
            SignalSpy {}
        }

        function test_wrongThenRight_data() {
            return [{tag: "odt", document: "protected.odt"},
                    {tag: "docx", document: "protected.docx"}]
        }

        function test_wrongThenRight(data) {
            var page = openPage(data.document)
            var dialog = waitForQuestion(page, 1)
            verify(!dialog.wrongPassword)
            compare(dialog.attemptsLeft, page.view.passwordAttempts)
            // Masked as it is typed.
            compare(findChild(dialog, "passwordField").echoMode, TextInput.Password)
            answer(dialog, wrong)

            dialog = waitForQuestion(page, 2)
            verify(dialog.wrongPassword)
            compare(dialog.attemptsLeft, page.view.passwordAttempts - 1)
            verify(findChild(dialog, "passwordPrompt").text.indexOf("Wrong password") === 0)
            answer(dialog, fixture.password)

            tryCompare(page.view, "status", DocumentView.Ready, 60000)
            tryVerify(function() { return page.view.isScreenPainted() }, 30000)
            expectNoPasswordPrinted()
        }

        function test_cancel() {
            var page = openPage("protected.odt")
            var dialog = waitForQuestion(page, 1)
            mouseClick(dialog.standardButton(Dialog.Cancel))
            tryCompare(dialog, "visible", false)
            expectProtected(page)
            expectNoPasswordPrinted()
        }

        // The view asks no more after the last try; the worker's own answer is the message.
        function test_triesRunOut() {
            var page = openPage("protected.odt")
            for (var i = 1; i <= page.view.passwordAttempts; ++i)
                answer(waitForQuestion(page, i), wrong)
            expectProtected(page)
            compare(page.questions.count, page.view.passwordAttempts)
            expectNoPasswordPrinted()
        }
    }
}
