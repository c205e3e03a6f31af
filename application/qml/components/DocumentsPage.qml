import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Controls.Material 2.12
import QtQuick.Layouts 1.12
import QtQuick.Window 2.12
import Nimbra.Office.Files 1.0
import Mirelle.Documents 1.0

// Lists a provider's documents, sorted and searchable. A tap on a row opens the document;
// its menu exports it as PDF, shows its details or deletes it after a question. The list
// follows the documents folder by itself.
Page {
    id: page

    property QtObject provider
    property color accent: "#2f6fb3"
    // One line of text; every size of the page is a multiple of it, so the page grows with
    // the font and thereby with the screen's density.
    readonly property real unit: metrics.height
    // Wide windows get a centred column instead of rows across the whole screen.
    readonly property real columnWidth: Math.min(width, unit * 44)
    // The moment relative times are counted from; moves on every minute.
    property date now: new Date()

    // The folder has documents, but none of them matches the search.
    readonly property bool searchHidesAll: provider !== null && provider.model.rowCount > 0
                                           && rowsShown === 0
    // Rows that pass the search; counted from the view's model, which changes before the list.
    property int rowsShown: 0

    // A document was chosen to be shown.
    signal openDocument(string path)

    function refresh() {
        if (provider)
            provider.startSearch()
    }

    objectName: "documentsPage"
    title: qsTrId("mirelle-he-localfiles_title")
    Material.accent: accent
    Material.primary: accent
    // The base size of text: 14 at the 96 dpi of a desktop, more where the system's
    // logical density says the screen is finer.
    font.pixelSize: Math.round(14 * Math.max(1, Screen.logicalPixelDensity * 25.4 / 96))

    FontMetrics {
        id: metrics
        font: page.font
    }

    Timer {
        interval: 60 * 1000
        repeat: true
        running: true
        onTriggered: page.now = new Date()
    }

    FolderWatcher {
        id: watcher
        objectName: "folderWatcher"
        onContentChanged: page.refresh()
    }

    PdfExport {
        id: exporter
        objectName: "pdfExport"
        onFinished: exportDialog.open()
    }

    FilterModel {
        id: documents
        objectName: "documentsModel"
        sourceModel: page.provider ? page.provider.model : null
        filterCaseSensitivity: Qt.CaseInsensitive
        // A new order starts at its beginning, not where the old one was scrolled to.
        onSortParameterChanged: list.positionViewAtBeginning()
        onRowsInserted: page.rowsShown = rowCount()
        onRowsRemoved: page.rowsShown = rowCount()
        onModelReset: page.rowsShown = rowCount()
        onLayoutChanged: page.rowsShown = rowCount()
    }

    header: ToolBar {
        Material.foreground: "white"
        // The style's bar is 48 pixels whatever the density; this one follows the font.
        implicitHeight: Math.round(page.unit * 2.8)

        // In line with the list below it, which keeps to a column on wide screens.
        RowLayout {
            width: page.columnWidth - page.unit * 1.25
            height: parent.height
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.horizontalCenterOffset: page.unit * 0.375
            Label {
                objectName: "pageTitle"
                text: page.title
                font.pixelSize: page.font.pixelSize * 1.45
                font.weight: Font.Medium
                elide: Label.ElideRight
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "refreshButton"
                text: qsTrId("mirelle-bt-refresh")
                display: AbstractButton.IconOnly
                icon.name: "view-refresh"
                icon.source: "qrc:/mirelle/icons/refresh.svg"
                icon.width: page.unit * 1.4
                icon.height: page.unit * 1.4
                ToolTip.visible: hovered
                ToolTip.text: text
                onClicked: page.refresh()
            }
        }
    }

    ColumnLayout {
        width: page.columnWidth
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        spacing: 0

        RowLayout {
            spacing: page.unit * 0.5
            Layout.fillWidth: true
            Layout.leftMargin: page.unit
            Layout.rightMargin: page.unit * 0.5
            Layout.topMargin: page.unit * 0.25

            TextField {
                id: searchField
                objectName: "searchField"
                placeholderText: qsTrId("mirelle-ph-search")
                inputMethodHints: Qt.ImhNoPredictiveText
                selectByMouse: true
                rightPadding: clearButton.width
                Layout.fillWidth: true
                onTextChanged: documents.setFilterFixedString(text)

                ToolButton {
                    id: clearButton
                    objectName: "clearSearchButton"
                    text: qsTrId("mirelle-bt-clear_search")
                    display: AbstractButton.IconOnly
                    icon.name: "edit-clear"
                    icon.source: "qrc:/mirelle/icons/clear.svg"
                    icon.width: page.unit
                    icon.height: page.unit
                    visible: searchField.text.length > 0
                    focusPolicy: Qt.NoFocus
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    onClicked: searchField.clear()
                }
            }
            ComboBox {
                id: sortBox
                objectName: "sortBox"
                // Same order as the entries below.
                readonly property var parameters: [FilterModel.Date, FilterModel.Name, FilterModel.Type]
                // Wide enough for the longest entry in any language, never more than a good
                // part of the row.
                readonly property real widestEntry: {
                    var widest = 0
                    for (var i = 0; i < model.length; ++i)
                        widest = Math.max(widest, sortMetrics.advanceWidth(model[i]))
                    return widest
                }
                flat: true
                model: [qsTrId("mirelle-la-sort_date"), qsTrId("mirelle-la-sort_name"),
                    qsTrId("mirelle-la-sort_type")]
                Layout.preferredWidth: Math.min(widestEntry + leftPadding + rightPadding
                                                + indicator.width + page.unit,
                                                page.columnWidth * 0.45)

                FontMetrics {
                    id: sortMetrics
                    font: sortBox.font
                }
                onCurrentIndexChanged: documents.sortParameter = parameters[currentIndex]
            }
        }

        ListView {
            id: list
            objectName: "documentList"

            // How far the list is pulled past its top before letting go refreshes it.
            readonly property real pullDistance: page.unit * 3
            readonly property bool pulledFar: verticalOvershoot <= -pullDistance

            model: documents
            clip: true
            Layout.fillWidth: true
            Layout.fillHeight: true
            ScrollBar.vertical: ScrollBar {}
            onDragEnded: {
                if (pulledFar)
                    page.refresh()
            }
            delegate: DocumentDelegate {
                id: documentRow
                width: list.width
                now: page.now
                onClicked: page.openDocument(filePath)
                onMenuRequested: rowMenu.openFor(documentRow, atX, atY)
            }

            Label {
                objectName: "pullHint"
                text: list.pulledFar ? qsTrId("mirelle-la-release_refresh") : qsTrId("mirelle-la-pull_refresh")
                visible: list.verticalOvershoot < -page.unit
                opacity: Math.min(1, -list.verticalOvershoot / list.pullDistance)
                anchors.horizontalCenter: parent.horizontalCenter
                y: (-list.verticalOvershoot - height) / 2
            }
        }
    }

    // The folder holds no document at all. A column, not a layout: wrapped text in a layout
    // of a fixed width rearranges itself in a loop.
    Column {
        objectName: "emptyView"
        visible: page.provider !== null && page.provider.ready && page.provider.model.rowCount === 0
        width: Math.min(page.width - page.unit * 3, page.unit * 26)
        anchors.centerIn: parent
        spacing: page.unit * 0.75

        Image {
            source: "qrc:/mirelle/icons/folder.svg"
            sourceSize.width: page.unit * 4
            sourceSize.height: page.unit * 4
            opacity: 0.25
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Label {
            objectName: "emptyState"
            text: qsTrId("mirelle-la-localfiles_description")
            wrapMode: Label.WordWrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: page.font.pixelSize * 1.2
            width: parent.width
        }
        Label {
            objectName: "emptyFolder"
            text: qsTrId("mirelle-la-empty_folder").arg(watcher.folderName).arg(watcher.path)
            textFormat: Text.PlainText
            wrapMode: Label.WrapAtWordBoundaryOrAnywhere
            horizontalAlignment: Text.AlignHCenter
            opacity: 0.7
            width: parent.width
        }
        Label {
            objectName: "emptyHowTo"
            text: qsTrId("mirelle-la-empty_how")
            wrapMode: Label.WordWrap
            horizontalAlignment: Text.AlignHCenter
            opacity: 0.7
            width: parent.width
        }
    }

    // The folder has documents, but the search hides all of them.
    ColumnLayout {
        objectName: "noMatchView"
        visible: page.searchHidesAll
        anchors.centerIn: parent
        spacing: page.unit * 0.5

        Label {
            objectName: "noMatches"
            text: qsTrId("mirelle-la-no_matches")
            font.pixelSize: page.font.pixelSize * 1.2
            Layout.alignment: Qt.AlignHCenter
        }
        Button {
            objectName: "noMatchClearButton"
            text: qsTrId("mirelle-bt-clear_search")
            flat: true
            Layout.alignment: Qt.AlignHCenter
            onClicked: searchField.clear()
        }
    }

    Menu {
        id: rowMenu
        objectName: "rowMenu"
        Material.accent: page.accent

        // The row the menu was opened for.
        property Item row

        function openFor(item, x, y) {
            row = item
            popup(item, x, y)
        }

        MenuItem {
            objectName: "openItem"
            text: qsTrId("mirelle-me-open")
            onTriggered: page.openDocument(rowMenu.row.filePath)
        }
        MenuItem {
            objectName: "exportItem"
            text: qsTrId("mirelle-me-export_pdf")
            // A PDF is what the export would make.
            enabled: !exporter.running && rowMenu.row !== null
                     && rowMenu.row.fileDocumentClass !== DocumentListModel.PDFDocument
            onTriggered: {
                exporter.exportDocument(rowMenu.row.filePath)
                exportDialog.open()
            }
        }
        MenuItem {
            objectName: "detailsItem"
            text: qsTrId("mirelle-me-details")
            onTriggered: detailsDialog.show(rowMenu.row)
        }
        MenuSeparator {}
        MenuItem {
            objectName: "deleteItem"
            text: qsTrId("mirelle-bt-delete")
            Material.foreground: Material.Red
            onTriggered: deleteDialog.ask(rowMenu.row.filePath, rowMenu.row.fileName)
        }
    }

    Dialog {
        id: deleteDialog
        objectName: "deleteDialog"
        Material.accent: page.accent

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
        width: Math.min(page.width - page.unit * 2, page.unit * 26)

        Label {
            objectName: "deleteQuestion"
            width: deleteDialog.availableWidth
            wrapMode: Label.Wrap
            text: qsTrId("mirelle-la-delete_question").arg(deleteDialog.fileName)
        }

        footer: DialogButtonBox {
            Button {
                objectName: "cancelDeleteButton"
                text: qsTrId("mirelle-bt-cancel")
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            // Destructive: filled in red, apart from the harmless choice.
            Button {
                objectName: "confirmDeleteButton"
                text: qsTrId("mirelle-bt-delete")
                highlighted: true
                Material.accent: Material.Red
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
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
    DetailsDialog {
        id: detailsDialog
        Material.accent: page.accent
    }

    ExportDialog {
        id: exportDialog
        exporter: exporter
        folderName: watcher.folderName
        Material.accent: page.accent
    }
}
