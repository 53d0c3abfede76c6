import QtQuick
import QtQuick.Controls
import Korvale

// A reply the player can choose; its piece of the group's green panel
// follows its place in the group.
Item {
    id: cell
    required property ChatController controller
    required property int index
    required property string text
    required property string buttonPosition

    // A long title wraps onto as many lines as it needs; the button grows.
    implicitHeight: Math.max(48, title.implicitHeight + 24)

    Button {
        id: button
        objectName: "replyButton"
        anchors { fill: parent; leftMargin: 40; rightMargin: 40 }
        leftPadding: 14
        rightPadding: 14
        // Its title is its name for a screen reader.
        text: cell.text
        Accessible.name: cell.text
        Accessible.role: Accessible.Button
        Keys.onReturnPressed: clicked()
        // A screen reader's press: the control's own one does nothing in this Qt.
        Accessible.onPressAction: clicked()
        Keys.onEnterPressed: clicked()
        contentItem: Label {
            id: title
            text: cell.text
            Accessible.ignored: true
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
            color: "white"
            font.pixelSize: Theme.fontSize
            font.bold: true
        }
        background: BorderImage {
            source: controller.image(cell.buttonPosition === "normal" ? "green_button"
                                                                          : "green_button_" + cell.buttonPosition)
            border { left: 12; right: 12; top: 12; bottom: 12 }
            opacity: button.down ? 0.75 : 1
            FocusRing { control: button }
        }
        onClicked: {
            // A tap elsewhere closes an open reply.
            if (cell.ListView.view)
                cell.ListView.view.closeOpenReply()
            controller.chooseReply(cell.index)
        }
    }

    FadeIn { cell: cell; row: cell.index; list: cell.ListView.view }
}
