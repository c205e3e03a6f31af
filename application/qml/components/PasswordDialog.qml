import QtQuick 2.12
import QtQuick.Controls 2.12

// Asks for the password of a document, office document or PDF alike. The typed text goes to
// passwordGiven() and is cleared at once, whichever way the dialog closes, so nothing of it
// stays in the field.
Dialog {
    id: passwordDialog

    // The document's name as the user knows it.
    property string documentName
    // The last password given was refused.
    property bool wrongPassword: false
    // Tries left, this one included; 0 hides the count.
    property int attemptsLeft: 0
    readonly property real unit: metrics.height
    // What is typed, and what the dialog says above it.
    property alias password: field.text
    readonly property alias prompt: promptLabel.text

    signal passwordGiven(string password)
    signal cancelled

    function ask(wrong, left) {
        wrongPassword = wrong
        attemptsLeft = left === undefined ? 0 : left
        field.text = ""
        open()
        field.forceActiveFocus()
    }

    FontMetrics {
        id: metrics
        font: passwordDialog.font
    }

    objectName: "passwordDialog"
    title: qsTrId("mirelle-vw-password_title")
    modal: true
    // Escape and Back answer as Cancel does (the shortcut below); a tap beside does nothing.
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: Overlay.overlay
    width: Math.min(parent ? parent.width - unit * 2 : unit * 22, unit * 22)
    standardButtons: Dialog.Ok | Dialog.Cancel

    onAccepted: {
        var password = field.text
        field.text = ""
        passwordGiven(password)
    }
    onRejected: {
        field.text = ""
        cancelled()
    }

    Column {
        width: passwordDialog.availableWidth
        spacing: passwordDialog.unit * 0.6

        // Inside the dialog's own items, so that the modal dialog does not block it.
        Shortcut {
            sequences: ["Esc", "Back"]
            enabled: passwordDialog.visible
            onActivated: passwordDialog.reject()
        }
        Label {
            id: promptLabel
            objectName: "passwordPrompt"
            width: parent.width
            wrapMode: Label.Wrap
            color: passwordDialog.wrongPassword ? "#b00020" : palette.windowText
            text: !passwordDialog.wrongPassword
                  ? qsTrId("mirelle-vw-password_prompt").arg(passwordDialog.documentName)
                  : passwordDialog.attemptsLeft > 0
                    ? qsTrId("mirelle-vw-password_wrong").arg(passwordDialog.attemptsLeft)
                    : qsTrId("mirelle-vw-password_wrong_again")
        }
        TextField {
            id: field
            objectName: "passwordField"
            width: parent.width
            echoMode: TextInput.Password
            inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            onAccepted: passwordDialog.accept()
        }
    }
}
