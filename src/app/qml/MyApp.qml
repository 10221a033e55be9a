import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import MivoCore
import Mivo

// The application root: theme, navigation stack and the toast presenter.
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

    ToastLayer { }

    PictureInPictureLayer { }
}
