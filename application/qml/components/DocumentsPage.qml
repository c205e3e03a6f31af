import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Nimbra.Office.Files 1.0

// Lists a provider's documents, sorted and searchable, with deletion after a question.
Page {
    id: page

    property QtObject provider
    property color accent: "#2f6fb3"
    // Wide windows get a centred column instead of rows across the whole screen.
    readonly property real columnWidth: Math.min(width, 960)

    // The user picked a document to read.
    signal openDocument(string path)

    objectName: "documentsPage"
    title: qsTrId("mirelle-he-localfiles_title")

    FilterModel {
        id: documents
        objectName: "documentsModel"
        sourceModel: page.provider ? page.provider.model : null
        filterCaseSensitivity: Qt.CaseInsensitive
    }

    header: ToolBar {
        palette.windowText: "white"
        palette.buttonText: "white"
        background: Rectangle {
            implicitHeight: 48
            color: page.accent
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            Label {
                objectName: "pageTitle"
                text: page.title
                font.pixelSize: 20
                font.bold: true
                elide: Label.ElideRight
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "refreshButton"
                text: qsTrId("mirelle-bt-refresh")
                onClicked: page.provider.startSearch()
            }
        }
    }

    ColumnLayout {
        width: page.columnWidth
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.topMargin: 8
        spacing: 4

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            TextField {
                id: searchField
                objectName: "searchField"
                placeholderText: qsTrId("mirelle-ph-search")
                inputMethodHints: Qt.ImhNoPredictiveText
                selectByMouse: true
                Layout.fillWidth: true
                onTextChanged: documents.setFilterFixedString(text)
            }
            ComboBox {
                id: sortBox
                objectName: "sortBox"
                // Same order as the entries below.
                readonly property var parameters: [FilterModel.Date, FilterModel.Name, FilterModel.Type]
                model: [qsTrId("mirelle-la-sort_date"), qsTrId("mirelle-la-sort_name"),
                    qsTrId("mirelle-la-sort_type")]
                onCurrentIndexChanged: documents.sortParameter = parameters[currentIndex]
            }
        }

        ListView {
            id: list
            objectName: "documentList"
            model: documents
            clip: true
            Layout.fillWidth: true
            Layout.fillHeight: true
            ScrollBar.vertical: ScrollBar {}
            delegate: DocumentDelegate {
                width: list.width
                onDeleteRequested: deleteDialog.ask(filePath, fileName)
                onClicked: page.openDocument(filePath)
            }
        }
    }

    Label {
        objectName: "emptyState"
        // The folder is empty, not merely the search without matches.
        visible: page.provider !== null && page.provider.ready && page.provider.model.rowCount === 0
        text: qsTrId("mirelle-la-localfiles_description")
        wrapMode: Label.WordWrap
        horizontalAlignment: Text.AlignHCenter
        color: palette.mid
        font.pixelSize: 18
        width: Math.min(page.width - 48, 480)
        anchors.centerIn: parent
    }

    Dialog {
        id: deleteDialog
        objectName: "deleteDialog"

        property string filePath
        property string fileName

        function ask(path, name) {
            filePath = path
            fileName = name
            open()
        }

        title: qsTrId("mirelle-he-delete_title")
        modal: true
        anchors.centerIn: Overlay.overlay
        width: Math.min(page.width - 32, 420)

        Label {
            objectName: "deleteQuestion"
            width: deleteDialog.availableWidth
            wrapMode: Label.Wrap
            text: qsTrId("mirelle-la-delete_question").arg(deleteDialog.fileName)
        }

        footer: DialogButtonBox {
            Button {
                objectName: "confirmDeleteButton"
                text: qsTrId("mirelle-bt-delete")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            Button {
                objectName: "cancelDeleteButton"
                text: qsTrId("mirelle-bt-cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }

        onAccepted: page.provider.deleteFile(fileUrl(filePath))

        // The provider matches rows by file URL, which must equal QUrl::fromLocalFile of the
        // path. That URL keeps every character of the path as it is except these three: "%"
        // would start an escape, "#" and "?" would cut the path. Escaping more ("&", "+",
        // "@", "[" ...) gives a URL that names the same file but does not compare equal.
        function fileUrl(path) {
            return "file://" + path.replace(/%/g, "%25").replace(/#/g, "%23").replace(/\?/g, "%3F")
        }
    }
}
