import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Korvale

ApplicationWindow {
    id: window
    width: 390
    height: 844
    minimumWidth: 320
    minimumHeight: 480
    visible: true
    title: "Korvale"
    color: Theme.background

    // The game, made by the application before the window.
    required property ChatController controller

    onVisibilityChanged: function(visibility) {
        window.controller.windowVisibilityChanged(visibility !== Window.Minimized && visibility !== Window.Hidden)
    }

    GameView {
        anchors.fill: parent
        controller: window.controller
    }
}
