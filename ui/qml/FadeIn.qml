import QtQuick

// Fades a chat row in when the story adds it, not when scrolling brings an
// older row back into view.
NumberAnimation {
    required property Item cell
    required property int row
    required property ListView list

    target: cell
    property: "opacity"
    from: 0
    to: 1
    duration: 250

    Component.onCompleted: {
        if (list && row === list.count - 1) {
            cell.opacity = 0
            start()
        }
    }
}
