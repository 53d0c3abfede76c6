import QtQuick
import Korvale

// The 30 frames "typing_0" … "typing_29", one cycle every 1.3 s. It runs
// only while shown: a hidden indicator costs nothing.
Item {
    id: root
    required property ChatController controller
    property bool showing: false
    property int frame: 0

    // Named once, as the indicator shows; its frames are not read out.
    Accessible.role: Accessible.StaticText
    Accessible.name: controller.strings.text("a11y_typing")
    Accessible.ignored: !showing

    NumberAnimation on frame {
        from: 0
        to: 29
        duration: 1300
        loops: Animation.Infinite
        running: root.showing && root.visible
    }

    Image {
        objectName: "typingImage"
        visible: root.showing
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        height: 22
        fillMode: Image.PreserveAspectFit
        source: controller.image("typing_" + root.frame)
        Accessible.ignored: true
    }
}
