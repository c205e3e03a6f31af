import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Nimbra.Office.Viewer 1.0

// Above a sheet being edited: the selected cell's address and its content or formula, which
// can be edited here and set in one go (Enter), as in the office's own formula bar.
Pane {
    id: bar

    property var cells
    property real unit: 16
    property color accent: "#2f6fb3"

    // Done with the bar: the keys go back to the sheet.
    signal finished

    objectName: "sheetEditBar"
    visible: cells.active
    padding: unit * 0.3
    background: Rectangle {
        color: "#f1f3f4"
    }

    RowLayout {
        anchors.fill: parent
        spacing: bar.unit * 0.5
        Label {
            objectName: "cellAddress"
            text: bar.cells.address
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            Layout.preferredWidth: bar.unit * 3.5
        }
        TextField {
            id: field
            objectName: "formulaField"
            Layout.fillWidth: true
            selectByMouse: true
            text: bar.cells.formula
            // The office's word, unless the user is writing here.
            Connections {
                target: bar.cells
                function onFormulaChanged() {
                    if (!field.activeFocus)
                        field.text = bar.cells.formula
                }
            }
            onAccepted: {
                bar.cells.commitFormula(text)
                bar.finished()
            }
            Keys.onEscapePressed: {
                text = bar.cells.formula
                bar.finished()
            }
        }
    }
}
