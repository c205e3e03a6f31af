import QtQuick 2.12
import QtQuick.Controls 2.12
import Nimbra.Office.Files 1.0

// The whole interface of both builds; the roots only pick their accent colour.
Item {
    id: app

    property color accent: "#2f6fb3"

    TrackerDocumentProvider {
        id: localProvider
    }

    DocumentsPage {
        anchors.fill: parent
        provider: localProvider
        accent: app.accent
    }
}
