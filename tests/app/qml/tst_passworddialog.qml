import QtQuick 2.12
import QtQuick.Controls 2.12
import QtTest 1.2
import "../../../application/qml/components"

// The question for a document's password, over a page with its own Escape (Back).
Item {
    id: root
    width: 480
    height: 800

    property int backs: 0

    Shortcut {
        sequences: ["Esc"]
        onActivated: root.backs++
    }

    PasswordDialog {
        id: dialog
        documentName: "Locked.pdf"
    }

    SignalSpy {
        id: entered
        target: dialog
        signalName: "passwordGiven"
    }

    SignalSpy {
        id: cancelled
        target: dialog
        signalName: "cancelled"
    }

    TestCase {
        name: "PasswordDialog"
        when: windowShown

        function init() {
            fixture.recordQmlWarnings()
            root.backs = 0
            entered.clear()
            cancelled.clear()
        }

        // Every warning of QML during a test fails it.
        function cleanup() {
            compare(fixture.takeQmlWarnings(), [])
        }

        function ask(wrong) {
            dialog.ask(wrong)
            tryCompare(dialog, "opened", true)
        }

        // What is typed goes out once, and the field is empty for the next question.
        function test_enterGivesTheTextOnceAndEmptiesTheField() {
            ask(false)
            verify(dialog.prompt.indexOf("Locked.pdf") >= 0, dialog.prompt)
            keyClick(Qt.Key_S)
            keyClick(Qt.Key_3)
            keyClick(Qt.Key_Return)
            tryCompare(dialog, "visible", false)
            compare(entered.count, 1)
            compare(entered.signalArguments[0][0], "s3")
            compare(dialog.password, "")
            compare(cancelled.count, 0)

            ask(true)
            verify(dialog.prompt.indexOf("Locked.pdf") < 0, dialog.prompt)
            compare(dialog.password, "")
            dialog.reject()
            tryCompare(dialog, "visible", false)
        }

        // Escape answers the dialog as Cancel does, and does not reach the page behind it.
        function test_escapeCancelsTheQuestionOnly() {
            ask(false)
            keyClick(Qt.Key_X)
            keyClick(Qt.Key_Escape)
            tryCompare(dialog, "visible", false)
            compare(cancelled.count, 1)
            compare(entered.count, 0)
            compare(root.backs, 0)
            compare(dialog.password, "")
            keyClick(Qt.Key_Escape)
            compare(root.backs, 1)
        }
    }
}
