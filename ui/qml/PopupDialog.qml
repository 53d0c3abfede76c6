import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvale

// A popup the game described: a message, the promotion, or one of the
// screens (the rewind menu, the episodes, how to change a reply, the
// languages, the rating question, sharing). It only draws the description
// and passes taps on. Whatever closes it — a button, a row of its own, a tap
// outside, a swipe — the controller hears of it once.
Popup {
    id: popup
    required property ChatController controller
    required property var description
    property bool answered: false
    objectName: "popup_" + (isScreen ? description.screen : description.kind)

    readonly property bool isScreen: description.kind === "screen"
    readonly property string screen: isScreen ? description.screen : ""
    readonly property var lines: description.lines
    // The popup component's colours, as the game set them at launch: titles,
    // default and cancel buttons; the destructive colour marks the row that
    // is the current choice.
    readonly property var colours: description.colours || ({})
    readonly property color titleColour: colours.title || controller.colour("#546979")
    readonly property color defaultColour: colours.defaultButton || controller.colour("#11756C")
    readonly property color cancelColour: colours.cancelButton || controller.colour("#546979")
    readonly property color chosenColour: colours.destructiveButton || controller.colour("#FFA700")
    // One size for every text of every popup.
    readonly property int fontSize: Theme.popupFontSize

    // The popup sits in the middle of this item: the game's column.
    property Item area: Overlay.overlay
    parent: area
    // Where it rests, and how far a swipe or the bounce-up has moved it.
    readonly property real restX: Math.round((parent.width - width) / 2)
    readonly property real restY: Math.round((parent.height - implicitHeight) / 2)
    property real swipeX: 0
    property real swipeY: 0
    property real lift: 0
    x: restX + swipeX
    y: restY + swipeY + lift
    width: Math.min(description.screenWidthShare > 0 ? parent.width * description.screenWidthShare
                                                     : description.width,
                    parent.width - 24)
    modal: true
    padding: 20
    topPadding: 22
    bottomPadding: 10
    closePolicy: description.closesOnTapOutside ? Popup.CloseOnPressOutside | Popup.CloseOnEscape
                                                : Popup.CloseOnEscape

    // The keys go to the popup while it is open: Escape closes it as a tap
    // outside does, Tab walks its buttons.
    focus: true
    readonly property string titleText: isScreen ? (lines.length > 0 ? lines[0] : "") : description.title
    onOpened: {
        const first = popup.firstControl(popup.contentItem)
        if (first)
            first.forceActiveFocus(Qt.TabFocusReason)
    }
    // The first button or row, in reading order.
    function firstControl(item) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (!child.visible)
                continue
            if (child.objectName.startsWith("popupButton") || child.objectName.startsWith("choice")
                    || child.objectName.startsWith("episode") && child.objectName !== "episodeList"
                    && child.objectName !== "episodeFooter")
                return child
            const inner = popup.firstControl(child)
            if (inner)
                return inner
        }
        return null
    }

    // A dimmed scrim behind every popup.
    Overlay.modal: Rectangle { color: Theme.scrim }

    // Message popups zoom in; screens bounce up from below.
    property Transition zoomIn: Transition {
        NumberAnimation { property: "scale"; from: 0.6; to: 1; duration: 220; easing.type: Easing.OutBack }
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 160 }
    }
    property Transition bounceUp: Transition {
        NumberAnimation { property: "lift"; from: popup.parent.height / 2; to: 0; duration: 360; easing.type: Easing.OutBack }
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 160 }
    }
    property Transition fadeIn: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 160 }
    }
    enter: Theme.reduceMotion ? fadeIn : isScreen ? bounceUp : zoomIn
    exit: Transition {
        NumberAnimation { property: "opacity"; to: 0; duration: 140 }
    }

    onClosed: {
        if (!answered)
            controller.popupDismissed(description.id)
        destroy()
    }

    Connections {
        target: popup.controller
        function onPopupClosed(id) {
            if (id === popup.description.id) {
                popup.answered = true
                popup.close()
            }
        }
    }

    background: Rectangle {
        objectName: "popupBackground"
        color: Theme.popupBackground
        radius: 14

        // A swipe in any direction closes the popup; a short one springs back.
        DragHandler {
            id: swipe
            objectName: "popupSwipe"
            target: null
            onTranslationChanged: {
                popup.swipeX = translation.x
                popup.swipeY = translation.y
            }
            onActiveChanged: {
                if (active)
                    return
                if (Math.abs(popup.swipeX) > 80 || Math.abs(popup.swipeY) > 80) {
                    popup.close()
                } else {
                    popup.swipeX = 0
                    popup.swipeY = 0
                }
            }
        }
    }

    component PopupText: Label {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: Theme.popupText
        font.pixelSize: popup.fontSize
    }

    contentItem: ColumnLayout {
        objectName: "popupContent"
        readonly property var dialog: popup
        spacing: 12
        // A dialog named by its title, its text readable inside.
        Accessible.role: Accessible.Dialog
        Accessible.name: popup.titleText.length > 0 ? popup.titleText : popup.description.message
        Accessible.description: popup.isScreen ? "" : popup.description.message

        PopupText {
            objectName: "popupTitle"
            text: popup.titleText
            Accessible.role: Accessible.Heading
            visible: text.length > 0
            color: popup.titleColour
            font.bold: true
        }

        Image {
            objectName: "popupImage"
            visible: popup.description.image.toString().length > 0
            source: popup.description.image
            Layout.fillWidth: true
            Layout.preferredHeight: sourceSize.width > 0 ? width * sourceSize.height / sourceSize.width : 0
            fillMode: Image.PreserveAspectFit
        }

        PopupText {
            objectName: "popupMessage"
            visible: !popup.isScreen && text.length > 0
            text: popup.description.message
        }

        // The texts of the rating question and of the explanation; the
        // explanation shows its fourth text as the orange button it explains.
        Repeater {
            model: popup.screen === "RateController" || popup.screen === "ChangeReplyInfoController"
                   ? popup.lines.slice(1) : []
            delegate: Item {
                id: line
                required property string modelData
                required property int index
                readonly property bool isButtonPicture: popup.screen === "ChangeReplyInfoController" && index === 2
                Layout.fillWidth: true
                implicitHeight: isButtonPicture ? 44 : plain.implicitHeight
                PopupText {
                    id: plain
                    visible: !line.isButtonPicture
                    width: parent.width
                    text: line.modelData
                }
                Rectangle {
                    objectName: line.isButtonPicture ? "changeReplyPicture" : ""
                    visible: line.isButtonPicture
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 120
                    height: 44
                    radius: 6
                    color: popup.chosenColour
                    Label {
                        anchors.centerIn: parent
                        text: line.modelData
                        textFormat: Text.PlainText
                        color: Theme.popupText
                        font.bold: true
                        font.pixelSize: popup.fontSize
                    }
                }
            }
        }

        // The share text, selectable so it can also be copied by hand.
        TextEdit {
            objectName: "shareText"
            visible: popup.screen === "ShareController"
            Layout.fillWidth: true
            text: popup.screen === "ShareController" && popup.lines.length > 1 ? popup.lines[1] : ""
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            horizontalAlignment: TextEdit.AlignHCenter
            color: Theme.popupText
            font.pixelSize: popup.fontSize
        }

        // The rows of the rewind menu and of the language chooser.
        Repeater {
            model: popup.screen === "RewindController" || popup.screen === "LanguageController"
                   ? popup.description.choices : []
            delegate: Button {
                id: choice
                required property var modelData
                required property int index
                objectName: "choice" + index
                Layout.fillWidth: true
                Layout.preferredHeight: Math.max(45, implicitContentHeight + 16)
                text: choice.modelData.title
                Accessible.name: text
                Keys.onReturnPressed: clicked()
                Accessible.onPressAction: clicked()
                Keys.onEnterPressed: clicked()
                contentItem: Label {
                    text: choice.modelData.title
                    wrapMode: Text.Wrap
                    Accessible.ignored: true
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.bold: true
                    font.pixelSize: popup.fontSize
                    color: choice.modelData.chosen ? Theme.popupText : popup.defaultColour
                }
                background: Rectangle {
                    radius: 8
                    color: choice.modelData.chosen ? popup.chosenColour
                                                   : choice.down ? Theme.popupLine : "transparent"
                    border.width: choice.modelData.chosen ? 0 : 1
                    border.color: Theme.popupLine
                    FocusRing { control: choice; onLight: true }
                }
                onClicked: popup.controller.popupChoiceTapped(popup.description.id, index)
            }
        }

        // The episodes entered, scrolled to the newest.
        ListView {
            id: episodes
            objectName: "episodeList"
            visible: popup.screen === "ChooseEpisodeController"
            Layout.fillWidth: true
            Layout.preferredHeight: visible ? Math.min(contentHeight, 44 * Math.max(1, Theme.textScale) * 5) : 0
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: visible ? popup.description.choices : []
            delegate: ItemDelegate {
                id: episode
                required property var modelData
                required property int index
                objectName: "episode" + index
                width: episodes.width
                height: Math.round(44 * Math.max(1, Theme.textScale))
                text: modelData.title.replace("\t", " ")
                Accessible.name: text
                Keys.onReturnPressed: clicked()
                Accessible.onPressAction: clicked()
                Keys.onEnterPressed: clicked()
                onActiveFocusChanged: if (activeFocus) episodes.positionViewAtIndex(index, ListView.Contain)
                // "N.\tName": the number in a column of its own, the name beside it.
                readonly property var parts: modelData.title.split("\t")
                contentItem: Row {
                    spacing: 8
                    Label {
                        width: 30 * Math.max(1, Theme.textScale)
                        height: parent.height
                        text: episode.parts[0]
                        textFormat: Text.PlainText
                        verticalAlignment: Text.AlignVCenter
                        color: popup.cancelColour
                        font.pixelSize: popup.fontSize
                    }
                    Label {
                        width: parent.width - 30 * Math.max(1, Theme.textScale) - 8
                        height: parent.height
                        text: episode.parts.slice(1).join("\t")
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        verticalAlignment: Text.AlignVCenter
                        color: Theme.popupText
                        font.pixelSize: popup.fontSize
                    }
                }
                background: Rectangle {
                    FocusRing { control: episode; onLight: true; anchors.margins: 1 }
                    color: episode.down ? Theme.popupLine : "transparent"
                    Rectangle {
                        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                        height: 1
                        color: Theme.popupLine
                    }
                }
                onClicked: popup.controller.popupChoiceTapped(popup.description.id, index)
            }
            onContentHeightChanged: positionViewAtEnd()
            onHeightChanged: positionViewAtEnd()
        }

        PopupText {
            objectName: "episodeFooter"
            visible: popup.screen === "ChooseEpisodeController"
            text: visible && popup.lines.length > 1 ? popup.lines[1] : ""
            color: popup.cancelColour
        }

        GridLayout {
            Layout.fillWidth: true
            visible: popup.description.buttons.length > 0
            columns: popup.description.stacked ? 1 : Math.max(1, popup.description.buttons.length)
            rowSpacing: 0
            columnSpacing: 0
            Repeater {
                model: popup.description.buttons
                delegate: Button {
                    id: popupButton
                    required property var modelData
                    required property int index
                    objectName: "popupButton" + index
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.max(45, implicitContentHeight + 16)
                    flat: true
                    text: popupButton.modelData.title
                    Accessible.name: text
                    Keys.onReturnPressed: clicked()
                    Accessible.onPressAction: clicked()
                    Keys.onEnterPressed: clicked()
                    contentItem: Label {
                        text: popupButton.modelData.title
                        Accessible.ignored: true
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        wrapMode: Text.Wrap
                        font.bold: true
                        font.pixelSize: popup.fontSize
                        color: popupButton.modelData.cancel ? popup.cancelColour : popup.defaultColour
                    }
                    background: Rectangle {
                        color: popupButton.down ? Theme.popupLine : "transparent"
                        FocusRing { control: popupButton; onLight: true; anchors.margins: 2 }
                        Rectangle {
                            anchors { left: parent.left; right: parent.right; top: parent.top }
                            height: 1
                            color: Theme.popupLine
                        }
                    }
                    onClicked: popup.controller.popupButtonTapped(popup.description.id, index)
                }
            }
        }
    }
}
