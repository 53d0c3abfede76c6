import QtQuick
import QtQuick.Controls
import Korvale

// Everything the window shows: the navigation stack of the chat, the menu
// and the endings list; the popups the game asks for; the modal progress
// indicator of the rewinds; and a notice of what went wrong.
Item {
    id: view
    required property ChatController controller
    objectName: "gameView"

    // The tablet idiom: the shorter side is at least 600 points.
    readonly property bool tablet: Math.min(width, height) >= 600
    readonly property alias stack: stack
    // Popups on screen, closing ones included (their scrim still takes taps).
    property int popupsOpen: 0

    StackView {
        id: stack
        objectName: "stack"
        anchors.fill: parent
        initialItem: ChatPage {
            controller: view.controller
            tablet: view.tablet
            onMenuRequested: stack.push(menuPage)
        }
    }

    Component {
        id: menuPage
        MenuPage {
            controller: view.controller
            tablet: view.tablet
            onBack: stack.pop()
        }
    }

    Component {
        id: endingsPage
        EndingsPage {
            controller: view.controller
            onBack: stack.pop()
        }
    }

    Component {
        id: popupComponent
        PopupDialog {}
    }

    Connections {
        target: view.controller
        function onPopupRequested(description) {
            const popup = popupComponent.createObject(view, { controller: view.controller,
                                                              description: description })
            view.popupsOpen += 1
            popup.closed.connect(function() { view.popupsOpen -= 1 })
            popup.open()
        }
        function onReturnToChat() {
            if (stack.depth > 1)
                stack.pop(null)
        }
        function onEndingsRequested() { stack.push(endingsPage) }
        function onMenuRequested() {
            if (stack.depth === 1)
                stack.push(menuPage)
        }
        function onEndingsClosed() {
            if (stack.currentItem && stack.currentItem.objectName === "endingsPage")
                stack.pop()
        }
    }

    // Blocks the window while a rewind rebuilds the chat; the next update of
    // the chat dismisses it.
    Rectangle {
        objectName: "progressIndicator"
        anchors.fill: parent
        z: 10
        visible: view.controller.transcript.busy
        color: "#66000000"
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onWheel: function(wheel) { wheel.accepted = true }
        }
        BusyIndicator {
            anchors.centerIn: parent
            running: parent.visible
        }
    }

    NoticeBar {
        controller: view.controller
        z: 11
        // Under the header: the reply buttons at the bottom stay free.
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 10; topMargin: 52 + 8 }
    }
}
