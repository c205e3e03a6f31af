import QtQuick 2.12
import QtTest 1.2
import Nimbra.Office.Files 1.0
import "../../../application/qml/components"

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

        function openApp(files) {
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

            mouseClick(findChild(rowOf(page, "plan #2 ?.txt"), "deleteButton"))
            tryCompare(dialog, "opened", true)
            verify(fixture.exists("plan #2 ?.txt"))
            compare(rows(page), ["plan #2 ?.txt", "keep.txt"])
            compare(findChild(dialog, "deleteQuestion").text,
                    "\"plan #2 ?.txt\" will be removed from this device. This cannot be undone.")

            clickApart(findChild(dialog, "cancelDeleteButton"))
            tryCompare(dialog, "visible", false)
            verify(fixture.exists("plan #2 ?.txt"))
            compare(rows(page), ["plan #2 ?.txt", "keep.txt"])

            mouseClick(findChild(rowOf(page, "plan #2 ?.txt"), "deleteButton"))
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
                { tag: "percent", name: "100% done.txt" }
            ]
        }

        function test_deleteRemovesTheRow(data) {
            var page = openApp([[data.name, "text", 2], ["keep.txt", "keep", 1]])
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
            compare(findChild(big, "badgeLabel").text, "SHEET")
            verify(findChild(big, "detailsLabel").text.indexOf("2.0 kB") === 0)
            var small = rowOf(page, "small.txt")
            compare(findChild(small, "badgeLabel").text, "TXT")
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
    }
}
