import QtQuick 2.12

// One end of the text selection while editing: a stem along the end's cursor and a knob
// below it that drags that end, in the coordinates of the item it stands in (the view's).
Item {
    id: handle

    // The end's cursor, as the view gives it.
    property rect cursor
    property real unit
    property color accent
    // Where the end is to go, a point on its line.
    signal dragged(point at)

    readonly property real knob: unit * 1.2

    x: cursor.x - knob / 2
    y: cursor.y
    width: knob
    height: cursor.height + knob

    Rectangle {
        x: (handle.knob - width) / 2
        width: Math.max(2, handle.unit * 0.12)
        height: handle.cursor.height
        color: handle.accent
    }

    Rectangle {
        y: handle.cursor.height
        width: handle.knob
        height: handle.knob
        radius: width / 2
        color: handle.accent
    }

    MouseArea {
        anchors.fill: parent
        // Bigger than the knob for a finger.
        anchors.margins: -handle.unit * 0.5
        preventStealing: true
        property point grip
        onPressed: grip = Qt.point(mouse.x, mouse.y)
        onPositionChanged: {
            // The finger's move, applied to the middle of the end's line.
            var dx = mouse.x - grip.x
            var dy = mouse.y - grip.y
            handle.dragged(Qt.point(handle.cursor.x + dx,
                                    handle.cursor.y + handle.cursor.height / 2 + dy))
        }
    }
}
