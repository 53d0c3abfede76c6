import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvale

// One row of the menu in one of its three designs: a plain row ("cell",
// with a switch when it has one), a row with a detail text on the right
// ("detail"), or the companion game's banner ("duskwater").
ItemDelegate {
    id: row
    required property ChatController controller
    required property string rowName
    required property string kind
    required property string title
    required property string detail
    required property int switchTag
    required property bool switchOn
    required property bool selectable
    required property bool titleWhite
    required property real rowHeight

    objectName: "menuRow_" + rowName
    height: rowHeight
    padding: 0
    hoverEnabled: selectable

    readonly property bool hasSwitch: switchTag >= 0
    readonly property string iconName: rowName === "companion" ? "" : "icon_" + rowName

    // The selection highlight of a tappable row.
    background: Rectangle {
        color: row.selectable && row.down ? row.controller.colour(row.controller.menu.selectionColour) : Theme.menuRow
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom; leftMargin: 54 }
            height: 1
            color: Theme.background
        }
    }

    contentItem: Item {
        Image {
            objectName: "companionBanner"
            visible: row.kind === "duskwater"
            anchors.fill: parent
            source: visible ? row.controller.image("duskwater_banner") : ""
            fillMode: Image.PreserveAspectCrop
        }
        Label {
            objectName: "companionMessage"
            visible: row.kind === "duskwater"
            anchors { right: parent.right; verticalCenter: parent.verticalCenter; rightMargin: 16 }
            width: parent.width * 0.55
            text: row.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignRight
            color: "white"
            font.bold: true
            font.pixelSize: Theme.smallFontSize
        }

        RowLayout {
            visible: row.kind !== "duskwater"
            anchors { fill: parent; leftMargin: 16; rightMargin: 14 }
            spacing: 14
            Image {
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                source: row.iconName.length > 0 ? row.controller.image(row.iconName) : ""
                opacity: 0.9
            }
            Label {
                objectName: "rowTitle"
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: row.titleWhite ? "white" : Theme.text
                font.pixelSize: Theme.fontSize
            }
            Label {
                objectName: "rowDetail"
                visible: row.kind === "detail"
                text: row.detail
                textFormat: Text.PlainText
                color: Theme.dimText
                font.pixelSize: Theme.fontSize
            }
            Image {
                visible: row.kind === "detail"
                Layout.preferredWidth: 16
                Layout.preferredHeight: 16
                source: visible ? row.controller.image("icon_chevron") : ""
            }
            MenuSwitch {
                id: toggle
                objectName: row.rowName + "Switch"
                visible: row.hasSwitch
                onTint: row.controller.colour(row.controller.menu.switchOnTint)
                checked: row.switchOn
                onToggled: {
                    row.controller.menuSwitchChanged(row.switchTag, checked)
                    checked = Qt.binding(function() { return row.switchOn })
                }
            }
        }
    }

    onClicked: {
        if (selectable)
            controller.menuRowTapped(rowName)
    }
}
