import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvale

// The main menu: a table in sections whose rows the game decides (the
// companion game, music, sound, the language, reminders; rewinds and the
// endings found; sharing and rating). This page only draws them and passes
// taps on.
Page {
    id: page
    required property ChatController controller
    property bool tablet: false
    // Room at the top for a notice over the page.
    property real noticeSpace: 0
    objectName: "menuPage"
    focus: true
    signal back()

    StackView.onActivated: page.forceActiveFocus()
    Keys.onEscapePressed: controller.closeMenu()

    background: Rectangle { color: Theme.background }

    // The menu presents the popups while it is on screen, so none of them
    // resumes the story behind it.
    StackView.onActivating: controller.menuWillAppear()
    StackView.onRemoved: controller.menuGone()

    Binding {
        target: page.controller.menu
        property: "tablet"
        value: page.tablet
    }

    header: ToolBar {
        height: 52
        background: Rectangle { color: Theme.navigation }
        ToolButton {
            id: closeMenu
            objectName: "closeMenu"
            anchors { left: parent.left; verticalCenter: parent.verticalCenter; leftMargin: 4 }
            width: 44
            height: 44
            icon.source: controller.image("icon_close")
            icon.width: 20
            icon.height: 20
            icon.color: "transparent"
            text: controller.strings.text("a11y_close_menu")
            Accessible.name: text
            display: AbstractButton.IconOnly
            Keys.onReturnPressed: clicked()
            Accessible.onPressAction: clicked()
            Keys.onEnterPressed: clicked()
            background: Item { FocusRing { control: closeMenu } }
            onClicked: controller.closeMenu()
        }
        Label {
            objectName: "menuTitle"
            anchors.centerIn: parent
            text: controller.menu.title
            textFormat: Text.PlainText
            color: Theme.text
            font.bold: true
            font.pixelSize: Theme.titleFontSize
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }

    ListView {
        id: table
        objectName: "menuTable"
        anchors { fill: parent; topMargin: page.noticeSpace }
        model: page.controller.menu
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        // Every section header is empty: a gap between groups of rows.
        section.property: "section"
        section.delegate: Item {
            required property string section
            width: table.width
            height: 22
        }

        delegate: MenuRow {
            width: table.width
            controller: page.controller
        }
        // A focused row stays in view as Tab moves down the menu.
        Accessible.role: Accessible.List
        Accessible.name: controller.menu.title
    }

    // A swipe from the left edge goes back, as on a phone.
    Item {
        objectName: "backSwipeArea"
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        width: 24
        DragHandler {
            id: backSwipe
            target: null
            yAxis.enabled: false
            onActiveChanged: {
                if (!active && translation.x > 60)
                    page.back()
            }
        }
    }
}
