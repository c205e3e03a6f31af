import QtQuick 2.12
import QtQuick.Controls 2.12
import QtTest 1.2
import Nimbra.Office.Files 1.0
import Mirelle.Documents 1.0
import "../../../application/qml/components"
import "../../../application/qml/components/formats.js" as Formats

Item {
    id: root
    width: 480
    height: 800

    Component {
        id: appComponent
        DocumentsApp {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "DocumentsPage"
        when: windowShown

        // Last read: c.txt newest, then a.txt, then b.csv. By name and by type the order differs.
        readonly property var threeFiles: [
            ["b.csv", "x,y\n1,2\n", 1],
            ["a.txt", "eh", 2],
            ["c.txt", "sea", 3]
        ]

        function init() {
            fixture.recordQmlWarnings()
        }

        // Every warning of QML during a test fails it.
        function cleanup() {
            fixture.setLocale("")
            compare(fixture.takeQmlWarnings(), [])
        }

        // Files null: the folder as it is.
        function openApp(files) {
            if (files !== null)
                verify(fixture.reset(files))
            var app = createTemporaryObject(appComponent, root)
            verify(app)
            var page = findChild(app, "documentsPage")
            verify(page)
            tryCompare(page.provider, "ready", true)
            var list = findChild(page, "documentList")
            tryVerify(function() { return list.height > 0 })
            return page
        }

        // The application shows an opened document over the list; back to the list at once.
        function backToList(page) {
            var stack = page.StackView.view
            compare(stack.depth, 2)
            verify(stack.currentItem.objectName === "viewerPage", stack.currentItem.objectName)
            stack.pop(null, StackView.Immediate)
            compare(stack.depth, 1)
        }

        // The viewer shows its document. The page indicator that comes with it stands at the
        // left end of the header, over the back button, until the header is laid out again.
        function waitForDocument(viewer) {
            // DocumentView.Ready is 2.
            tryCompare(viewer.view, "status", 2, 60000)
            var back = findChild(viewer, "backButton")
            tryVerify(function() { return findChild(viewer, "pageIndicator").x >= back.width })
        }

        // A second click right after the one that opened a dialog is a double click.
        function clickApart(item) {
            wait(Qt.styleHints.mouseDoubleClickInterval + 50)
            mouseClick(item)
        }

        function type(text) {
            for (var i = 0; i < text.length; ++i)
                keyClick(text.charAt(i))
        }

        function rows(page) {
            var list = findChild(page, "documentList")
            list.forceLayout()
            var names = []
            for (var i = 0; i < list.count; ++i)
                names.push(list.itemAtIndex(i).fileName)
            return names
        }

        function rowOf(page, name) {
            var list = findChild(page, "documentList")
            list.forceLayout()
            for (var i = 0; i < list.count; ++i) {
                if (list.itemAtIndex(i).fileName === name)
                    return list.itemAtIndex(i)
            }
            return null
        }

        // Opens the row's menu the way a mouse user does.
        function openMenu(page, name) {
            var menu = findChild(page, "rowMenu")
            wait(Qt.styleHints.mouseDoubleClickInterval + 50)
            mouseClick(rowOf(page, name), 10, 10, Qt.RightButton)
            tryCompare(menu, "opened", true)
            return menu
        }

        function menuTexts(menu) {
            var texts = []
            for (var i = 0; i < menu.count; ++i) {
                var item = menu.itemAt(i)
                if (item.text !== undefined)
                    texts.push(item.text)
            }
            return texts
        }

        function test_sortingSwitchesOrder() {
            var page = openApp(threeFiles)
            compare(rows(page), ["c.txt", "a.txt", "b.csv"])

            var sortBox = findChild(page, "sortBox")
            sortBox.currentIndex = 1
            compare(rows(page), ["a.txt", "b.csv", "c.txt"])
            sortBox.currentIndex = 2
            compare(rows(page), ["b.csv", "a.txt", "c.txt"])
            // A document found later takes its sorted place.
            verify(fixture.add(["B.txt", "bee", 9]))
            mouseClick(findChild(page, "refreshButton"))
            compare(rows(page), ["b.csv", "a.txt", "B.txt", "c.txt"])
            sortBox.currentIndex = 0
            compare(rows(page), ["B.txt", "c.txt", "a.txt", "b.csv"])
        }

        function test_searchFiltersByFileName() {
            var page = openApp(threeFiles)
            var search = findChild(page, "searchField")
            mouseClick(search)
            type("A.T")
            compare(rows(page), ["a.txt"])
            search.clear()
            compare(rows(page), ["c.txt", "a.txt", "b.csv"])
            type("txt")
            compare(rows(page), ["c.txt", "a.txt"])
            type("z")
            compare(rows(page), [])
            // A search without matches is not an empty folder.
            verify(!findChild(page, "emptyState").visible)
        }

        function test_deleteAsksFirst() {
            // Characters that a file URL must escape.
            var page = openApp([["plan #2 ?.txt", "plan", 2], ["keep.txt", "keep", 1]])
            var dialog = findChild(page, "deleteDialog")

            clickApart(findChild(openMenu(page, "plan #2 ?.txt"), "deleteItem"))
            tryCompare(dialog, "opened", true)
            verify(fixture.exists("plan #2 ?.txt"))
            compare(rows(page), ["plan #2 ?.txt", "keep.txt"])
            compare(findChild(dialog, "deleteQuestion").text,
                    "\"plan #2 ?.txt\" will be removed from this device. This cannot be undone.")

            clickApart(findChild(dialog, "cancelDeleteButton"))
            tryCompare(dialog, "visible", false)
            verify(fixture.exists("plan #2 ?.txt"))
            compare(rows(page), ["plan #2 ?.txt", "keep.txt"])

            clickApart(findChild(openMenu(page, "plan #2 ?.txt"), "deleteItem"))
            tryCompare(dialog, "opened", true)
            clickApart(findChild(dialog, "confirmDeleteButton"))
            tryCompare(dialog, "visible", false)
            compare(rows(page), ["keep.txt"])
            verify(!fixture.exists("plan #2 ?.txt"))
            verify(fixture.exists("keep.txt"))
        }

        // Characters a file path may hold as they are: the row goes together with the file.
        function test_deleteRemovesTheRow_data() {
            return [
                { tag: "sub-delims", name: "R&D, Q1+Q2=half; $5!.txt" },
                { tag: "at, colon, brackets", name: "me@home: [draft].txt" },
                { tag: "percent", name: "100% done.txt" },
                { tag: "pdf", name: "Report.pdf", content: "%PDF-1.4\n%\u00e2\u00e3\n" }
            ]
        }

        function test_deleteRemovesTheRow(data) {
            var page = openApp([[data.name, data.content || "text", 2], ["keep.txt", "keep", 1]])
            compare(rows(page).sort(), [data.name, "keep.txt"].sort())
            var dialog = findChild(page, "deleteDialog")
            dialog.ask(fixture.documents + "/" + data.name, data.name)
            tryCompare(dialog, "opened", true)
            dialog.accept()
            tryCompare(dialog, "visible", false)
            verify(!fixture.exists(data.name))
            compare(rows(page), ["keep.txt"])
        }

        function test_emptyState() {
            var page = openApp([])
            var empty = findChild(page, "emptyState")
            verify(empty.visible)
            compare(empty.text, "No documents here yet. Office documents you put into your documents folder show up in this list.")

            verify(fixture.add(["new.txt", "new", 1]))
            mouseClick(findChild(page, "refreshButton"))
            compare(rows(page), ["new.txt"])
            verify(!empty.visible)
        }

        function test_rowShowsClassSizeAndTitle() {
            var page = openApp([["big.csv", new Array(2049).join("1"), 1], ["small.txt", "12345", 2]])
            compare(findChild(page, "pageTitle").text, "Documents")

            var big = rowOf(page, "big.csv")
            compare(findChild(big, "classIcon").label, "SHEET")
            verify(findChild(big, "detailsLabel").text.indexOf("2.0 kB") === 0)
            var small = rowOf(page, "small.txt")
            compare(findChild(small, "classIcon").label, "TXT")
            verify(findChild(small, "detailsLabel").text.indexOf("5 B") === 0)

            // Past what a 32-bit size holds: the row still shows the true size.
            verify(fixture.add(["huge.odt", "odt", 3]))
            verify(fixture.resize("huge.odt", 3 * 1024 * 1024 * 1024))
            mouseClick(findChild(page, "refreshButton"))
            var huge = rowOf(page, "huge.odt")
            verify(huge)
            var details = findChild(huge, "detailsLabel").text
            verify(details.indexOf("3.0 GB") === 0, details)
        }

        // The decimal sign and the digit groups are the locale's, the unit words the catalogue's.
        function test_sizesInTheLocalesNumbers_data() {
            return [
                { tag: "en_US", row: "10.7 kB", exact: "10.7 kB (10,957 bytes)" },
                { tag: "fi_FI", row: "10,7 kB", exact: "10,7 kB (10\u00a0957 bytes)" },
                { tag: "de_DE", row: "10,7 kB", exact: "10,7 kB (10.957 bytes)" }
            ]
        }

        function test_sizesInTheLocalesNumbers(data) {
            fixture.setLocale(data.tag)
            var page = openApp([["sizes.csv", new Array(10958).join("1"), 1]])
            var details = findChild(rowOf(page, "sizes.csv"), "detailsLabel").text
            verify(details.indexOf(data.row + " ") === 0, details)
            var dialog = findChild(page, "detailsDialog")
            clickApart(findChild(openMenu(page, "sizes.csv"), "detailsItem"))
            tryCompare(dialog, "opened", true)
            compare(dialog.entries[3][1], data.exact)
        }

        function test_tapOpensAndLongPressOrRightClickShowsTheMenu() {
            var page = openApp([["report.odt", "odt", 2], ["notes.txt", "notes", 1]])
            var opened = createTemporaryObject(spyComponent, page, { target: page, signalName: "openDocument" })
            var menu = findChild(page, "rowMenu")

            mouseClick(rowOf(page, "notes.txt"))
            compare(opened.count, 1)
            compare(opened.signalArguments[0][0], fixture.documents + "/notes.txt")
            verify(!menu.opened)
            backToList(page)

            // A long press shows the menu instead of opening the document.
            var row = rowOf(page, "report.odt")
            wait(Qt.styleHints.mouseDoubleClickInterval + 50)
            mousePress(row, 20, 10)
            tryCompare(menu, "opened", true, 3000)
            mouseRelease(row, 20, 10)
            compare(opened.count, 1)
            compare(menuTexts(menu), ["Open", "Export as PDF", "Details", "Delete"])
            // No buttons of its own on a row.
            compare(findChild(row, "deleteButton"), null)

            clickApart(findChild(menu, "openItem"))
            tryCompare(menu, "visible", false)
            compare(opened.count, 2)
            compare(opened.signalArguments[1][0], fixture.documents + "/report.odt")
            backToList(page)

            menu = openMenu(page, "notes.txt")
            compare(menu.row.fileName, "notes.txt")
        }

        function test_detailsShowWhatTheListKnows_data() {
            return [
                { tag: "sheet", name: "budget.csv", head: "", kind: "Spreadsheet (csv)",
                  mimeType: "text/csv" },
                { tag: "pdf", name: "budget.pdf", head: "%PDF-1.4\n", kind: "PDF document (pdf)",
                  mimeType: "application/pdf" }
            ]
        }

        function test_detailsShowWhatTheListKnows(data) {
            var content = data.head + new Array(2049 - data.head.length).join("1")
            var page = openApp([[data.name, content, 1]])
            var dialog = findChild(page, "detailsDialog")
            clickApart(findChild(openMenu(page, data.name), "detailsItem"))
            tryCompare(dialog, "opened", true)
            compare(dialog.title, data.name)
            var values = dialog.entries.map(function(entry) { return entry[1] })
            compare(dialog.entries.map(function(entry) { return entry[0] }),
                    ["Path", "Type", "MIME type", "Size", "Last read"])
            compare(values.slice(0, 4), [fixture.documents + "/" + data.name, data.kind,
                                         data.mimeType, "2.0 kB (2,048 bytes)"])
            var read = rowOf(page, data.name).fileRead
            compare(values[4], read.toLocaleString(Qt.locale(), Locale.LongFormat))
        }

        // One document of every format the viewer opens, each in the list with the picture of
        // its kind: templates with their family's, drawings and PDFs with their own. A tap on
        // the PDF opens it as a tap on any row does; its menu offers no export to PDF.
        function test_everyFormatIsListedWithItsKindsIcon() {
            var families = {
                text: ["odt", "ott", "odm", "otm", "fodt", "doc", "dot", "docx", "dotx", "docm",
                       "dotm", "rtf"],
                plaintext: ["txt"],
                spreadsheet: ["ods", "ots", "fods", "xls", "xlt", "xlsx", "xltx", "xlsm", "xltm",
                              "csv"],
                presentation: ["odp", "otp", "fodp", "ppt", "pot", "pps", "pptx", "potx", "ppsx",
                               "pptm", "potm", "ppsm"],
                drawing: ["odg", "otg", "fodg"],
                pdf: ["pdf"]
            }
            var themes = { text: "x-office-document", plaintext: "text-x-generic",
                spreadsheet: "x-office-spreadsheet", presentation: "x-office-presentation",
                drawing: "x-office-drawing", pdf: "application-pdf" }
            var expected = []
            for (var picture in families) {
                for (var i = 0; i < families[picture].length; ++i)
                    expected.push(families[picture][i] + " " + themes[picture] + " " + picture)
            }
            verify(fixture.resetToFormats())
            fixture.takeBindingLoops()
            var page = openApp(null)

            var list = findChild(page, "documentList")
            function shownIcons() {
                var shown = []
                for (var row = 0; row < list.count; ++row) {
                    list.positionViewAtIndex(row, ListView.Contain)
                    list.forceLayout()
                    var item = list.itemAtIndex(row)
                    var icon = findChild(item, "classIcon")
                    var bundled = String(icon.fallback).match(/^qrc:\/mirelle\/icons\/(\w+)\.svg$/)
                    verify(bundled, icon.fallback)
                    shown.push(item.fileType + " " + icon.names.join(",") + " " + bundled[1])
                }
                return shown.sort()
            }
            compare(shownIcons(), expected.sort())
            // A new order hands the rows' kinds to other icons, which settle at once.
            findChild(page, "sortBox").currentIndex = 1
            compare(shownIcons(), expected.sort())
            compare(fixture.takeBindingLoops(), [])

            findChild(page, "searchField").text = "text.pdf"
            compare(rows(page), ["text.pdf"])
            var opened = createTemporaryObject(spyComponent, page, { target: page, signalName: "openDocument" })
            var menu = openMenu(page, "text.pdf")
            verify(!findChild(menu, "exportItem").enabled)
            verify(findChild(menu, "detailsItem").enabled)
            menu.close()
            tryCompare(menu, "visible", false)
            clickApart(rowOf(page, "text.pdf"))
            compare(opened.count, 1)
            compare(opened.signalArguments[0][0], fixture.documents + "/text.pdf")
            backToList(page)
        }

        // Without an office kit the export ends at once, saying why; nothing is written.
        function test_exportWithoutOfficeSaysWhy() {
            var page = openApp([["Report.odt", "odt", 1]])
            var exporter = findChild(page, "pdfExport")
            exporter.officeKitPath = fixture.documents + "/no-office-here"
            var dialog = findChild(page, "exportDialog")

            clickApart(findChild(openMenu(page, "Report.odt"), "exportItem"))
            tryCompare(dialog, "opened", true)
            tryCompare(exporter, "status", PdfExport.Failed, 10000)
            compare(exporter.failure, PdfExport.OfficeFailed)
            compare(findChild(dialog, "exportStatus").text, "“Report.odt” could not be exported as PDF.")
            var failure = findChild(dialog, "exportFailure")
            verify(failure.visible)
            compare(failure.text, "The office component could not be started.")
            verify(!findChild(dialog, "exportProgress").visible)
            verify(!fixture.exists("Report.pdf"))
            compare(exporter.targetPath, fixture.documents + "/Report.pdf")
        }

        function test_lastRead_data() {
            // Friday 18 December 2026, 14:30 local time.
            var now = new Date(2026, 11, 18, 14, 30)
            return [
                { tag: "earlier today", when: new Date(2026, 11, 18, 14, 5), locale: "en_GB", text: "Today 14:05" },
                { tag: "just after midnight", when: new Date(2026, 11, 18, 0, 1), locale: "en_GB", text: "Today 00:01" },
                { tag: "later today", when: new Date(2026, 11, 18, 23, 59), locale: "en_GB", text: "Today 23:59" },
                { tag: "no seconds in C", when: new Date(2026, 11, 18, 9, 7, 42), locale: "C", text: "Today 09:07" },
                { tag: "twelve hours", when: new Date(2026, 11, 18, 14, 5), locale: "en_US", text: "Today 2:05 PM" },
                { tag: "yesterday late", when: new Date(2026, 11, 17, 23, 59), locale: "en_GB", text: "Yesterday" },
                { tag: "yesterday early", when: new Date(2026, 11, 17, 0, 0), locale: "en_GB", text: "Yesterday" },
                { tag: "two days ago", when: new Date(2026, 11, 16, 18, 0), locale: "en_GB", text: "16 Dec" },
                { tag: "new year", when: new Date(2026, 0, 1, 0, 0), locale: "en_GB", text: "1 Jan" },
                { tag: "last year", when: new Date(2025, 11, 31, 23, 59), locale: "en_GB", text: "31 Dec 2025" },
                { tag: "a year ago today", when: new Date(2025, 11, 18, 14, 30), locale: "en_GB", text: "18 Dec 2025" },
                { tag: "tomorrow", when: new Date(2026, 11, 19, 8, 0), locale: "en_GB", text: "19 Dec" },
                { tag: "next year", when: new Date(2027, 0, 2, 8, 0), locale: "en_GB", text: "2 Jan 2027" },
                { tag: "month names of the locale", when: new Date(2026, 2, 3, 8, 0), locale: "de_DE", text: "3 März" },
                { tag: "invalid", when: new Date(NaN), locale: "en_GB", text: "" }
            ].map(function(row) { row.now = now; return row })
        }

        function test_lastRead(data) {
            compare(Formats.lastRead(data.when, data.now, Qt.locale(data.locale)), data.text)
        }

        function test_noMatchesAndClearingTheSearch() {
            var page = openApp(threeFiles)
            var search = findChild(page, "searchField")
            var clear = findChild(page, "clearSearchButton")
            var noMatches = findChild(page, "noMatchView")
            verify(!clear.visible)
            verify(!noMatches.visible)

            mouseClick(search)
            type("zz")
            compare(rows(page), [])
            verify(noMatches.visible)
            compare(findChild(page, "noMatches").text, "No documents match")
            verify(!findChild(page, "emptyView").visible)
            verify(clear.visible)

            mouseClick(clear)
            compare(search.text, "")
            compare(rows(page), ["c.txt", "a.txt", "b.csv"])
            verify(!noMatches.visible && !clear.visible)

            type("qq")
            verify(noMatches.visible)
            clickApart(findChild(page, "noMatchClearButton"))
            compare(search.text, "")
            compare(rows(page).length, 3)
        }

        function test_emptyFolderSaysWhereAndHow() {
            var page = openApp([])
            verify(findChild(page, "emptyView").visible)
            verify(!findChild(page, "noMatchView").visible)
            compare(findChild(page, "emptyFolder").text, "Folder “Documents”: " + fixture.documents)
            compare(findChild(page, "emptyHowTo").text,
                    "Copy or save office documents into this folder; they appear here by themselves.")
        }

        function test_sortChangeScrollsToTop_data() {
            return [{ tag: "by name", index: 1 }, { tag: "by type", index: 2 }]
        }

        function test_sortChangeScrollsToTop(data) {
            var files = []
            for (var i = 0; i < 40; ++i)
                files.push(["file" + (100 + i) + (i % 2 ? ".txt" : ".csv"), "x", i])
            var page = openApp(files)
            var list = findChild(page, "documentList")
            list.positionViewAtEnd()
            tryVerify(function() { return list.atYEnd && !list.atYBeginning })

            findChild(page, "sortBox").currentIndex = data.index
            tryVerify(function() { return list.atYBeginning })
            compare(list.indexAt(10, list.contentY + 10), 0)
        }

        // Each way back from the viewer: the button on its page, Escape, the system back key.
        function test_backKeepsTheListsPlace_data() {
            return [
                { tag: "back button", how: "button" },
                { tag: "escape", how: "key", key: Qt.Key_Escape },
                { tag: "system back key", how: "key", key: Qt.Key_Back }
            ]
        }

        function test_backKeepsTheListsPlace(data) {
            var files = []
            for (var i = 0; i < 40; ++i)
                files.push(["file" + (100 + i) + ".txt", "x", i])
            var page = openApp(files)
            // By name: the rows keep their order when the opened one is read.
            findChild(page, "sortBox").currentIndex = 1
            var stack = page.StackView.view
            var list = findChild(page, "documentList")
            tryCompare(list, "count", files.length)
            list.positionViewAtIndex(files.length / 2, ListView.Center)
            tryVerify(function() { return !list.moving && !list.atYBeginning && !list.atYEnd })
            var scrolled = list.contentY

            // A row in the middle of the screen, so the tap lands on it whatever its height.
            var row = list.itemAt(list.width / 2, list.contentY + list.height / 2)
            verify(row)
            var name = row.fileName
            wait(Qt.styleHints.mouseDoubleClickInterval + 50)
            mouseClick(row)
            tryCompare(stack, "depth", 2)
            tryVerify(function() { return !stack.busy })
            var viewer = stack.currentItem
            compare(viewer.objectName, "viewerPage")
            compare(viewer.path, fixture.documents + "/" + name)
            tryVerify(function() { return viewer.activeFocus || viewer.view.activeFocus })
            waitForDocument(viewer)

            if (data.how === "button")
                mouseClick(findChild(viewer, "backButton"))
            else
                keyClick(data.key)
            tryCompare(stack, "depth", 1)
            tryVerify(function() { return !stack.busy })
            compare(stack.currentItem, page)
            // Popping destroys the page and with it its document's worker.
            tryVerify(function() { return findChild(stack, "viewerPage") === null })
            verify(page.visible)
            compare(list.contentY, scrolled)
            compare(list.itemAt(list.width / 2, list.contentY + list.height / 2).fileName, name)
        }

        // Opening a document is a read: the list's newest first order takes it to the top.
        function test_openingMovesTheDocumentToTheTop() {
            verify(fixture.reset([["new.txt", "new", 0], ["old.txt", "old", 0],
                                  ["oldest.txt", "oldest", 0]]))
            // A relatime mount moves the access time on a read only when it is older than the
            // file's last change of content or status, or than a day: read times set a moment
            // ahead and then waited for stay as they are however often the worker reads.
            verify(fixture.readIn("oldest.txt", 1) && fixture.readIn("old.txt", 2)
                   && fixture.readIn("new.txt", 3))
            wait(3500)
            var page = openApp(null)
            compare(rows(page), ["new.txt", "old.txt", "oldest.txt"])
            var stack = page.StackView.view
            wait(Qt.styleHints.mouseDoubleClickInterval + 50)
            mouseClick(rowOf(page, "oldest.txt"))
            tryCompare(stack, "depth", 2)
            tryVerify(function() { return !stack.busy })
            var viewer = stack.currentItem
            waitForDocument(viewer)
            mouseClick(findChild(viewer, "backButton"))
            tryCompare(stack, "depth", 1)
            tryCompare(page.StackView, "status", StackView.Active)
            tryVerify(function() { return rows(page)[0] === "oldest.txt" }, 5000)
            compare(rows(page), ["oldest.txt", "new.txt", "old.txt"])
            verify(findChild(rowOf(page, "oldest.txt"), "detailsLabel").text.indexOf("Today") >= 0)
        }

        // The viewer opens a document again at the zoom it was left at.
        function test_reopeningKeepsTheZoom() {
            var page = openApp([["notes.txt", "notes", 1]])
            var stack = page.StackView.view
            var zooms = []
            for (var round = 0; round < 2; ++round) {
                wait(Qt.styleHints.mouseDoubleClickInterval + 50)
                mouseClick(rowOf(page, "notes.txt"))
                tryCompare(stack, "depth", 2)
                tryVerify(function() { return !stack.busy })
                var view = stack.currentItem.view
                waitForDocument(stack.currentItem)
                zooms.push(view.zoom)
                view.zoom = 2
                mouseClick(findChild(stack.currentItem, "backButton"))
                tryCompare(stack, "depth", 1)
                tryVerify(function() { return findChild(stack, "viewerPage") === null })
            }
            compare(zooms, [1, 2])
        }

        // Opens \a name from the list with a tap and waits for its document.
        function openFromList(page, name) {
            var stack = page.StackView.view
            wait(Qt.styleHints.mouseDoubleClickInterval + 50)
            mouseClick(rowOf(page, name))
            tryCompare(stack, "depth", 2)
            tryVerify(function() { return !stack.busy })
            waitForDocument(stack.currentItem)
            return stack.currentItem
        }

        function test_escapeWithNotFoundShowingClosesTheFindBar_data() {
            return [
                { tag: "escape", key: Qt.Key_Escape },
                { tag: "system back key", key: Qt.Key_Back }
            ]
        }

        function test_escapeWithNotFoundShowingClosesTheFindBar(data) {
            var page = openApp([["notes.txt", "notes", 1]])
            var viewer = openFromList(page, "notes.txt")
            var findBar = findChild(viewer, "findBar")
            mouseClick(findChild(viewer, "findButton"))
            tryCompare(findBar, "visible", true)
            type("zebrafish")
            keyClick(Qt.Key_Return)
            var notice = findChild(viewer, "notice")
            tryCompare(notice, "opened", true, 30000)
            compare(findChild(viewer, "noticeLabel").text.indexOf("zebrafish") >= 0, true)

            keyClick(data.key)
            tryCompare(findBar, "visible", false)
            tryCompare(notice, "visible", false)
            // Only the find bar: the document stays open.
            compare(page.StackView.view.depth, 2)
        }

        // The tap that opens a row and a second one on the viewer are no double tap there.
        function test_doubleTapOnARowOpensAtNormalZoom() {
            var page = openApp([["notes.txt", "notes", 1]])
            var stack = page.StackView.view
            wait(Qt.styleHints.mouseDoubleClickInterval + 50)
            mouseDoubleClickSequence(rowOf(page, "notes.txt"))
            tryCompare(stack, "depth", 2)
            tryVerify(function() { return !stack.busy })
            var viewer = stack.currentItem
            waitForDocument(viewer)
            compare(viewer.view.zoom, 1)
            // A double tap of the reader's still zooms.
            wait(Qt.styleHints.mouseDoubleClickInterval + 50)
            mouseDoubleClickSequence(findChild(viewer, "documentFlickable"))
            tryCompare(viewer.view, "zoom", 2)
        }

        // On the page too a notch scrolls the system's lines of 20 pixels, however fast.
        function test_wheelNotchesScrollLines() {
            verify(fixture.reset([]))
            verify(fixture.addFixture("text.odt"))
            var page = openApp(null)
            var viewer = openFromList(page, "text.odt")
            var flick = findChild(viewer, "documentFlickable")
            var start = viewer.view.contentY
            for (var i = 0; i < 10; ++i)
                mouseWheel(flick, flick.width / 2, flick.height / 2, 0, -120)
            tryCompare(viewer.view, "contentY", start + 10 * Qt.styleHints.wheelScrollLines * 20)
            wait(500)
            compare(viewer.view.contentY, start + 10 * Qt.styleHints.wheelScrollLines * 20)
        }

        // A link out of the document opens with the system's handler once the user says so;
        // one to a bookmark moves the view to its page.
        function test_linksAskThenOpenOrJumpWithin() {
            verify(fixture.reset([]))
            verify(fixture.addFixture("links.odt"))
            var page = openApp(null)
            var viewer = openFromList(page, "links.odt")
            var view = viewer.view
            var dialog = findChild(viewer, "linkDialog")
            // links.odt: 28 pt lines from 2 cm in on the page the kit places 284 twips in.
            function line(n) { return view.pointAt(Qt.point(284 + 1134 + 600, 284 + 1134 + 320 + n * 650)) }
            var url = "https://example.org/mirelle-link"
            var opened = fixture.openedUrls.length

            for (var round = 0; round < 2; ++round) {
                wait(Qt.styleHints.mouseDoubleClickInterval + 50)
                mouseClick(view, line(0).x, line(0).y)
                tryCompare(dialog, "opened", true, 10000)
                compare(findChild(dialog, "linkQuestion").text, "Open " + url + "?")
                var button = dialog.standardButton(round === 0 ? Dialog.Cancel : Dialog.Open)
                compare(button.text, round === 0 ? "Cancel" : "Open")
                mouseClick(button)
                tryCompare(dialog, "visible", false)
                compare(fixture.openedUrls.length, opened + round)
            }
            compare(fixture.openedUrls[opened], url)

            wait(Qt.styleHints.mouseDoubleClickInterval + 50)
            mouseClick(view, line(1).x, line(1).y)
            tryCompare(view, "currentPage", 3, 10000)
            verify(!dialog.opened)
        }

        // Sheet tabs read as the sheets are named, not in the style's capitals.
        function test_sheetTabsShowTheNamesAsWritten() {
            verify(fixture.reset([]))
            verify(fixture.addFixture("sheets.ods"))
            var page = openApp(null)
            var viewer = openFromList(page, "sheets.ods")
            var tabs = findChild(viewer, "sheetTabs")
            tryCompare(tabs, "count", 3)
            var shown = []
            for (var i = 0; i < tabs.count; ++i) {
                var label = tabs.itemAt(i).contentItem
                shown.push(label.font.capitalization === Font.AllUppercase ? label.text.toUpperCase()
                                                                           : label.text)
            }
            compare(shown, ["Alpha", "Beta", "Gamma"])
        }

        // Files that come and go outside the program show without a tap on Refresh.
        function test_listFollowsTheFolder() {
            var page = openApp([["old.txt", "old", 1]])
            verify(fixture.add(["copied.odt", "odt", 2]))
            tryVerify(function() { return rows(page).length === 2 }, 2000)
            compare(rows(page), ["copied.odt", "old.txt"])
            verify(fixture.remove("old.txt"))
            tryVerify(function() { return rows(page).length === 1 }, 2000)
            compare(rows(page), ["copied.odt"])
        }

        function test_pullToRefresh() {
            var page = openApp([["old.txt", "old", 1]])
            // Only the gesture may bring the new file in.
            findChild(page, "folderWatcher").delay = 60 * 60 * 1000
            verify(fixture.add(["new.txt", "new", 2]))
            var list = findChild(page, "documentList")
            wait(100)
            compare(rows(page), ["old.txt"])

            // Not far enough: nothing happens.
            mouseDrag(list, list.width / 2, 10, 0, page.unit * 2, Qt.LeftButton, Qt.NoModifier, 20)
            tryVerify(function() { return !list.moving })
            compare(rows(page), ["old.txt"])

            mouseDrag(list, list.width / 2, 10, 0, page.unit * 12, Qt.LeftButton, Qt.NoModifier, 20)
            tryVerify(function() { return rows(page).length === 2 })
            compare(rows(page), ["new.txt", "old.txt"])

            // The same with a finger.
            verify(fixture.add(["newer.txt", "newer", 3]))
            tryVerify(function() { return !list.moving })
            swipeDown(list, page.unit * 12)
            tryVerify(function() { return rows(page).length === 3 })
            compare(rows(page), ["newer.txt", "new.txt", "old.txt"])
        }

        // A finger moving down \a distance from near the top of \a item, in small steps.
        function swipeDown(item, distance) {
            var x = item.width / 2
            var touch = touchEvent(item)
            touch.press(0, item, x, 10).commit()
            for (var step = 1; step <= 10; ++step) {
                wait(16)
                touch.move(0, item, x, 10 + distance * step / 10).commit()
            }
            touch.release(0, item, x, 10 + distance).commit()
        }

        function test_longPressWithAFingerShowsTheMenu() {
            var page = openApp([["report.odt", "odt", 1]])
            var opened = createTemporaryObject(spyComponent, page, { target: page, signalName: "openDocument" })
            var menu = findChild(page, "rowMenu")
            var row = rowOf(page, "report.odt")
            var touch = touchEvent(row)
            touch.press(0, row, 20, 10).commit()
            tryCompare(menu, "opened", true, 3000)
            touch.release(0, row, 20, 10).commit()
            compare(menu.row.fileName, "report.odt")
            compare(opened.count, 0)

            // A short tap opens the document.
            clickApart(findChild(menu, "detailsItem"))
            tryCompare(menu, "visible", false)
            findChild(page, "detailsDialog").close()
            tryCompare(findChild(page, "detailsDialog"), "visible", false)
            touch.press(0, row, 20, 10).commit()
            touch.release(0, row, 20, 10).commit()
            tryCompare(opened, "count", 1)
            wait(100)
            verify(!menu.visible)
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }
}
