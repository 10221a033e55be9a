import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import MivoCore
import Mivo
import MivoHome

// The application root: theme, navigation stack, the floating player and the toast presenter.
ApplicationWindow {
    id: window
    objectName: "appWindow"
    width: 1280
    height: 720
    minimumWidth: 360
    minimumHeight: 480
    visible: true
    title: ""
    color: Theme.background
    font.family: Theme.fontFamily

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.primary
    Material.primary: Theme.primary
    Material.background: Theme.background
    Material.foreground: Theme.onSurface

    onWidthChanged: AppRoot.updateLandscape(width, height)
    onHeightChanged: AppRoot.updateLandscape(width, height)

    Component.onCompleted: {
        AppRoot.rebuild(width, height)
        Router.attachView(stack)
        Router.reset("/home")
    }

    StackView {
        id: stack
        objectName: "navigationStack"
        anchors.fill: parent
        focus: true
        Component { id: routeHost; RouteHost {} }
        Connections {
            target: Router
            function onPushed(id, route, properties) {
                const entry = { routeId: id, route: route, properties: properties }
                // The fullscreen player opens and closes at once, without a transition.
                if (route === "/player-fullscreen") stack.push(routeHost, entry, StackView.Immediate)
                else stack.push(routeHost, entry)
            }
            function onPopped(id) {
                if (stack.depth === 0) return
                if (stack.currentItem && stack.currentItem.route === "/player-fullscreen") stack.pop(undefined, StackView.Immediate)
                else stack.pop()
            }
        }
    }

    // The floating mini player, over every screen (a channel or a download started from a pushed
    // screen plays where it is seen) except the fullscreen player, which then shows its video. One
    // player per model: a new model makes a new player and the old one, removed, releases its
    // engine.
    Item {
        id: floatLayer
        objectName: "floatLayer"
        anchors.fill: parent
        visible: HomeController.floatVideo !== undefined && Router.currentRoute !== "/player-fullscreen"
        Repeater {
            model: HomeController.floatVideo !== undefined ? [HomeController.floatVideo] : []
            delegate: FloatVideoView {
                required property var modelData
                model: modelData
            }
        }
    }

    ToastLayer { }

    PictureInPictureLayer { }
}
