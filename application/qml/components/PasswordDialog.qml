import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Controls.Material 2.12
import QtQuick.Layouts 1.12

// Asks for the password a document opens with. The text entered goes to the view once and
// is cleared at once, whatever the answer.
Dialog {
    id: dialog

    property string fileName
    // The password tried did not open the document.
    property bool again: false
    property real unit: 16
    property color accent: "#2f6fb3"
    // What is typed, and what the dialog says above it.
    property alias password: field.text
    readonly property alias prompt: promptLabel.text

    signal passwordEntered(string entered)
    signal cancelled

    function ask(wrong) {
        again = wrong
        field.text = ""
        open()
        field.forceActiveFocus()
    }

    objectName: "passwordDialog"
    Material.accent: accent
    title: qsTrId("mirelle-vw-password_title")
    modal: true
    // Escape and Back answer as Cancel does; a tap beside the dialog does nothing.
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: Overlay.overlay
    width: Math.min(parent ? parent.width - unit * 2 : unit * 20, unit * 22)
    standardButtons: Dialog.Ok | Dialog.Cancel

    onAccepted: {
        var entered = field.text
        field.text = ""
        dialog.passwordEntered(entered)
    }
    onRejected: {
        field.text = ""
        dialog.cancelled()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: dialog.unit * 0.6
        // Inside the dialog's own items, so that the modal dialog does not block it.
        Shortcut {
            sequences: ["Esc", "Back"]
            enabled: dialog.visible
            onActivated: dialog.reject()
        }
        Label {
            id: promptLabel
            objectName: "passwordPrompt"
            text: dialog.again ? qsTrId("mirelle-vw-password_wrong")
                               : qsTrId("mirelle-vw-password_prompt").arg(dialog.fileName)
            color: dialog.again ? "#b00020" : palette.windowText
            wrapMode: Label.Wrap
            Layout.fillWidth: true
        }
        TextField {
            id: field
            objectName: "passwordField"
            echoMode: TextInput.Password
            inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            placeholderText: qsTrId("mirelle-vw-password_title")
            Layout.fillWidth: true
            onAccepted: dialog.accept()
        }
    }
}
