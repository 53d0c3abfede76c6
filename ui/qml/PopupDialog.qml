import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvale

// A popup described by the controller: title, message, lines of a screen,
// and buttons. Whatever closes it, the controller is told once.
Popup {
    id: popup
    required property ChatController controller
    required property var description
    property bool answered: false

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(description.width, parent.width - 24)
    modal: true
    padding: 18
    closePolicy: description.closesOnTapOutside ? Popup.CloseOnPressOutside | Popup.CloseOnEscape
                                                : Popup.CloseOnEscape
    enter: Transition { NumberAnimation { property: "scale"; from: 0.85; to: 1; duration: 150 } }

    background: Rectangle { color: Theme.popupBackground; radius: 14 }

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

    contentItem: ColumnLayout {
        spacing: 12

        Label {
            Layout.fillWidth: true
            visible: text.length > 0
            text: popup.description.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: controller.colour("#546979")
            font.bold: true
            font.pixelSize: 17
        }
        Label {
            Layout.fillWidth: true
            visible: text.length > 0
            text: popup.description.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.text
        }
        Repeater {
            model: popup.description.lines
            delegate: Label {
                required property string modelData
                required property int index
                Layout.fillWidth: true
                text: modelData
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: index === 0 ? controller.colour("#546979") : Theme.text
                font.bold: index === 0
                font.pixelSize: index === 0 ? 17 : 15
            }
        }
        GridLayout {
            Layout.fillWidth: true
            columns: popup.description.stacked ? 1 : Math.max(1, popup.description.buttons.length)
            rowSpacing: 6
            columnSpacing: 6
            Repeater {
                model: popup.description.buttons
                delegate: Button {
                    id: popupButton
                    required property var modelData
                    required property int index
                    objectName: "popupButton" + index
                    Layout.fillWidth: true
                    Layout.preferredHeight: 45
                    flat: true
                    contentItem: Label {
                        text: popupButton.modelData.title
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.bold: true
                        color: popupButton.modelData.cancel ? controller.colour("#546979")
                                                            : controller.colour("#159085")
                    }
                    onClicked: controller.popupButtonTapped(popup.description.id, index)
                }
            }
        }
    }
}
