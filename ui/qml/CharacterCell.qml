import QtQuick
import QtQuick.Controls
import Korvale

// A message of the other character: a bubble on the left, with a tail when
// it is the last of a run.
Item {
    id: cell
    required property ChatController controller
    required property int index
    required property string text
    required property bool roundBubble

    implicitHeight: bubble.height + 6
    Accessible.role: Accessible.ListItem
    Accessible.name: controller.strings.text("a11y_character") + ": " + cell.text

    BorderImage {
        id: bubble
        objectName: "bubble"
        x: 6
        width: Math.max(38, Math.min(label.implicitWidth, cell.width * 0.72) + 30)
        height: Math.max(32, label.height + 16)
        source: controller.image(cell.roundBubble ? "bubble_character_round" : "bubble_character")
        border { left: 22; right: 16; top: 16; bottom: 16 }
        horizontalTileMode: BorderImage.Stretch
        verticalTileMode: BorderImage.Stretch

        Label {
            id: label
            x: 18
            y: 8
            width: Math.min(implicitWidth, cell.width * 0.72)
            text: cell.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.text
            font.pixelSize: Theme.fontSize
            Accessible.ignored: true
        }
    }

    FadeIn { cell: cell; row: cell.index; list: cell.ListView.view }
}
