import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import "formats.js" as Formats

// What the list knows of one document: path, kind, MIME type, size and last read.
Dialog {
    id: detailsDialog

    // One line of text, the measure of every size.
    readonly property real unit: metrics.height

    // Each entry: [label, value]; filled when the dialog opens, so it stays as it was
    // even when the row goes away meanwhile.
    property var entries: []

    function show(row) {
        var icon = findIcon(row)
        entries = [
            [qsTrId("mirelle-la-details_path"), row.filePath],
            [qsTrId("mirelle-la-details_type"), row.fileType.length > 0
                ? qsTrId("mirelle-la-details_kind_suffix").arg(icon.kindName).arg(row.fileType)
                : icon.kindName],
            [qsTrId("mirelle-la-details_mime"), row.fileMimeType],
            [qsTrId("mirelle-la-details_size"), qsTrId("mirelle-la-size_exact").arg(
                 Formats.size(row.fileSize, Qt.locale())).arg(Number(row.fileSize).toLocaleString(Qt.locale(), "f", 0))],
            [qsTrId("mirelle-la-details_read"), row.fileRead.toLocaleString(Qt.locale(), Locale.LongFormat)]
        ]
        title = row.fileName
        // Opened once the new rows are laid out, so that it grows in at its final size.
        Qt.callLater(open)
    }

    function findIcon(item) {
        if (item.objectName === "classIcon")
            return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = findIcon(item.children[i])
            if (found)
                return found
        }
        return null
    }

    objectName: "detailsDialog"
    modal: true

    FontMetrics {
        id: metrics
        font: detailsDialog.font
    }

    anchors.centerIn: Overlay.overlay
    width: Math.min(parent.width - unit * 2, unit * 30)
    standardButtons: Dialog.Close

    GridLayout {
        width: detailsDialog.availableWidth
        columns: 2
        columnSpacing: detailsDialog.unit
        rowSpacing: detailsDialog.unit * 0.5
        Repeater {
            model: detailsDialog.entries.length * 2
            Label {
                readonly property var entry: detailsDialog.entries[Math.floor(index / 2)]
                readonly property bool isValue: index % 2 === 1
                objectName: isValue ? "detailsValue" : "detailsName"
                text: entry[isValue ? 1 : 0]
                textFormat: Text.PlainText
                font.weight: isValue ? Font.Normal : Font.Medium
                opacity: isValue ? 1 : 0.7
                wrapMode: isValue ? Label.WrapAnywhere : Label.NoWrap
                Layout.fillWidth: isValue
                Layout.alignment: Qt.AlignTop
            }
        }
    }
}
