import QtQuick 2.12
import Nimbra.Office.Files 1.0
import Mirelle.Documents 1.0

// The icon of a document's kind: the icon theme's for its MIME type, else one of our own.
ThemeIcon {
    id: icon

    property int documentClass: DocumentListModel.UnknownDocument

    readonly property var kinds: {
        var k = {}
        k[DocumentListModel.TextDocument] = { label: qsTrId("mirelle-la-badge_text"),
            name: qsTrId("mirelle-la-class_text"), theme: "x-office-document", picture: "text" }
        k[DocumentListModel.PlainTextDocument] = { label: qsTrId("mirelle-la-badge_plain"),
            name: qsTrId("mirelle-la-class_plain"), theme: "text-x-generic", picture: "plaintext" }
        k[DocumentListModel.SpreadSheetDocument] = { label: qsTrId("mirelle-la-badge_sheet"),
            name: qsTrId("mirelle-la-class_sheet"), theme: "x-office-spreadsheet", picture: "spreadsheet" }
        k[DocumentListModel.PresentationDocument] = { label: qsTrId("mirelle-la-badge_slides"),
            name: qsTrId("mirelle-la-class_slides"), theme: "x-office-presentation", picture: "presentation" }
        k[DocumentListModel.PDFDocument] = { label: qsTrId("mirelle-la-badge_pdf"),
            name: qsTrId("mirelle-la-class_pdf"), theme: "application-pdf", picture: "pdf" }
        return k
    }
    // Drawings have no class of their own; their MIME type tells them apart.
    readonly property var kind: kinds[documentClass]
        || (mimeType.indexOf("graphics") >= 0
            ? { label: qsTrId("mirelle-la-badge_other"), name: qsTrId("mirelle-la-class_drawing"),
                theme: "x-office-drawing", picture: "drawing" }
            : { label: qsTrId("mirelle-la-badge_other"), name: qsTrId("mirelle-la-class_other"),
                theme: "application-x-generic", picture: "other" })
    // The short name of the kind, for whom the picture does not speak.
    readonly property string label: kind.label
    // The kind in words, for the details of a document.
    readonly property string kindName: kind.name

    objectName: "classIcon"
    names: [kind.theme]
    fallback: "qrc:/mirelle/icons/" + kind.picture + ".svg"
    Accessible.role: Accessible.Graphic
    Accessible.name: kind.name
}
