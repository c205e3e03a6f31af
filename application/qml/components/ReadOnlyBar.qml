import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12

// Why the document cannot be edited, where the Edit button would be of use; for someone else's
// lock file, "Edit anyway" once the user has agreed to break it.
Pane {
    id: bar

    property var view
    property real unit: 16
    property color accent: "#2f6fb3"

    // The lock could not be broken (another one was written meanwhile, the folder refuses).
    signal editAnywayFailed

    objectName: "readOnlyBar"
    visible: view.readOnlyReason.length > 0
    padding: unit * 0.4
    leftPadding: unit * 0.8
    background: Rectangle {
        color: "#fff3d4"
    }

    RowLayout {
        anchors.fill: parent
        spacing: bar.unit * 0.5
        Label {
            objectName: "readOnlyReason"
            text: bar.view.readOnlyReason
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Button {
            objectName: "editAnywayButton"
            visible: bar.view.canEditAnyway
            flat: true
            text: qsTrId("mirelle-vw-edit_anyway")
            palette.buttonText: bar.accent
            onClicked: question.open()
        }
    }

    Dialog {
        id: question
        objectName: "editAnywayDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - bar.unit * 2 : bar.unit * 22, bar.unit * 22)
        modal: true
        title: qsTrId("mirelle-vw-edit_anyway")
        standardButtons: Dialog.Yes | Dialog.No
        palette.buttonText: bar.accent

        Label {
            objectName: "editAnywayQuestion"
            width: question.availableWidth
            wrapMode: Text.Wrap
            text: qsTrId("mirelle-vw-edit_anyway_question").arg(
                      bar.view.lockHolder.length > 0 ? bar.view.lockHolder
                                                     : qsTrId("mirelle-vw-someone_else"))
        }

        onAccepted: {
            if (!bar.view.editAnyway())
                bar.editAnywayFailed()
        }
    }
}
