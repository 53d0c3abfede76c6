import QtQuick
import QtQuick.Controls
import Korvale

// The player's reply, on the right. A swipe from right to left reveals its
// change-reply button; at an ending its clock button reveals it too.
SwipeDelegate {
    id: cell
    required property ChatController controller
    required property int index
    // "text" is a property of every button already: read the role through the model.
    required property var model
    property bool editing: false
    // Whether this row told the controller its change-reply button is open.
    property bool reportedOpen: false

    padding: 0
    implicitHeight: bubble.height + 6
    background: Item {}
    highlighted: false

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
            }
        }

        RoundButton {
            objectName: "clockButton"
            visible: cell.editing && cell.swipe.position === 0
            anchors { left: parent.left; leftMargin: 12; verticalCenter: bubble.verticalCenter }
            width: 34
            height: 34
            icon.source: controller.image("icon_clock")
            icon.color: "transparent"
            onClicked: {
                controller.playButtonTap()
                cell.swipe.open(SwipeDelegate.Right)
            }
        }
    }

    swipe.right: Rectangle {
        objectName: "changeReplyButton"
        width: 120
        height: cell.height
        anchors.right: parent.right
        color: controller.colour("#FFA700")
        Label {
            anchors.centerIn: parent
            width: parent.width - 12
            text: controller.strings.text("change_reply")
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: "white"
            font.bold: true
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
    }
    swipe.onOpened: reportOpen(true)
    swipe.onClosed: reportOpen(false)
    // A row that goes while open (a rewind, scrolled out of the list) no
    // longer blocks taps on the chat.
    Component.onDestruction: reportOpen(false)

    FadeIn { cell: cell; row: cell.index; list: cell.ListView.view }
}
