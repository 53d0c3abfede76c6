import QtQuick
import Korvale

// Where the keyboard's focus is: a ring around the control, shown only when
// the focus came from the keyboard (Tab, Shift+Tab, a popup opening).
Rectangle {
    property Item control: parent
    // Inside a light popup the ring is dark, elsewhere light.
    property bool onLight: false

    anchors.fill: parent
    anchors.margins: -3
    z: 100
    radius: 6
    color: "transparent"
    border.width: 3
    border.color: onLight ? Theme.focusRingOnLight : Theme.focusRing
    visible: control !== null && control.visualFocus === true
}
