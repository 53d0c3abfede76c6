import QtQuick
import QtQuick.Controls
import Korvale

// A line of an ending.
Item {
    id: cell
    required property int index
    required property string text

    implicitHeight: label.height + 14
    Accessible.role: Accessible.ListItem
    Accessible.name: cell.text

    Label {
        id: label
        x: 24
        y: 7
        width: cell.width - 48
        text: cell.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: Theme.endText
        font.bold: true
        font.pixelSize: Theme.fontSize
        Accessible.ignored: true
    }

    FadeIn { cell: cell; row: cell.index; list: cell.ListView.view }
}
