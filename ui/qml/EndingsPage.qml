import QtQuick
import QtQuick.Controls
import Korvale

// The happy endings found: one section per ending, its number and block in
// the header, the text that closed it below. The list is read once, when the
// page opens.
Page {
    id: page
    required property ChatController controller
    // Room at the top for a notice over the page.
    property real noticeSpace: 0
    objectName: "endingsPage"
    focus: true
    signal back()

    StackView.onActivated: page.forceActiveFocus()
    Keys.onEscapePressed: controller.closeEndings()

    background: Rectangle { color: Theme.background }

    StackView.onActivating: controller.endingsWillAppear()

    header: ToolBar {
        height: 52
        background: Rectangle { color: Theme.navigation }
        ToolButton {
            id: closeEndings
            objectName: "closeEndings"
            anchors { left: parent.left; verticalCenter: parent.verticalCenter; leftMargin: 4 }
            width: 44
            height: 44
            icon.source: controller.image("icon_back")
            icon.width: 22
            icon.height: 22
            icon.color: "transparent"
            text: controller.strings.text("a11y_back")
            Accessible.name: text
            display: AbstractButton.IconOnly
            Keys.onReturnPressed: clicked()
            Accessible.onPressAction: clicked()
            Keys.onEnterPressed: clicked()
            background: Item { FocusRing { control: closeEndings } }
            onClicked: controller.closeEndings()
        }
        Label {
            objectName: "endingsTitle"
            anchors.centerIn: parent
            text: controller.strings.text("open_endings")
            textFormat: Text.PlainText
            color: Theme.text
            font.bold: true
            font.pixelSize: Theme.titleFontSize
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }

    ListView {
        id: list
        objectName: "endingsList"
        anchors.fill: parent
        anchors.margins: 12
        anchors.topMargin: 12 + page.noticeSpace
        spacing: 14
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: []
        Component.onCompleted: model = page.controller.endings()

        Accessible.role: Accessible.List
        Accessible.name: controller.strings.text("open_endings")
        // The keys scroll the list: it holds no control of its own.
        activeFocusOnTab: true
        Keys.onUpPressed: flick(0, 800)
        Keys.onDownPressed: flick(0, -800)

        delegate: Column {
            id: ending
            required property var modelData
            width: list.width
            spacing: 6
            Accessible.role: Accessible.ListItem
            Accessible.name: modelData.header + ". " + modelData.text
            Label {
                objectName: "endingHeader"
                width: parent.width
                text: ending.modelData.header
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: page.controller.colour("#FFA700")
                font.bold: true
                font.pixelSize: Theme.fontSize
                Accessible.ignored: true
            }
            // The ending's text on a card of the game's own colours; each of
            // its lines is a paragraph, set apart from the next.
            Rectangle {
                objectName: "endingCard"
                width: parent.width
                height: paragraphs.implicitHeight + 28
                radius: 10
                color: Theme.menuRow
                border.color: Theme.hairline
                Column {
                    id: paragraphs
                    objectName: "endingText"
                    readonly property string text: ending.modelData.text
                    x: 14
                    y: 14
                    width: parent.width - 28
                    spacing: 10
                    Repeater {
                        model: paragraphs.text.length > 0 ? paragraphs.text.split("\n") : []
                        delegate: Label {
                            required property string modelData
                            objectName: "paragraph"
                            width: paragraphs.width
                            text: modelData
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            lineHeight: 1.15
                            color: Theme.text
                            font.pixelSize: Theme.fontSize
                            Accessible.ignored: true
                        }
                    }
                }
            }
        }
    }

    // A swipe from the left edge goes back, as on a phone.
    Item {
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        width: 24
        DragHandler {
            target: null
            yAxis.enabled: false
            onActiveChanged: {
                if (!active && translation.x > 60)
                    page.back()
            }
        }
    }
}
