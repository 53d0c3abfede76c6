import QtQuick
import QtQuick.Controls
import Korvale

// A switch that reads the usual way: on is the warm accent with the knob to
// the right, off is a dim track with the knob to the left.
Switch {
    id: control
    property color onTint: "orange"

    padding: 0
    implicitWidth: 50
    implicitHeight: 30

    indicator: Rectangle {
        objectName: "track"
        implicitWidth: 50
        implicitHeight: 30
        x: control.leftPadding
        anchors.verticalCenter: parent.verticalCenter
        radius: height / 2
        color: control.checked ? control.onTint : Theme.switchOff
        Behavior on color { ColorAnimation { duration: 120 } }

        Rectangle {
            width: 26
            height: 26
            radius: 13
            y: 2
            x: control.checked ? parent.width - width - 2 : 2
            color: "white"
            Behavior on x { NumberAnimation { duration: 120 } }
        }
    }
    contentItem: Item {}
    FocusRing { radius: height / 2 }
}
