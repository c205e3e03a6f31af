import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12

// One document row: class badge, name, size and last-read time, delete button.
ItemDelegate {
    id: row

    // Roles of the document list, by name.
    required property string fileName
    required property string filePath
    // A 64-bit byte count: an int property would wrap sizes of 2 GiB and more.
    required property real fileSize
    required property var fileRead
    required property int fileDocumentClass

    signal deleteRequested

    function humanSize(bytes) {
        if (bytes < 1024)
            return qsTrId("mirelle-la-size_bytes").arg(bytes)
        if (bytes < 1024 * 1024)
            return qsTrId("mirelle-la-size_kb").arg((bytes / 1024).toFixed(1))
        if (bytes < 1024 * 1024 * 1024)
            return qsTrId("mirelle-la-size_mb").arg((bytes / (1024 * 1024)).toFixed(1))
        return qsTrId("mirelle-la-size_gb").arg((bytes / (1024 * 1024 * 1024)).toFixed(1))
    }

    objectName: "documentRow"
    height: Math.max(64, content.implicitHeight + 16)

    contentItem: RowLayout {
        id: content
        spacing: 12

        ClassBadge {
            documentClass: row.fileDocumentClass
            Layout.alignment: Qt.AlignVCenter
        }

        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Label {
                objectName: "nameLabel"
                text: row.fileName
                font.pixelSize: 16
                elide: Label.ElideMiddle
                Layout.fillWidth: true
            }
            Label {
                objectName: "detailsLabel"
                text: qsTrId("mirelle-la-document_details").arg(row.humanSize(row.fileSize)).arg(
                          Qt.formatDateTime(row.fileRead, Qt.locale().dateTimeFormat(Locale.ShortFormat)))
                font.pixelSize: 12
                color: palette.mid
                elide: Label.ElideRight
                Layout.fillWidth: true
            }
        }

        ToolButton {
            objectName: "deleteButton"
            text: qsTrId("mirelle-bt-delete")
            onClicked: row.deleteRequested()
        }
    }
}
