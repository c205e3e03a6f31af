import QtQuick 2.12
import Nimbra.Office.Files 1.0
import Mirelle.Documents 1.0

// The icon of a document's kind: the icon theme's for its MIME type, else one of our own.
// Templates share their family's icon; drawings and PDFs have their own.
ThemeIcon {
    id: icon

    property int documentClass: DocumentListModel.UnknownDocument

    // By family, each named as its bundled picture.
    readonly property var kinds: ({
        text: { label: qsTrId("mirelle-la-badge_text"), name: qsTrId("mirelle-la-class_text"),
            theme: "x-office-document" },
        plaintext: { label: qsTrId("mirelle-la-badge_plain"), name: qsTrId("mirelle-la-class_plain"),
            theme: "text-x-generic" },
        spreadsheet: { label: qsTrId("mirelle-la-badge_sheet"), name: qsTrId("mirelle-la-class_sheet"),
            theme: "x-office-spreadsheet" },
        presentation: { label: qsTrId("mirelle-la-badge_slides"), name: qsTrId("mirelle-la-class_slides"),
            theme: "x-office-presentation" },
        drawing: { label: qsTrId("mirelle-la-badge_other"), name: qsTrId("mirelle-la-class_drawing"),
            theme: "x-office-drawing" },
        pdf: { label: qsTrId("mirelle-la-badge_pdf"), name: qsTrId("mirelle-la-class_pdf"),
            theme: "application-pdf" },
        other: { label: qsTrId("mirelle-la-badge_other"), name: qsTrId("mirelle-la-class_other"),
            theme: "application-x-generic" }
    })
    readonly property string family: DocumentFamily.of(documentClass, mimeType)
    readonly property var kind: kinds[family]
    // The short name of the kind, for whom the picture does not speak.
    readonly property string label: kind.label
    // The kind in words, for the details of a document.
    readonly property string kindName: kind.name

    objectName: "classIcon"
    names: [kind.theme]
    fallback: "qrc:/mirelle/icons/" + family + ".svg"
    Accessible.role: Accessible.Graphic
    Accessible.name: kind.name
}
