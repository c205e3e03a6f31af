import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Controls.Material 2.12
import Mirelle.Documents 1.0

// The steps of an export as PDF, then where the PDF went or why there is none.
Dialog {
    id: exportDialog

    // One line of text, the measure of every size.
    readonly property real unit: metrics.height
    // The export whose steps the dialog shows.
    property PdfExport exporter
    // Where the PDF lands, as the user names the folder.
    property string folderName

    readonly property int status: exporter ? exporter.status : PdfExport.Idle
    readonly property string sourceName: exporter ? exporter.sourcePath.replace(/^.*\//, "") : ""
    readonly property string targetName: exporter ? exporter.targetPath.replace(/^.*\//, "") : ""

    FontMetrics {
        id: metrics
        font: exportDialog.font
    }

    objectName: "exportDialog"
    title: qsTrId("mirelle-me-export_pdf")
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(parent.width - unit * 2, unit * 26)
    standardButtons: Dialog.Close

    Column {
        width: exportDialog.availableWidth
        spacing: exportDialog.unit * 0.75

        Label {
            objectName: "exportStatus"
            text: {
                switch (exportDialog.status) {
                case PdfExport.Starting:
                    return qsTrId("mirelle-la-export_starting")
                case PdfExport.Opening:
                    return qsTrId("mirelle-la-export_opening").arg(exportDialog.sourceName)
                case PdfExport.Saving:
                    return qsTrId("mirelle-la-export_saving").arg(exportDialog.targetName)
                case PdfExport.Finished:
                    return qsTrId("mirelle-la-export_done").arg(exportDialog.targetName).arg(exportDialog.folderName)
                case PdfExport.Failed:
                    return qsTrId("mirelle-la-export_failed").arg(exportDialog.sourceName)
                }
                return ""
            }
            wrapMode: Label.Wrap
            width: parent.width
        }
        ProgressBar {
            objectName: "exportProgress"
            visible: exportDialog.exporter !== null && exportDialog.exporter.running
            value: exportDialog.exporter ? exportDialog.exporter.progress : 0
            width: parent.width
        }
        Label {
            objectName: "exportFailure"
            visible: exportDialog.status === PdfExport.Failed
            text: {
                switch (exportDialog.exporter ? exportDialog.exporter.failure : PdfExport.NoFailure) {
                case PdfExport.OfficeFailed:
                    return qsTrId("mirelle-la-export_office_failed")
                case PdfExport.OpenFailed:
                    return qsTrId("mirelle-la-export_open_failed")
                case PdfExport.SaveFailed:
                    return qsTrId("mirelle-la-export_save_failed")
                }
                return ""
            }
            color: Material.color(Material.Red)
            wrapMode: Label.Wrap
            width: parent.width
        }
    }
}
