import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvale

// A small notice of something that went wrong without stopping the game (a
// store set aside, a missing sound or text); the player can dismiss it.
Rectangle {
    id: bar
    required property ChatController controller
    objectName: "notice"

    visible: controller.notices.length > 0
    height: visible ? row.implicitHeight + 16 : 0
    // A screen reader hears each notice as it comes (it shows, or the next
    // takes the place of one dismissed).
    Accessible.role: Accessible.Notification
    Accessible.name: noticeText.text
    radius: 10
    // Opaque: nothing of the page behind it shows through its text.
    color: "#202c38"
    border.color: Theme.hairline

    RowLayout {
        id: row
        anchors { fill: parent; leftMargin: 12; rightMargin: 4; topMargin: 8; bottomMargin: 8 }
        spacing: 6
        Label {
            id: noticeText
            objectName: "noticeText"
            Accessible.ignored: true
            Layout.fillWidth: true
            text: bar.controller.notices.length > 0 ? bar.controller.notices[0] : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            color: Theme.dimText
            font.pixelSize: Theme.smallFontSize
        }
        Label {
            objectName: "moreNotices"
            visible: bar.controller.notices.length > 1
            text: "+" + (bar.controller.notices.length - 1)
            Accessible.name: bar.controller.strings.text("a11y_more_notices")
                                 .replace("%@", bar.controller.notices.length - 1)
            color: Theme.dimText
            font.pixelSize: Theme.smallFontSize
        }
        ToolButton {
            objectName: "dismissNotice"
            Layout.preferredWidth: 32
            Layout.preferredHeight: 32
            icon.source: bar.controller.image("icon_close")
            icon.width: 14
            icon.height: 14
            icon.color: "transparent"
            background: Item {}
            Accessible.name: bar.controller.strings.text("a11y_dismiss_notice")
            onClicked: bar.controller.dismissNotice(0)
        }
    }
}
