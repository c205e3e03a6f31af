import QtQuick 2.12
import QtQuick.Controls 2.12
import Nimbra.Office.Files 1.0
import Mirelle.Documents 1.0

// The whole interface of both builds; the roots only pick their accent colour.
Item {
    id: app

    property color accent: "#2f6fb3"

    // A document asked for from outside the list (the command line, another start, the
    // session bus) opens straight in the viewer, over the list, so Back leads to the list.
    function openRequested() {
        var path = DocumentRequests.take()
        if (!path)
            return
        stack.pop(null)
        stack.push(viewerPage, {"path": path})
    }

    Component.onCompleted: openRequested()

    Connections {
        target: DocumentRequests
        function onRequested() { app.openRequested() }
    }

    TrackerDocumentProvider {
        id: officeDocuments
    }

    // The office documents with the folder's PDFs beside them.
    FolderDocumentsProvider {
        id: localProvider
        source: officeDocuments
    }

    StackView {
        id: stack
        objectName: "appStack"
        anchors.fill: parent
        focus: true

        initialItem: DocumentsPage {
            provider: localProvider
            accent: app.accent
            onOpenDocument: stack.push(viewerPage, {"path": path})
        }
    }

    Component {
        id: viewerPage
        ViewerPage {
            accent: app.accent
            // Popping destroys the page, its view and with it the document's worker.
            onBackRequested: stack.pop()
            onDocumentWritten: localProvider.startSearch()
            // The folder watcher leaves access times alone; the list shows the new read time.
            onDocumentRead: localProvider.startSearch()
        }
    }
}
