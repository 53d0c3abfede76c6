import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvale

// The menu: music and sound, the language, and the endings found.
Page {
    id: page
    required property ChatController controller
    objectName: "menuPage"
    signal back()

    background: Rectangle { color: Theme.background }

    header: ToolBar {
        height: 52
        background: Rectangle { color: Theme.navigation }
        ToolButton {
            objectName: "closeMenu"
            anchors { left: parent.left; verticalCenter: parent.verticalCenter; leftMargin: 6 }
            text: "‹"
            contentItem: Label {
                text: parent.text
                color: Theme.text
                font.pixelSize: 28
                verticalAlignment: Text.AlignVCenter
            }
            background: Item {}
            onClicked: {
                controller.playButtonTap()
                page.back()
            }
        }
        Label {
            objectName: "menuTitle"
            anchors.centerIn: parent
            text: controller.upper("menu")
            textFormat: Text.PlainText
            color: Theme.text
            font.bold: true
            font.pixelSize: 17
        }
    }

    ColumnLayout {
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 20 }
        spacing: 14

        Switch {
            objectName: "musicSwitch"
            Layout.fillWidth: true
            text: controller.text("music")
            checked: controller.musicOn
            palette.windowText: Theme.text
            onToggled: {
                controller.playSwitch()
                controller.musicOn = checked
            }
        }
        Switch {
            objectName: "soundSwitch"
            Layout.fillWidth: true
            text: controller.text("sound")
            checked: controller.soundOn
            palette.windowText: Theme.text
            onToggled: {
                controller.playSwitch()
                controller.soundOn = checked
            }
        }
        Label {
            text: controller.upper("language")
            textFormat: Text.PlainText
            color: Theme.dimText
        }
        RowLayout {
            Layout.fillWidth: true
            Repeater {
                model: ["en", "ru"]
                delegate: Button {
                    required property string modelData
                    objectName: "language_" + modelData
                    Layout.fillWidth: true
                    text: controller.languageName(modelData).toUpperCase()
                    highlighted: controller.language === modelData
                    onClicked: {
                        controller.playMenuTap()
                        controller.setLanguage(modelData)
                    }
                }
            }
        }
        Label {
            Layout.topMargin: 10
            text: controller.text("open_endings") + ": " + controller.endingsFound + " / 10"
            textFormat: Text.PlainText
            color: Theme.text
        }
    }
}
