import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Qt.labs.qmlmodels
import Korvale

Page {
    id: page
    required property ChatController controller
    objectName: "chatPage"
    focus: true

    property bool tablet: false
    // Room at the top for a notice over the page.
    property real noticeSpace: 0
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
        chat.keepEnd()
        // Back from the menu, the keys play the chat again.
        page.forceActiveFocus()
    }

    // The keys of the chat; a focused control takes its own keys first
    // (Space presses a focused button).
    Keys.onPressed: function(event) {
        if (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))
            return
        if (event.key >= Qt.Key_1 && event.key <= Qt.Key_9) {
            event.accepted = controller.chooseReplyNumber(event.key - Qt.Key_0)
        } else if (event.key === Qt.Key_Space) {
            chat.tapped()
            event.accepted = true
        } else if (event.key === Qt.Key_Escape) {
            if (!chat.closeOpenReply())
                menuButton.clicked()
            event.accepted = true
        } else if (event.key === Qt.Key_PageUp || event.key === Qt.Key_PageDown) {
            chat.scrollBy((event.key === Qt.Key_PageUp ? -1 : 1) * chat.height * 0.9)
            event.accepted = true
        } else if (event.key === Qt.Key_Home) {
            chat.scrollTo(function() { chat.positionViewAtBeginning() })
            event.accepted = true
        } else if (event.key === Qt.Key_End) {
            chat.scrollTo(function() { chat.positionViewAtEnd() })
            event.accepted = true
        }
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
            Accessible.ignored: true
        }
        ToolButton {
            id: menuButton
            objectName: "menuButton"
            anchors { right: parent.right; verticalCenter: parent.verticalCenter; rightMargin: 6 }
            text: controller.strings.text("menu")
            Accessible.name: text
            contentItem: Label {
                text: parent.text
                textFormat: Text.PlainText
                color: Theme.text
                font.pixelSize: Theme.fontSize
                verticalAlignment: Text.AlignVCenter
                Accessible.ignored: true
            }
            background: Item { FocusRing { control: menuButton } }
            Keys.onReturnPressed: clicked()
            Accessible.onPressAction: clicked()
            Keys.onEnterPressed: clicked()
            onClicked: {
                controller.openMenu()
                page.menuRequested()
            }
        }
    }

    ListView {
        id: chat
        objectName: "chat"
        anchors { fill: parent; topMargin: page.noticeSpace }
        model: controller.transcript
        clip: true
        spacing: 0
        boundsBehavior: Flickable.StopAtBounds

        cacheBuffer: 2000
        remove: Transition { NumberAnimation { property: "opacity"; to: 0; duration: 250 } }

        // A list a screen reader can walk, row by row.
        Accessible.role: Accessible.List
        Accessible.name: controller.strings.text("a11y_chat")

        // A scroll by the keys, kept within the content.
        function scrollBy(delta) {
            scrollAnimation.stop()
            contentY = Math.max(originY, Math.min(endY(), contentY + delta))
            noteScroll()
        }
        // Home and End.
        function scrollTo(position) {
            scrollAnimation.stop()
            position()
            noteScroll()
        }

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

        // The chat follows new rows whenever the player is at the bottom,
        // however they got there (a drag, the wheel, a key, a resize), and
        // stops following when they scroll back. Its own scrolling (to the
        // newest row, to a row a rewind shows) does not count.
        function noteScroll() {
            controller.scrolled(contentHeight, contentY - originY, height,
                                footerItem ? footerItem.height : page.marginSmall)
        }
        onContentYChanged: {
            if (openReply && Math.abs(contentY - openedAtY) > 4)
                closeOpenReply()
            if (moving)
                noteScroll()
        }
        onMovementEnded: noteScroll()

        // The end of the content, where the newest row and the typing
        // indicator show.
        function endY() { return Math.max(originY, originY + contentHeight - height) }

        // While the player follows the chat, its end stays in view whatever
        // moves it: a resize, coming back from the menu, rows whose heights
        // the list learns only after laying them out. While they do not, a
        // resize that brings the end into view makes the chat follow again.
        function keepEnd() {
            if (moving || scrollAnimation.running || count === 0)
                return
            if (controller.transcript.followsEnd())
                positionViewAtEnd()
            else
                noteScroll()
        }
        onHeightChanged: Qt.callLater(keepEnd)
        onContentHeightChanged: Qt.callLater(keepEnd)

        TapHandler {
            objectName: "chatTap"
            onTapped: chat.tapped()
        }

        // The reply whose change-reply button is open, if any. While one is,
        // a tap on the chat closes it instead of skipping the pause, and so
        // does any scroll of the chat.
        property Item openReply: null
        property real openedAtY: 0
        function replyOpened(reply) {
            if (openReply && openReply !== reply)
                openReply.swipe.close()
            openReply = reply
            openedAtY = contentY
        }
        function replyClosed(reply) {
            if (openReply === reply)
                openReply = null
        }
        // Closes the open reply; whether there was one.
        function closeOpenReply() {
            if (!openReply)
                return false
            openReply.swipe.close()
            openReply = null
            return true
        }
        // A tap anywhere on the chat, on a row or beside it.
        function tapped() {
            if (!closeOpenReply())
                controller.tapChat()
        }
        onMovementStarted: closeOpenReply()

        // A smooth scroll to the end whose target is read on every frame, so
        // it lands on the end even when the list corrects its estimates on
        // the way.
        property real scrollFrom: 0
        property real scrollProgress: 1
        onScrollProgressChanged: {
            if (scrollAnimation.running)
                contentY = scrollFrom + (endY() - scrollFrom) * scrollProgress
        }
        NumberAnimation {
            id: scrollAnimation
            target: chat
            property: "scrollProgress"
            from: 0
            to: 1
            duration: 250
            easing.type: Easing.OutCubic
            onFinished: chat.keepEnd()
        }

        NumberAnimation {
            id: fade
            objectName: "chatFade"
            target: chat
            property: "opacity"
        }

        Connections {
            target: controller.transcript
            function onScrollRequested(row, animated) {
                scrollAnimation.stop()
                if (row < chat.count - 1) {
                    chat.positionViewAtIndex(row, ListView.Beginning)
                    return
                }
                const from = chat.contentY
                chat.positionViewAtEnd()
                if (animated && !Theme.reduceMotion && Math.abs(chat.contentY - from) > 1) {
                    chat.scrollFrom = from
                    chat.contentY = from
                    scrollAnimation.restart()
                }
            }
            // Each change arrives with its own duration, in order.
            function onAlphaRequested(alpha, milliseconds) {
                fade.stop()
                if (milliseconds <= 0) {
                    chat.opacity = alpha
                } else {
                    fade.from = chat.opacity
                    fade.to = alpha
                    fade.duration = milliseconds
                    fade.start()
                }
            }
        }
    }

    // Screen readers hear each new message once, as it arrives: this
    // notification takes the message's words and shows again.
    Item {
        id: announcer
        objectName: "announcer"
        width: 1
        height: 1
        visible: false
        property int announced: 0
        Accessible.role: Accessible.Notification
        Accessible.name: ""
        function announce(text) {
            visible = false
            Accessible.name = text
            announced += 1
            visible = true
        }
        Connections {
            target: controller.transcript
            function onRowArrived(row) {
                const text = controller.announcement(row)
                if (text.length > 0)
                    announcer.announce(text)
            }
        }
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
