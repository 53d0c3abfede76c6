import QtQuick
import QtQuick.Controls
import Korvale

// The player's reply, on the right. A swipe from right to left reveals its
// change-reply button; at an ending its clock button reveals it too. A tap
// on it is a tap on the chat, like a tap on any other row.
SwipeDelegate {
    id: cell
    required property ChatController controller
    required property int index
    // "text" is a property of every button already: read the role through the model.
    required property var model
    property bool editing: false
    // Whether this row told the controller its change-reply button is open.
    property bool reportedOpen: false
    readonly property ListView chat: ListView.view

    padding: 0
    implicitHeight: bubble.height + 6
    // Reached with Tab, so that a key can change it.
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.ListItem
    Accessible.name: controller.strings.text("a11y_player") + ": " + cell.model.text
    Accessible.description: controller.strings.text("a11y_change_reply")
    // The swipe's job from the keyboard: Enter on a focused reply changes it.
    Keys.onReturnPressed: changeReply()
    Accessible.onPressAction: changeReply()
    Keys.onEnterPressed: changeReply()
    function changeReply() {
        if (chat)
            chat.closeOpenReply()
        controller.beginChangeReply(cell.index)
    }
    FocusRing { control: cell; anchors.leftMargin: cell.width - bubble.width - 9; anchors.rightMargin: 3 }
    background: Item {}
    highlighted: false

    onClicked: {
        if (chat)
            chat.tapped()
    }

    contentItem: Item {
        BorderImage {
            id: bubble
            objectName: "bubble"
            anchors.right: parent.right
            anchors.rightMargin: 6
            width: Math.max(38, Math.min(label.implicitWidth, cell.width * 0.7) + 30)
            height: Math.max(32, label.height + 16)
            source: controller.image("bubble_player")
            border { left: 16; right: 22; top: 16; bottom: 16 }

            Label {
                id: label
                x: 12
                y: 8
                width: Math.min(implicitWidth, cell.width * 0.7)
                text: cell.model.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.text
                font.pixelSize: Theme.fontSize
                Accessible.ignored: true
            }
        }

        Button {
            id: clock
            objectName: "clockButton"
            visible: cell.editing && cell.swipe.position === 0
            anchors { left: parent.left; leftMargin: 12; verticalCenter: bubble.verticalCenter }
            width: 34
            height: 34
            padding: 0
            icon.source: controller.image("icon_clock")
            icon.width: 20
            icon.height: 20
            icon.color: "transparent"
            display: AbstractButton.IconOnly
            text: controller.strings.text("a11y_change_reply")
            Accessible.name: text
            // Hidden, it is no control a screen reader should offer.
            Accessible.ignored: !visible
            Keys.onReturnPressed: clicked()
            Accessible.onPressAction: clicked()
            Keys.onEnterPressed: clicked()
            background: Rectangle {
                radius: width / 2
                color: clock.down ? Theme.hairline : Theme.menuRow
                border.color: Theme.hairline
                FocusRing { control: clock; radius: width / 2 }
            }
            onClicked: {
                if (cell.chat)
                    cell.chat.closeOpenReply()
                controller.playButtonTap()
                cell.swipe.open(SwipeDelegate.Right)
            }
        }
    }

    // The orange change-reply button, drawn only as far as the swipe has
    // uncovered it: nothing of it shows once the reply is closed.
    swipe.right: Item {
        objectName: "changeReplyButton"
        width: 120
        height: cell.height
        anchors.right: parent.right
        Rectangle {
            objectName: "changeReplyPanel"
            anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
            width: Math.round(-cell.swipe.position * parent.width)
            visible: width > 0
            clip: true
            color: controller.colour("#FFA700")
            Label {
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                width: 120 - 12
                anchors.rightMargin: 6
                text: controller.strings.text("change_reply")
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: Theme.popupText
                font.bold: true
            }
        }
        SwipeDelegate.onClicked: {
            cell.swipe.close()
            controller.beginChangeReply(cell.index)
        }
    }

    function reportOpen(open) {
        if (reportedOpen === open)
            return
        reportedOpen = open
        controller.replySwipeChanged(open)
        if (!chat)
            return
        if (open)
            chat.replyOpened(cell)
        else
            chat.replyClosed(cell)
    }
    swipe.onOpened: reportOpen(true)
    swipe.onClosed: reportOpen(false)
    // A row that goes while open (a rewind) no longer blocks taps on the chat.
    Component.onDestruction: reportOpen(false)

    FadeIn { cell: cell; row: cell.index; list: cell.ListView.view }
}
