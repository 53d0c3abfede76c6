import QtQuick
import QtQuick.Controls
import Korvale

// Everything the window shows: the navigation stack of the chat, the menu
// and the endings list; the popups the game asks for; the modal progress
// indicator of the rewinds; a notice of what went wrong and a short
// confirmation. On a wide window all of it keeps a phone's shape: a centred
// column of at most `columnMaxWidth`, the background filling the rest.
Item {
    id: view
    required property ChatController controller
    objectName: "gameView"

    readonly property real columnMaxWidth: 480
    // The tablet idiom: the column's shorter side is at least 600 points.
    readonly property bool tablet: Math.min(column.width, column.height) >= 600
    readonly property alias stack: stack
    readonly property alias column: column
    // Popups on screen, closing ones included (their scrim still takes taps).
    property int popupsOpen: 0
    // The room a notice takes under the pages' headers: their rows begin
    // below it, so that it covers none of them.
    readonly property real noticeSpace: notice.visible ? notice.height + 2 * view.noticeGap : 0
    readonly property real noticeGap: 8

    // The player's text size and motion setting, for every text and animation.
    Binding { target: Theme; property: "textScale"; value: view.controller.textScale }
    Binding { target: Theme; property: "reduceMotion"; value: view.controller.reduceMotion }

    // Text size from anywhere in the window, popups included. (ZoomIn is
    // Ctrl++ already: a second copy would make the shortcut ambiguous.)
    Shortcut {
        sequences: [StandardKey.ZoomIn, "Ctrl+="]
        context: Qt.ApplicationShortcut
        onActivated: view.controller.stepTextSize(1)
    }
    Shortcut {
        sequences: [StandardKey.ZoomOut]
        context: Qt.ApplicationShortcut
        onActivated: view.controller.stepTextSize(-1)
    }
    Shortcut {
        sequence: "Ctrl+0"
        context: Qt.ApplicationShortcut
        onActivated: view.controller.stepTextSize(0)
    }

    // Beside the column on a wide window: a shade darker than the chat.
    Rectangle {
        anchors.fill: parent
        visible: column.width < view.width
        color: Theme.navigation
    }

    Item {
        id: column
        objectName: "column"
        width: Math.min(view.width, view.columnMaxWidth)
        height: view.height
        anchors.horizontalCenter: view.horizontalCenter

        StackView {
            id: stack
            objectName: "stack"
            anchors.fill: parent
            // Pages slide in and out inside the column, not across the
            // background of a wide window.
            clip: true
            initialItem: ChatPage {
                controller: view.controller
                tablet: view.tablet
                noticeSpace: view.noticeSpace
                onMenuRequested: stack.push(menuPage)
            }
        }
    }

    // Blocks the window while a rewind rebuilds the chat; the next update
    // of the chat dismisses it.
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
        id: notice
        controller: view.controller
        z: 11
        // Under the header: the reply buttons at the bottom stay free.
        anchors {
            left: column.left; right: column.right; top: column.top
            margins: 10; topMargin: 52 + view.noticeGap
        }
    }

    Toast {
        id: toast
        z: 12
        anchors { horizontalCenter: column.horizontalCenter; bottom: column.bottom; bottomMargin: 96 }
        maxWidth: column.width - 40
    }

    // Where the column meets the background on a wide window.
    Repeater {
        model: column.width < view.width ? [column.x - 1, column.x + column.width] : []
        delegate: Rectangle {
            required property real modelData
            x: modelData
            width: 1
            height: view.height
            color: Theme.hairline
        }
    }

    Component {
        id: menuPage
        MenuPage {
            controller: view.controller
            tablet: view.tablet
            noticeSpace: view.noticeSpace
            onBack: stack.pop()
        }
    }

    Component {
        id: endingsPage
        EndingsPage {
            controller: view.controller
            noticeSpace: view.noticeSpace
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
                                                              description: description,
                                                              area: column })
            view.popupsOpen += 1
            // Focus goes back where it was when the popup closes; to the page
            // on top when that control is gone (a reply chosen).
            const before = view.Window.activeFocusItem
            const keyboard = before !== null && before.visualFocus === true
            // A popup open when the window goes is closed after the view.
            popup.closed.connect(function() {
                if (!view)
                    return
                view.popupsOpen -= 1
                if (before && before.visible)
                    before.forceActiveFocus(keyboard ? Qt.TabFocusReason : Qt.OtherFocusReason)
                else if (stack.currentItem)
                    stack.currentItem.forceActiveFocus()
            })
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
        function onConfirmed(text) { toast.show(text) }
    }
}
