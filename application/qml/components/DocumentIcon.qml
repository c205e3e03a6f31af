import QtQuick 2.12
import Nimbra.Office.Files 1.0
import Mirelle.Documents 1.0
import "formats.js" as Formats

// The icon of a document's kind: the icon theme's for its MIME type, else one of our own.
// Templates share their family's icon; drawings and PDFs have their own.
ThemeIcon {
    id: icon

    property int documentClass: DocumentListModel.UnknownDocument

    readonly property var kinds: ({
        text: { label: qsTrId("mirelle-la-badge_text"), name: qsTrId("mirelle-la-class_text"),
            theme: "x-office-document", picture: "text" },
        plain: { label: qsTrId("mirelle-la-badge_plain"), name: qsTrId("mirelle-la-class_plain"),
            theme: "text-x-generic", picture: "plaintext" },
        sheet: { label: qsTrId("mirelle-la-badge_sheet"), name: qsTrId("mirelle-la-class_sheet"),
            theme: "x-office-spreadsheet", picture: "spreadsheet" },
        slides: { label: qsTrId("mirelle-la-badge_slides"), name: qsTrId("mirelle-la-class_slides"),
            theme: "x-office-presentation", picture: "presentation" },
        drawing: { label: qsTrId("mirelle-la-badge_other"), name: qsTrId("mirelle-la-class_drawing"),
            theme: "x-office-drawing", picture: "drawing" },
        pdf: { label: qsTrId("mirelle-la-badge_pdf"), name: qsTrId("mirelle-la-class_pdf"),
            theme: "application-pdf", picture: "pdf" },
        other: { label: qsTrId("mirelle-la-badge_other"), name: qsTrId("mirelle-la-class_other"),
            theme: "application-x-generic", picture: "other" }
    })
    readonly property var classFamilies: {
        var f = {}
        f[DocumentListModel.TextDocument] = "text"
        f[DocumentListModel.PlainTextDocument] = "plain"
        f[DocumentListModel.SpreadSheetDocument] = "sheet"
        f[DocumentListModel.PresentationDocument] = "slides"
        f[DocumentListModel.PDFDocument] = "pdf"
        return f
    }
    // The class where it says, else the MIME type's family.
    readonly property string family: classFamilies[documentClass] || Formats.family(mimeType) || "other"
    readonly property var kind: kinds[family]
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
