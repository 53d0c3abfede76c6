import QtQuick
import QtQuick.Controls
import Korvale

// Narration, without a bubble.
Item {
    id: cell
    required property int index
    required property string text
    required property bool alignRight

    implicitHeight: label.height + 12
    // The narrator's lines are read as they stand.
    Accessible.role: Accessible.ListItem
    Accessible.name: cell.text

    Label {
        id: label
        x: 24
        y: 6
        width: cell.width - 48
        text: cell.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: cell.alignRight ? Text.AlignRight : Text.AlignLeft
        color: Theme.writerText
        font.italic: true
        font.pixelSize: Theme.fontSize
        Accessible.ignored: true
    }

    FadeIn { cell: cell; row: cell.index; list: cell.ListView.view }
}
