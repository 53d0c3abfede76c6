import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvale

// The panel that closes an ending: red with white titles for a happy ending,
// yellow with black titles for a bad one.
Item {
    id: cell
    required property ChatController controller
    required property int index
    required property bool happyEnd
    required property string endingText

    readonly property string colourName: happyEnd ? "red" : "yellow"
    readonly property color titleColour: happyEnd ? "white" : "black"

    implicitHeight: panel.implicitHeight + 16

    ColumnLayout {
        id: panel
        objectName: "endingPanel"
        x: 30
        y: 8
        width: cell.width - 60
        spacing: 0

        BorderImage {
            Layout.fillWidth: true
            Layout.preferredHeight: message.implicitHeight + 28
            source: controller.image(cell.colourName + "_button_up")
            border { left: 12; right: 12; top: 12; bottom: 12 }
            Label {
                id: message
                objectName: "endingMessage"
                anchors { fill: parent; margins: 14 }
                text: cell.endingText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: cell.titleColour
                font.pixelSize: Theme.fontSize
                font.bold: true
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Repeater {
            model: [
                { name: "newGame", key: "start_new_game", piece: "center" },
                { name: "chooseEpisode", key: "choose_episode", piece: "center" },
                { name: "changeReply", key: "change_reply_title", piece: "down" }
            ]
            delegate: Button {
                id: choice
                required property var modelData
                objectName: modelData.name + "Button"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.max(45, implicitContentHeight + 16)
                text: controller.strings.upper(choice.modelData.key)
                Accessible.name: text
                Keys.onReturnPressed: clicked()
                Accessible.onPressAction: clicked()
                Keys.onEnterPressed: clicked()
                contentItem: Label {
                    text: choice.text
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.fontSize
                    Accessible.ignored: true
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: cell.titleColour
                    font.bold: true
                }
                background: BorderImage {
                    source: controller.image(cell.colourName + "_button_" + choice.modelData.piece)
                    border { left: 12; right: 12; top: 12; bottom: 12 }
                    FocusRing { control: choice }
                }
                onClicked: {
                    // A tap elsewhere closes an open reply.
                    if (cell.ListView.view)
                        cell.ListView.view.closeOpenReply()
                    if (modelData.name === "newGame")
                        controller.newGamePressed()
                    else if (modelData.name === "chooseEpisode")
                        controller.chooseEpisodePressed()
                    else
                        controller.changeReplyInfoPressed()
                }
            }
        }
    }

    FadeIn { cell: cell; row: cell.index; list: cell.ListView.view }
}
