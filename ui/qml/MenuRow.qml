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
    // Larger text makes the row taller, never clipped.
    height: Math.max(rowHeight, Math.max(titleLabel.implicitHeight, detailLabel.implicitHeight) + 20)
    padding: 0
    hoverEnabled: selectable
    // A row with a switch is reached through its switch.
    focusPolicy: hasSwitch ? Qt.NoFocus : Qt.StrongFocus
    Accessible.role: hasSwitch ? Accessible.ListItem : Accessible.Button
    Accessible.name: kind === "detail" ? title + ", " + detail : title
    Keys.onReturnPressed: clicked()
    Accessible.onPressAction: clicked()
    Keys.onEnterPressed: clicked()

    readonly property bool hasSwitch: switchTag >= 0
    // The icon files are named in snake case: "textSize" is "icon_text_size".
    readonly property string iconName: rowName === "companion" ? ""
        : "icon_" + rowName.replace(/[A-Z]/g, function(c) { return "_" + c.toLowerCase() })

    // The selection highlight of a tappable row.
    background: Rectangle {
        color: row.selectable && row.down ? row.controller.colour(row.controller.menu.selectionColour) : Theme.menuRow
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom; leftMargin: 54 }
            height: 1
            color: Theme.background
        }
        FocusRing { control: row; anchors.margins: 2 }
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
            Accessible.ignored: true
        }

        RowLayout {
            id: textColumn
            visible: row.kind !== "duskwater"
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 16; rightMargin: 14 }
            spacing: 14
            Image {
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                source: row.iconName.length > 0 ? row.controller.image(row.iconName) : ""
                opacity: 0.9
                Accessible.ignored: true
            }
            Label {
                id: titleLabel
                objectName: "rowTitle"
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: row.titleWhite ? "white" : Theme.text
                font.pixelSize: Theme.fontSize
                Accessible.ignored: true
            }
            Label {
                id: detailLabel
                objectName: "rowDetail"
                visible: row.kind === "detail"
                Layout.maximumWidth: row.width * 0.42
                text: row.detail
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignRight
                color: Theme.dimText
                font.pixelSize: Theme.fontSize
                Accessible.ignored: true
            }
            Image {
                visible: row.kind === "detail"
                Layout.preferredWidth: 16
                Layout.preferredHeight: 16
                source: visible ? row.controller.image("icon_chevron") : ""
                Accessible.ignored: true
            }
            MenuSwitch {
                id: rowSwitch
                objectName: row.rowName + "Switch"
                visible: row.hasSwitch
                onTint: row.controller.colour(row.controller.menu.switchOnTint)
                checked: row.switchOn
                // A switch is named by its row and reads its own state.
                Accessible.name: row.title
                Keys.onReturnPressed: { rowSwitch.toggle(); rowSwitch.toggled() }
                Accessible.onPressAction: { rowSwitch.toggle(); rowSwitch.toggled() }
                Accessible.onToggleAction: { rowSwitch.toggle(); rowSwitch.toggled() }
                Keys.onEnterPressed: { rowSwitch.toggle(); rowSwitch.toggled() }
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
