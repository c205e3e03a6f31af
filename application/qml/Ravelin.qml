import QtQuick 2.12
import "components"

// Root of the viewer build: the documents of the user's documents folder.
DocumentsApp {
    width: 480
    height: 800
    accent: "#8a4fb0"
}
