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

    // The tablet idiom: the shorter side is at least 600 points.
    readonly property bool tablet: Math.min(width, height) >= 600

    onVisibilityChanged: function(visibility) {
        window.controller.windowVisibilityChanged(visibility !== Window.Minimized && visibility !== Window.Hidden)
    }

    StackView {
        id: stack
        objectName: "stack"
        anchors.fill: parent
        initialItem: ChatPage {
            controller: window.controller
            tablet: window.tablet
            onMenuRequested: stack.push(menuPage)
        }
    }

    Component {
        id: menuPage
        MenuPage {
            controller: window.controller
            onBack: stack.pop()
        }
    }

    Component {
        id: popupComponent
        PopupDialog {}
    }

    Connections {
        target: window.controller
        function onPopupRequested(description) {
            if (popupComponent.status !== Component.Ready) console.warn(popupComponent.errorString())
            const popup = popupComponent.createObject(window.contentItem, { controller: window.controller, description: description })
            popup.open()
        }
        function onReturnToChat() {
            stack.pop(null)
        }
    }
}
