import QtQuick 2.12
import QtQuick.Controls 2.12
import Nimbra.Office.Files 1.0

// A coloured tile naming the kind of a document.
Rectangle {
    id: badge

    property int documentClass: DocumentListModel.UnknownDocument

    readonly property var kinds: {
        var k = {}
        k[DocumentListModel.TextDocument] = { label: qsTrId("mirelle-la-badge_text"), color: "#2b5797" }
        k[DocumentListModel.PlainTextDocument] = { label: qsTrId("mirelle-la-badge_plain"), color: "#6d6d6d" }
        k[DocumentListModel.SpreadSheetDocument] = { label: qsTrId("mirelle-la-badge_sheet"), color: "#1e7145" }
        k[DocumentListModel.PresentationDocument] = { label: qsTrId("mirelle-la-badge_slides"), color: "#c75b12" }
        k[DocumentListModel.PDFDocument] = { label: qsTrId("mirelle-la-badge_pdf"), color: "#b91d47" }
        return k
    }
    readonly property var kind: kinds[documentClass] || { label: qsTrId("mirelle-la-badge_other"), color: "#7f7f7f" }

    objectName: "classBadge"
    implicitWidth: 48
    implicitHeight: 48
    radius: 6
    color: kind.color

    Label {
        objectName: "badgeLabel"
        anchors.centerIn: parent
        width: parent.width - 4
        horizontalAlignment: Text.AlignHCenter
        text: badge.kind.label
        color: "white"
        font.pixelSize: 11
        font.bold: true
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 7
    }
}
