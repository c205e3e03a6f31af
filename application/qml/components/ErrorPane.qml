import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12

// The viewer's failure in words, with the ways out.
Rectangle {
    id: pane

    property string message
    property bool canReopen: false
    property real unit: 16

    signal reopen
    signal back

    color: "#f4f5f7"

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(pane.width - pane.unit * 3, pane.unit * 24)
        spacing: pane.unit
        Label {
            objectName: "errorMessage"
            text: pane.message
            wrapMode: Label.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: pane.unit * 1.1
            Layout.fillWidth: true
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: pane.unit
            Button {
                objectName: "reopenButton"
                visible: pane.canReopen
                text: qsTrId("mirelle-vw-reopen")
                onClicked: pane.reopen()
            }
            Button {
                objectName: "errorBackButton"
                text: qsTrId("mirelle-vw-back")
                onClicked: pane.back()
            }
        }
    }
}
