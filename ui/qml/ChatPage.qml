import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Qt.labs.qmlmodels
import Korvale

Page {
    id: page
    required property ChatController controller
    objectName: "chatPage"

    property bool tablet: false
    signal menuRequested()

    readonly property real marginSmall: tablet ? 14 : 10
    readonly property real marginBig: tablet ? 44 : 36

    background: Rectangle { color: Theme.background }

    // The first page of a stack is activated without "activating" first.
    property bool appearing: false
    StackView.onActivating: {
        appearing = true
        controller.willAppear()
    }
    StackView.onActivated: {
        if (!appearing)
            controller.willAppear()
        appearing = false
        controller.didAppear()
    }
    StackView.onDeactivated: controller.didDisappear()

    header: ToolBar {
        background: Rectangle {
            color: Theme.navigation
            Rectangle { // a hairline, one physical pixel
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                height: 1 / Screen.devicePixelRatio
                color: Theme.hairline
            }
        }
        height: 52
        Image {
            anchors.centerIn: parent
            height: 30
            fillMode: Image.PreserveAspectFit
            source: controller.image("title_mountains")
        }
        ToolButton {
            objectName: "menuButton"
            anchors { right: parent.right; verticalCenter: parent.verticalCenter; rightMargin: 6 }
            text: controller.text("menu")
            contentItem: Label {
                text: parent.text
                textFormat: Text.PlainText
                color: Theme.text
                font.pixelSize: Theme.fontSize
                verticalAlignment: Text.AlignVCenter
            }
            background: Item {}
            onClicked: {
                controller.openMenu()
                page.menuRequested()
            }
        }
    }

    ListView {
        id: chat
        objectName: "chat"
        anchors.fill: parent
        model: controller.transcript
        clip: true
        spacing: 0
        boundsBehavior: Flickable.StopAtBounds
        opacity: controller.transcript.tableAlpha
        Behavior on opacity {
            NumberAnimation { duration: controller.transcript.alphaDuration }
        }

        cacheBuffer: 2000
        remove: Transition { NumberAnimation { property: "opacity"; to: 0; duration: 250 } }

        header: Item { width: chat.width; height: page.marginSmall }
        footer: TypingIndicator {
            controller: page.controller
            width: chat.width
            showing: controller.typing
            height: showing ? page.marginBig : page.marginSmall
        }


        delegate: DelegateChooser {
            role: "phraseType"
            DelegateChoice { roleValue: "character"; CharacterCell { width: chat.width; controller: page.controller } }
            DelegateChoice {
                roleValue: "player"
                PlayerCell { width: chat.width; controller: page.controller; editing: controller.transcript.editing }
            }
            DelegateChoice { roleValue: "button"; ButtonCell { width: chat.width; controller: page.controller } }
            DelegateChoice { roleValue: "writer"; WriterCell { width: chat.width } }
            DelegateChoice { roleValue: "end"; EndCell { width: chat.width } }
            DelegateChoice { roleValue: "newGameButtons"; NewGameButtonsCell { width: chat.width; controller: page.controller } }
        }

        // The chat follows new rows only while the player stays near the bottom.
        onContentYChanged: {
            if (dragging || flicking)
                controller.dragged(contentHeight, contentY - originY, height,
                                       footerItem ? footerItem.height : page.marginSmall)
        }

        TapHandler {
            objectName: "chatTap"
            onTapped: controller.tapChat()
        }

        NumberAnimation {
            id: scrollAnimation
            target: chat
            property: "contentY"
            duration: 250
            easing.type: Easing.OutCubic
        }

        Connections {
            target: controller.transcript
            function onScrollRequested(row, animated) {
                const from = chat.contentY
                // The newest row's top at the top, as far as the content
                // goes: at the end that also shows the typing indicator.
                if (row >= chat.count - 1)
                    chat.positionViewAtEnd()
                else
                    chat.positionViewAtIndex(row, ListView.Beginning)
                if (animated && Math.abs(chat.contentY - from) > 1) {
                    scrollAnimation.to = chat.contentY
                    chat.contentY = from
                    scrollAnimation.restart()
                }
            }
        }
    }

    // Blocks the chat while a rewind rebuilds it.
    Rectangle {
        anchors.fill: parent
        visible: controller.transcript.busy
        color: "#60000000"
        MouseArea { anchors.fill: parent }
        BusyIndicator { anchors.centerIn: parent; running: parent.visible }
    }

    Label {
        anchors.centerIn: parent
        width: parent.width - 40
        visible: controller.scriptError.length > 0
        text: controller.scriptError
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.dimText
        horizontalAlignment: Text.AlignHCenter
    }
}
