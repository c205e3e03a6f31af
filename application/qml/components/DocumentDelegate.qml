import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import "formats.js" as Formats

// One document row: kind icon, name, size and when it was last read. A tap opens the
// document; a long press or a right click asks for the row's menu.
ItemDelegate {
    id: row

    // Roles of the document list, by name.
    required property string fileName
    required property string filePath
    required property string fileType
    required property string fileMimeType
    // A 64-bit byte count: an int property would wrap sizes of 2 GiB and more.
    required property real fileSize
    required property var fileRead
    required property int fileDocumentClass

    // The moment the relative times are counted from.
    property date now: new Date()
    // One line of text: every size of the row follows it.
    readonly property real unit: metrics.height

    // The menu of this row, to be opened at (atX, atY) in the row.
    signal menuRequested(real atX, real atY)

    objectName: "documentRow"
    padding: unit * 0.5
    leftPadding: unit
    rightPadding: unit
    implicitHeight: Math.max(unit * 4, content.implicitHeight + topPadding + bottomPadding)
    Accessible.name: fileName

    onPressAndHold: menuRequested(pressX, pressY)

    FontMetrics {
        id: metrics
        font: row.font
    }

    // Right button only: a finger's tap reaches a mouse area as a left button and goes on to
    // the row. (A tap handler here hears nothing once the page sits in the application's stack.)
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: row.menuRequested(mouse.x, mouse.y)
    }

    contentItem: RowLayout {
        id: content
        spacing: row.unit

        DocumentIcon {
            documentClass: row.fileDocumentClass
            mimeType: row.fileMimeType
            Layout.preferredWidth: row.unit * 2.5
            Layout.preferredHeight: row.unit * 2.5
            Layout.alignment: Qt.AlignVCenter
        }

        ColumnLayout {
            spacing: row.unit * 0.15
            Layout.fillWidth: true
            Label {
                objectName: "nameLabel"
                text: row.fileName
                font.pixelSize: row.font.pixelSize * 1.1
                elide: Label.ElideMiddle
                Layout.fillWidth: true
            }
            Label {
                objectName: "detailsLabel"
                text: qsTrId("mirelle-la-document_details").arg(Formats.size(row.fileSize, Qt.locale())).arg(
                          Formats.lastRead(row.fileRead, row.now, Qt.locale()))
                font.pixelSize: row.font.pixelSize * 0.9
                opacity: 0.7
                elide: Label.ElideRight
                Layout.fillWidth: true
            }
        }
    }
}
