import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Controls.Material 2.12
import QtQuick.Layouts 1.12
import QtQuick.Window 2.12
import Nimbra.Office.Viewer 1.0

// One document full screen: pages or parts, zoom, find, copy, export, editing; errors in words.
Page {
    id: page

    property string path
    property color accent: "#2f6fb3"
    // Whether the user switched editing on (the Edit button); only while the view is editable.
    property alias editing: view.editing
    readonly property alias view: view
    readonly property string fileName: path.substring(path.lastIndexOf("/") + 1)
    // One line of text: the unit of every size on this page.
    readonly property real unit: metrics.height
    readonly property bool partDocument: view.documentType !== DocumentView.Text
                                         && view.documentType !== DocumentView.Other
    readonly property bool slides: view.documentType === DocumentView.Presentation
                                   || view.documentType === DocumentView.Drawing

    // Symbols, not words: they need no translation.
    readonly property string moreGlyph: "\u22ee"
    readonly property string previousGlyph: "\u2039"
    readonly property string nextGlyph: "\u203a"
    readonly property string undoGlyph: "\u21b6"
    readonly property string redoGlyph: "\u21b7"
    readonly property string boldGlyph: "B"
    readonly property string italicGlyph: "I"
    readonly property string underlineGlyph: "U"

    // The page is done: the list comes back. Unsaved changes were saved or discarded first.
    signal backRequested
    // A file was written next to the documents (an exported PDF).
    signal documentWritten(string path)
    // The document is shown, and with that its file is marked read.
    signal documentRead(string path)

    objectName: "viewerPage"
    title: fileName
    focus: true

    FontMetrics {
        id: metrics
    }

    function fileUrl(localPath) {
        return "file://" + localPath.replace(/%/g, "%25").replace(/#/g, "%23").replace(/\?/g, "%3F")
    }

    function showNotice(text) {
        notice.text = text
        notice.open()
        noticeTimer.restart()
    }

    // What leaving the page does once the document's changes are saved or discarded: "back"
    // to the list, "close" the window.
    property string pendingLeave: ""

    // Back, and the window's close: a document with unsaved changes asks first.
    function leave(how) {
        if (view.modified || view.saving) {
            unsavedDialog.leaving = how
            unsavedDialog.open()
            return false
        }
        page.finishLeaving(how)
        return true
    }

    function finishLeaving(how) {
        if (how === "close")
            page.Window.window.close()
        else
            page.backRequested()
    }

    Connections {
        target: page.Window.window
        function onClosing(close) {
            if (page.pendingLeave !== "close" && (view.modified || view.saving)) {
                close.accepted = false
                page.leave("close")
            }
        }
    }

    Shortcut {
        sequences: ["Esc", "Back"]
        onActivated: {
            notice.close()
            if (view.editing)
                view.editing = false
            else if (findBar.visible)
                findBar.close()
            else
                page.leave("back")
        }
    }
    Shortcut {
        sequence: StandardKey.Find
        onActivated: findBar.show()
    }
    Keys.onPressed: {
        if (event.key === Qt.Key_Back) {
            event.accepted = true
            page.leave("back")
        }
    }

    header: ToolBar {
        palette.windowText: "white"
        palette.buttonText: "white"
        background: Rectangle {
            implicitHeight: Math.round(page.unit * 2.6)
            color: page.accent
        }

        RowLayout {
            anchors.fill: parent
            spacing: page.unit * 0.3
            ToolButton {
                objectName: "backButton"
                text: qsTrId("mirelle-vw-back")
                display: AbstractButton.IconOnly
                icon.name: "go-previous"
                icon.source: "qrc:/mirelle/icons/back.svg"
                icon.width: page.unit * 1.4
                icon.height: page.unit * 1.4
                Accessible.name: text
                onClicked: page.leave("back")
            }
            Label {
                objectName: "viewerTitle"
                text: page.fileName
                font.bold: true
                font.pixelSize: page.unit * 1.1
                elide: Label.ElideMiddle
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "pageIndicator"
                visible: view.status === DocumentView.Ready && view.pageCount > 0
                //: Page indicator: current page / number of pages
                text: qsTrId("mirelle-vw-page_indicator").arg(view.currentPage).arg(view.pageCount)
                onClicked: goToDialog.open()
            }
            ToolButton {
                objectName: "saveButton"
                visible: page.editing || view.modified || view.saving
                enabled: !view.saving && view.status === DocumentView.Ready
                text: qsTrId("mirelle-vw-save")
                onClicked: view.save()
            }
            ToolButton {
                objectName: "editButton"
                // Only where editing can end in a save; else the bar below says why not.
                visible: view.editable
                checkable: true
                checked: view.editing
                // On the page's blue: white when on, with the light behind it.
                Material.accent: "white"
                background: Rectangle {
                    implicitWidth: page.unit * 2.4
                    implicitHeight: page.unit * 2.4
                    radius: width / 2
                    color: "white"
                    opacity: view.editing ? 0.25 : 0
                }
                text: qsTrId("mirelle-vw-edit")
                display: AbstractButton.IconOnly
                icon.name: "document-edit"
                icon.source: "qrc:/mirelle/icons/edit.svg"
                icon.width: page.unit * 1.4
                icon.height: page.unit * 1.4
                Accessible.name: text
                onToggled: {
                    view.editing = checked
                    // Keys and the on-screen keyboard go to the document.
                    view.forceActiveFocus()
                }
            }
            ToolButton {
                objectName: "findButton"
                enabled: view.status === DocumentView.Ready
                text: qsTrId("mirelle-vw-find")
                onClicked: findBar.show()
            }
            ToolButton {
                objectName: "menuButton"
                enabled: view.status === DocumentView.Ready
                text: page.moreGlyph
                Accessible.name: qsTrId("mirelle-vw-menu")
                onClicked: menu.open()
                Menu {
                    id: menu
                    y: parent.height
                    MenuItem {
                        objectName: "cutItem"
                        text: qsTrId("mirelle-vw-cut")
                        visible: view.hasSelection
                        height: visible ? implicitHeight : 0
                        onTriggered: view.cutSelection()
                    }
                    MenuItem {
                        objectName: "copyItem"
                        text: qsTrId("mirelle-vw-copy")
                        visible: view.hasSelection
                        height: visible ? implicitHeight : 0
                        onTriggered: view.copySelection()
                    }
                    MenuItem {
                        objectName: "pasteItem"
                        text: qsTrId("mirelle-vw-paste")
                        visible: view.editing
                        height: visible ? implicitHeight : 0
                        onTriggered: view.paste()
                    }
                    MenuItem {
                        objectName: "copyTextItem"
                        text: qsTrId("mirelle-vw-copy_text")
                        onTriggered: view.copyAll()
                    }
                    MenuItem {
                        objectName: "exportPdfItem"
                        text: qsTrId("mirelle-vw-export_pdf")
                        enabled: !view.busy && !view.pdf
                        // A PDF is one already.
                        visible: !view.pdf
                        height: visible ? implicitHeight : 0
                        onTriggered: view.exportPdf("")
                    }
                    MenuItem {
                        text: qsTrId("mirelle-vw-go_to_page")
                        onTriggered: goToDialog.open()
                    }
                    MenuItem {
                        text: qsTrId("mirelle-vw-zoom_in")
                        onTriggered: view.zoom = view.zoom * 1.25
                    }
                    MenuItem {
                        text: qsTrId("mirelle-vw-zoom_out")
                        onTriggered: view.zoom = view.zoom / 1.25
                    }
                    MenuItem {
                        text: qsTrId("mirelle-vw-fit_width")
                        onTriggered: view.zoom = view.fitZoom
                    }
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // While editing: undo, redo and the format of the text, as the kit has them.
        ToolBar {
            id: editBar
            objectName: "editBar"
            visible: view.editing
            Layout.fillWidth: true
            Material.accent: page.accent
            Material.foreground: "#202124"
            background: Rectangle {
                implicitHeight: page.unit * 2.4
                color: "#e8eff7"
            }

            RowLayout {
                anchors.fill: parent
                spacing: page.unit * 0.3
                ToolButton {
                    objectName: "undoButton"
                    enabled: view.canUndo
                    text: page.undoGlyph
                    Accessible.name: qsTrId("mirelle-vw-undo")
                    onClicked: view.undo()
                }
                ToolButton {
                    objectName: "redoButton"
                    enabled: view.canRedo
                    text: page.redoGlyph
                    Accessible.name: qsTrId("mirelle-vw-redo")
                    onClicked: view.redo()
                }
                ToolButton {
                    objectName: "boldButton"
                    checked: view.bold
                    text: page.boldGlyph
                    font.bold: true
                    Accessible.name: qsTrId("mirelle-vw-bold")
                    onClicked: view.toggleBold()
                }
                ToolButton {
                    objectName: "italicButton"
                    checked: view.italic
                    text: page.italicGlyph
                    font.italic: true
                    Accessible.name: qsTrId("mirelle-vw-italic")
                    onClicked: view.toggleItalic()
                }
                ToolButton {
                    objectName: "underlineButton"
                    checked: view.underline
                    text: page.underlineGlyph
                    font.underline: true
                    Accessible.name: qsTrId("mirelle-vw-underline")
                    onClicked: view.toggleUnderline()
                }
                Item {
                    Layout.fillWidth: true
                }
            }
        }

        FindBar {
            id: findBar
            objectName: "findBar"
            unit: page.unit
            view: view
            Layout.fillWidth: true
        }

        SheetEditBar {
            unit: page.unit
            accent: page.accent
            cells: cellEditor
            Layout.fillWidth: true
            onFinished: view.forceActiveFocus()
        }

        ReadOnlyBar {
            unit: page.unit
            accent: page.accent
            view: view
            Layout.fillWidth: true
            onEditAnywayFailed: page.showNotice(qsTrId("mirelle-vw-edit_anyway_failed"))
        }

        Item {
            id: canvas
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            Rectangle {
                anchors.fill: parent
                color: "#8a8d91"
            }

            // A sheet's column letters above it and row numbers beside it, which stay at the
            // edges while the sheet scrolls under them.
            readonly property bool headed: view.documentType === DocumentView.Spreadsheet
                                           && view.status === DocumentView.Ready

            SheetHeaders {
                id: columnHeaders
                objectName: "columnHeaders"
                view: view
                orientation: Qt.Horizontal
                visible: canvas.headed
                font.pixelSize: page.unit * 0.7
                x: view.x
                width: view.width
                height: implicitHeight
            }

            SheetHeaders {
                id: rowHeaders
                objectName: "rowHeaders"
                view: view
                orientation: Qt.Vertical
                visible: canvas.headed
                font.pixelSize: page.unit * 0.7
                y: view.y
                width: implicitWidth
                height: view.height
            }

            Rectangle {
                visible: canvas.headed
                width: rowHeaders.width
                height: columnHeaders.height
                color: rowHeaders.fillColor
            }

            DocumentView {
                id: view
                objectName: "documentView"
                anchors.fill: parent
                anchors.leftMargin: canvas.headed ? rowHeaders.width : 0
                anchors.topMargin: canvas.headed ? columnHeaders.height : 0
                focus: true
                rememberPosition: true
                source: page.path.length > 0 ? page.fileUrl(page.path) : ""
                onFindFinished: {
                    if (!found)
                        page.showNotice(qsTrId("mirelle-vw-not_found").arg(findBar.text))
                }
                onExportFinished: {
                    if (ok) {
                        page.showNotice(qsTrId("mirelle-vw-exported").arg(
                                            path.substring(path.lastIndexOf("/") + 1)))
                        page.documentWritten(path)
                    } else {
                        page.showNotice(qsTrId("mirelle-vw-export_failed"))
                    }
                }
                onTextCopied: page.showNotice(qsTrId("mirelle-vw-copied"))
                onSaveFinished: {
                    if (ok) {
                        page.documentWritten(page.path)
                        if (page.pendingLeave !== "")
                            page.finishLeaving(page.pendingLeave)
                        else
                            page.showNotice(qsTrId("mirelle-vw-saved"))
                    } else {
                        // Nothing is lost: the page stays, with the document and its changes.
                        page.pendingLeave = ""
                        page.showNotice(qsTrId("mirelle-vw-save_failed").arg(errorString))
                    }
                }
                onRecoveryAvailableChanged: {
                    if (recoveryAvailable)
                        recoveryDialog.open()
                }
                // While a sheet is edited, keys go to its selected cell.
                Keys.onPressed: event.accepted = cellEditor.keyPressed(event.key, event.text)
                onPasswordRequested: passwordDialog.ask(wrongPassword, attemptsLeft)
                onLinkClicked: {
                    linkDialog.url = url
                    linkDialog.open()
                }
                onStatusChanged: {
                    if (status !== DocumentView.Loading)
                        passwordDialog.close()
                    if (status === DocumentView.Ready)
                        page.documentRead(page.path)
                }
            }

            // Drives the view: flicking, pinching, double tap and Ctrl+wheel.
            Flickable {
                id: flick
                objectName: "documentFlickable"
                anchors.fill: view
                visible: view.status === DocumentView.Ready
                contentWidth: Math.max(view.contentWidth, width)
                contentHeight: Math.max(view.contentHeight, height)
                boundsBehavior: Flickable.DragOverBounds
                // A slide fitted to the width still moves sideways under the finger, to turn.
                flickableDirection: page.slides ? Flickable.HorizontalAndVerticalFlick
                                                : Flickable.AutoFlickDirection
                onContentXChanged: view.contentX = contentX
                onContentYChanged: view.contentY = contentY
                // A swipe past the edge of a slide turns it.
                onDragEnded: {
                    if (!page.slides)
                        return
                    var threshold = width / 6
                    if (contentX < -threshold)
                        view.goToPage(view.currentPage - 1)
                    else if (contentX > contentWidth - width + threshold)
                        view.goToPage(view.currentPage + 1)
                }

                Connections {
                    target: view
                    function onContentXChanged() {
                        if (!flick.moving && flick.contentX !== view.contentX)
                            flick.contentX = view.contentX
                    }
                    function onContentYChanged() {
                        if (!flick.moving && flick.contentY !== view.contentY)
                            flick.contentY = view.contentY
                    }
                }

                PinchArea {
                    id: pinch
                    width: flick.contentWidth
                    height: flick.contentHeight
                    property real startZoom: 1
                    onPinchStarted: startZoom = view.zoom
                    onPinchUpdated: {
                        var at = view.mapFromItem(pinch, pinch.center.x, pinch.center.y)
                        view.zoomAt(startZoom * pinch.scale, at)
                    }

                    MouseArea {
                        anchors.fill: parent
                        onDoubleClicked: {
                            var at = view.mapFromItem(this, mouse.x, mouse.y)
                            // While editing it selects a word, or edits a slide's text box.
                            if (!view.doubleTap(at))
                                view.zoomAt(view.zoom < view.fitZoom * 1.5 ? view.fitZoom * 2
                                                                            : view.fitZoom, at)
                        }
                        onPressAndHold: {
                            if (!view.longPress(view.mapFromItem(this, mouse.x, mouse.y)))
                                mouse.accepted = false
                        }
                        onWheel: {
                            if (wheel.modifiers & Qt.ControlModifier) {
                                var at = view.mapFromItem(this, wheel.x, wheel.y)
                                view.zoomAt(view.zoom * Math.pow(1.2, wheel.angleDelta.y / 120), at)
                            } else if (wheel.pixelDelta.x === 0 && wheel.pixelDelta.y === 0) {
                                // Lines a notch, as elsewhere, not the Flickable's flick.
                                view.scrollByWheel(wheel.angleDelta)
                            } else {
                                wheel.accepted = false
                            }
                        }
                        onClicked: {
                            view.forceActiveFocus()
                            var at = view.mapFromItem(this, mouse.x, mouse.y)
                            if (!cellEditor.tapAt(at))
                                view.tap(at)
                        }
                    }
                }
            }

            // Over the flickable, so that a drag on a handle moves the selection, not the page.
            Repeater {
                model: view.hasSelection ? [true, false] : []
                SelectionHandle {
                    objectName: modelData ? "selectionStartHandle" : "selectionEndHandle"
                    unit: page.unit
                    accent: page.accent
                    cursor: modelData ? view.selectionStartRectangle : view.selectionEndRectangle
                    onDragged: {
                        if (modelData)
                            view.moveSelectionStart(at)
                        else
                            view.moveSelectionEnd(at)
                    }
                }
            }

            CellEditor {
                id: cellEditor
                objectName: "cellEditor"
                view: view
                active: page.editing
            }

            // The selected cell's frame, where the office's cell cursor is.
            Rectangle {
                objectName: "cellFrame"
                x: view.x + cellEditor.cellRectangle.x
                y: view.y + cellEditor.cellRectangle.y
                width: cellEditor.cellRectangle.width
                height: cellEditor.cellRectangle.height
                visible: cellEditor.active && cellEditor.hasCell
                color: "transparent"
                border.color: page.accent
                border.width: Math.max(2, page.unit / 8)
            }

            LoadingPane {
                anchors.fill: parent
                unit: page.unit
                visible: view.status === DocumentView.Loading
                name: page.fileName
                progress: view.progress
            }

            ErrorPane {
                objectName: "errorPane"
                anchors.fill: parent
                unit: page.unit
                visible: view.status === DocumentView.Error
                message: view.errorString
                canReopen: view.error === DocumentView.WorkerStopped
                           || view.error === DocumentView.NotResponding
                onReopen: view.reopen()
                onBack: page.backRequested()
            }

            BusyIndicator {
                objectName: "exportBusy"
                running: view.busy
                visible: running
                anchors.centerIn: parent
            }
        }

        // Sheets of a spreadsheet.
        TabBar {
            id: sheetTabs
            objectName: "sheetTabs"
            Material.accent: page.accent
            visible: view.documentType === DocumentView.Spreadsheet && view.status === DocumentView.Ready
            Layout.fillWidth: true
            onCurrentIndexChanged: view.currentPart = currentIndex
            // A tap on a tab replaces any binding of currentIndex; the view's own part changes
            // (a search hit on another sheet) come through here.
            Connections {
                target: view
                function onCurrentPartChanged() {
                    sheetTabs.currentIndex = view.currentPart
                }
            }
            Repeater {
                model: sheetTabs.visible ? view.partNames : []
                TabButton {
                    text: modelData
                    width: implicitWidth
                    // A sheet's name as its author wrote it; the style would capitalise it.
                    font.capitalization: Font.MixedCase
                }
            }
        }

        // Slide numbers of a presentation or drawing between the previous and next slide
        // buttons, below the slide: the buttons never cover what the slide shows.
        RowLayout {
            visible: page.slides && view.status === DocumentView.Ready
            Layout.fillWidth: true
            spacing: 0

            RoundButton {
                objectName: "previousSlide"
                enabled: view.currentPage > 1
                text: page.previousGlyph
                Accessible.name: qsTrId("mirelle-vw-previous_slide")
                onClicked: view.goToPage(view.currentPage - 1)
            }

            ListView {
                id: strip
                objectName: "slideStrip"
                orientation: ListView.Horizontal
                Layout.fillWidth: true
                Layout.preferredHeight: page.unit * 2.4
                spacing: page.unit * 0.3
                clip: true
                model: parent.visible ? view.pageCount : 0
                currentIndex: view.currentPart
                delegate: ItemDelegate {
                    width: page.unit * 2.4
                    height: strip.height
                    text: index + 1
                    highlighted: index === view.currentPart
                    onClicked: view.currentPart = index
                }
            }

            RoundButton {
                objectName: "nextSlide"
                enabled: view.currentPage < view.pageCount
                text: page.nextGlyph
                Accessible.name: qsTrId("mirelle-vw-next_slide")
                onClicked: view.goToPage(view.currentPage + 1)
            }
        }
    }

    PasswordDialog {
        id: passwordDialog
        documentName: page.fileName
        // A popup takes the window's accent, not the page's: as the list's dialogs do.
        Material.accent: page.accent
        onPasswordGiven: view.providePassword(password)
        // The kit then gives up: the error pane says the document is protected, and Back
        // leads to the list.
        onCancelled: view.cancelPassword()
    }

    // Leaving with unsaved changes: Save, Discard or Cancel.
    Dialog {
        id: unsavedDialog
        objectName: "unsavedDialog"
        property string leaving: "back"
        modal: true
        anchors.centerIn: Overlay.overlay
        width: Math.min(page.width - page.unit * 2, page.unit * 24)
        Material.accent: page.accent
        title: qsTrId("mirelle-vw-unsaved_title")
        Label {
            objectName: "unsavedQuestion"
            //: Asked before a document with unsaved changes is left; %1 is its name
            text: qsTrId("mirelle-vw-unsaved_question").arg(page.fileName)
            wrapMode: Label.Wrap
            width: unsavedDialog.availableWidth
        }
        footer: DialogButtonBox {
            Button {
                objectName: "unsavedSave"
                text: qsTrId("mirelle-vw-save")
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            Button {
                objectName: "unsavedDiscard"
                text: qsTrId("mirelle-vw-discard")
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
            }
            Button {
                objectName: "unsavedCancel"
                text: qsTrId("mirelle-vw-cancel")
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            onClicked: {
                unsavedDialog.close()
                if (button.objectName === "unsavedSave") {
                    page.pendingLeave = unsavedDialog.leaving
                    // Saving already: its end leaves the page.
                    if (!view.saving)
                        view.save()
                } else if (button.objectName === "unsavedDiscard") {
                    view.discardChanges()
                    page.pendingLeave = unsavedDialog.leaving
                    page.finishLeaving(unsavedDialog.leaving)
                }
            }
        }
    }

    // Changes of an earlier run that were never saved nor discarded.
    Dialog {
        id: recoveryDialog
        objectName: "recoveryDialog"
        modal: true
        anchors.centerIn: Overlay.overlay
        width: Math.min(page.width - page.unit * 2, page.unit * 24)
        Material.accent: page.accent
        Label {
            objectName: "recoveryQuestion"
            text: qsTrId("mirelle-vw-recovery_question")
            wrapMode: Label.Wrap
            width: recoveryDialog.availableWidth
        }
        footer: DialogButtonBox {
            Button {
                objectName: "recoverButton"
                text: qsTrId("mirelle-vw-recover")
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            Button {
                objectName: "discardRecoveryButton"
                text: qsTrId("mirelle-vw-discard")
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
            }
            onClicked: {
                recoveryDialog.close()
                if (button.objectName === "recoverButton")
                    view.recover()
                else
                    view.discardRecovery()
            }
        }
    }

    Dialog {
        id: goToDialog
        objectName: "goToDialog"
        title: qsTrId("mirelle-vw-go_to_page")
        modal: true
        anchors.centerIn: Overlay.overlay
        standardButtons: Dialog.Ok | Dialog.Cancel
        onAboutToShow: pageBox.value = view.currentPage
        onAccepted: view.goToPage(pageBox.value)
        SpinBox {
            id: pageBox
            from: 1
            to: Math.max(1, view.pageCount)
            editable: true
        }
    }

    // A link out of the document opens with the system's handler, once the user agrees.
    Dialog {
        id: linkDialog
        objectName: "linkDialog"
        property string url
        modal: true
        anchors.centerIn: Overlay.overlay
        width: Math.min(page.width - page.unit * 2, page.unit * 24)
        standardButtons: Dialog.Open | Dialog.Cancel
        onAccepted: Qt.openUrlExternally(url)
        Label {
            objectName: "linkQuestion"
            //: Asked before a link in a document opens elsewhere; %1 is the link
            text: qsTrId("mirelle-vw-open_link").arg(linkDialog.url)
            wrapMode: Label.WrapAnywhere
            width: parent.width
        }
    }

    Popup {
        id: notice
        objectName: "notice"
        property alias text: noticeLabel.text
        // Escape and Back are the page's: with a notice showing they still close the find
        // bar or the page (the notice goes with them, or by its timer).
        closePolicy: Popup.NoAutoClose
        x: (page.width - width) / 2
        y: page.height - height - page.unit * 4
        padding: page.unit * 0.6
        background: Rectangle {
            color: "#323232"
            radius: page.unit * 0.3
        }
        Label {
            id: noticeLabel
            objectName: "noticeLabel"
            color: "white"
            wrapMode: Label.Wrap
            width: Math.min(implicitWidth, page.width - page.unit * 4)
        }
        Timer {
            id: noticeTimer
            interval: 3000
            onTriggered: notice.close()
        }
    }
}
