import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12

// The search field of the viewer with previous and next.
ToolBar {
    id: bar

    property QtObject view
    property real unit: 16
    readonly property alias text: field.text
    readonly property string closeGlyph: "\u2715"

    function show() {
        visible = true
        field.forceActiveFocus()
        field.selectAll()
    }

    function close() {
        visible = false
        view.forceActiveFocus()
    }

    visible: false

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: bar.unit * 0.5
        anchors.rightMargin: bar.unit * 0.5
        TextField {
            id: field
            objectName: "findField"
            placeholderText: qsTrId("mirelle-vw-find_placeholder")
            inputMethodHints: Qt.ImhNoPredictiveText
            selectByMouse: true
            Layout.fillWidth: true
            onAccepted: bar.view.findText(text, false)
        }
        ToolButton {
            objectName: "findPrevious"
            text: qsTrId("mirelle-vw-find_previous")
            enabled: field.text.length > 0
            onClicked: bar.view.findText(field.text, true)
        }
        ToolButton {
            objectName: "findNext"
            text: qsTrId("mirelle-vw-find_next")
            enabled: field.text.length > 0
            onClicked: bar.view.findText(field.text, false)
        }
        ToolButton {
            text: bar.closeGlyph
            Accessible.name: qsTrId("mirelle-vw-find_close")
            onClicked: bar.close()
        }
    }
}
