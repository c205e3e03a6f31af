import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12

// What the viewer shows while the worker loads: the name and the progress.
Rectangle {
    id: pane

    property string name
    property real progress: 0
    property real unit: 16

    color: "#f4f5f7"

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(pane.width - pane.unit * 3, pane.unit * 24)
        spacing: pane.unit
        Label {
            objectName: "loadingLabel"
            text: qsTrId("mirelle-vw-loading").arg(pane.name)
            wrapMode: Label.Wrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
        }
        ProgressBar {
            objectName: "loadingProgress"
            from: 0
            to: 1
            value: pane.progress
            indeterminate: pane.progress <= 0
            Layout.fillWidth: true
        }
    }
}
