import QtQuick
import QtQuick.Controls
import MivoCore
import Mivo

// One screen on the navigation stack. When it is gone from the stack, the controllers it created
// close with it.
FocusScope {
    id: host
    property string routeId: ""
    property string route: ""
    property var properties: ({})

    Loader {
        id: loader
        anchors.fill: parent
        focus: true
        Component.onCompleted: {
            const url = AppPages.routeUrl(host.route)
            if (url !== "") setSource(url, host.properties)
            else setSource(AppPages.placeholderUrl, { title: host.route })
        }
    }
    StackView.onRemoved: Router.screenRemoved(host.routeId)
}
