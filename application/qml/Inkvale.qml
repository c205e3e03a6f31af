import QtQuick 2.12
import "components"

// Root of the converter build: the local documents of the working folder.
DocumentsApp {
    width: 480
    height: 800
    accent: "#2f6fb3"
}
