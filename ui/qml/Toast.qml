import QtQuick
import QtQuick.Controls
import Korvale

// A short confirmation ("Copied") that shows for a moment and fades away.
Rectangle {
    id: toast
    objectName: "toast"
    property alias text: label.text
    property real maxWidth: 300
    readonly property bool showing: opacity > 0

    function show(message) {
        label.text = message
        fadeOut.stop()
        opacity = 1
        hold.restart()
    }

    opacity: 0
    visible: opacity > 0
    width: Math.min(label.implicitWidth + 32, maxWidth)
    height: label.implicitHeight + 20
    radius: height / 2
    color: Theme.navigation
    border.color: Theme.hairline
    // Heard as it shows, as a notice is.
    Accessible.role: Accessible.Notification
    Accessible.name: label.text

    Label {
        id: label
        objectName: "toastText"
        Accessible.ignored: true
        anchors.centerIn: parent
        width: Math.min(implicitWidth, toast.maxWidth - 32)
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: Theme.text
        font.pixelSize: Theme.smallFontSize
    }

    Timer {
        id: hold
        interval: 1600
        onTriggered: fadeOut.start()
    }
    NumberAnimation {
        id: fadeOut
        target: toast
        property: "opacity"
        to: 0
        duration: 300
    }
}
