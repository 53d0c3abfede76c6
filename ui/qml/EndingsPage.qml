import QtQuick
import QtQuick.Controls
import Korvale

// The happy endings found: one section per ending, its number and block in
// the header, the text that closed it below. The list is read once, when the
// page opens.
Page {
    id: page
    required property ChatController controller
    objectName: "endingsPage"
    signal back()

    background: Rectangle { color: Theme.background }

    StackView.onActivating: controller.endingsWillAppear()

    header: ToolBar {
        height: 52
        background: Rectangle { color: Theme.navigation }
        ToolButton {
            objectName: "closeEndings"
            anchors { left: parent.left; verticalCenter: parent.verticalCenter; leftMargin: 4 }
            width: 44
            height: 44
            icon.source: controller.image("icon_back")
            icon.width: 22
            icon.height: 22
            icon.color: "transparent"
            background: Item {}
            onClicked: controller.closeEndings()
        }
        Label {
            objectName: "endingsTitle"
            anchors.centerIn: parent
            text: controller.strings.text("open_endings")
            textFormat: Text.PlainText
            color: Theme.text
            font.bold: true
            font.pixelSize: 17
        }
    }

    ListView {
        id: list
        objectName: "endingsList"
        anchors.fill: parent
        anchors.margins: 12
        spacing: 14
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: []
        Component.onCompleted: model = page.controller.endings()

        delegate: Column {
            id: ending
            required property var modelData
            width: list.width
            spacing: 6
            Label {
                objectName: "endingHeader"
                width: parent.width
                text: ending.modelData.header
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: page.controller.colour("#FFA700")
                font.bold: true
                font.pixelSize: Theme.fontSize
            }
            Rectangle {
                width: parent.width
                height: text.implicitHeight + 24
                radius: 10
                color: page.controller.colour("#141515")
                Label {
                    id: text
                    objectName: "endingText"
                    anchors { fill: parent; margins: 12 }
                    text: ending.modelData.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.text
                    font.pixelSize: Theme.fontSize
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
