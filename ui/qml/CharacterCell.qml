import QtQuick
import QtQuick.Controls
import Korvale

// A message of the other character: a bubble on the left, with a tail when
// it is the last of a run.
Item {
    id: cell
    required property int index
    required property string text
    required property bool roundBubble

    implicitHeight: bubble.height + 2

    BorderImage {
        id: bubble
        objectName: "bubble"
        x: 10
        width: Math.min(label.implicitWidth, cell.width * 0.75) + 34
        height: label.height + 20
        source: ChatController.image(cell.roundBubble ? "bubble_character_round" : "bubble_character")
        border { left: 24; right: 24; top: 24; bottom: 24 }
        horizontalTileMode: BorderImage.Stretch
        verticalTileMode: BorderImage.Stretch

        Label {
            id: label
            x: 20
            y: 10
            width: Math.min(implicitWidth, cell.width * 0.75)
            text: cell.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.text
            font.pixelSize: Theme.fontSize
        }
    }
}
