import QtQuick
import QtQuick.Layouts
import MivoCore
import Mivo
import MivoSettingView

// One web page inside the client, pushed as a screen with the page's address. The title bar's two
// arrows scroll the page by 100 px (the controller keeps the offset). With the remote: the arrows
// reach the buttons and the page; Return on the page hands it the keys (links, scrolling), Escape
// takes them back. Qt WebEngine is loaded only when this screen first opens (WebEnginePage.qml).
FocusScope {
    id: root
    objectName: "mivoWebView"
    property string url: ""
    readonly property var controller: SettingScreens.webView(url)
    // The engine's view, for tests and the benches that read the page back.
    readonly property alias webView: engineLoader.item

    Rectangle { anchors.fill: parent; color: Theme.background }

    Connections {
        target: root.controller
        function onRunScript(script) { if (root.webView) root.webView.runJavaScript(script) }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            spacing: 4
            IconButton {
                objectName: "webBack"
                icon: "arrow_back"
                onTapped: Router.pop()
            }
            FText {
                objectName: "webTitle"
                Layout.fillWidth: true
                text: root.webView && root.webView.title !== "" ? root.webView.title : root.url
                fontSize: 18
                fontWeight: Font.Bold
                maxLines: 1
            }
            IconButton {
                objectName: "webScrollDown"
                accessibleName: "向下滚动"
                icon: "arrow_downward"
                onTapped: root.controller.scrollDown()
            }
            IconButton {
                objectName: "webScrollUp"
                accessibleName: "向上滚动"
                icon: "arrow_upward"
                onTapped: root.controller.scrollUp()
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 3
            color: "transparent"
            Rectangle {
                objectName: "webProgress"
                visible: root.webView !== null && root.webView.loading
                width: root.webView ? parent.width * root.webView.loadProgress / 100 : 0
                height: parent.height
                color: Theme.primary
            }
        }

        // The page: focusable as a whole; Return gives it the keys, Escape takes them back.
        FocusScope {
            id: page
            objectName: "webPage"
            Accessible.role: Accessible.Document
            Accessible.name: "网页"
            Accessible.focusable: true
            Accessible.onPressAction: activate()
            Layout.fillWidth: true
            Layout.fillHeight: true
            activeFocusOnTab: true
            function activate() { if (root.webView) root.webView.forceActiveFocus() }
            WebPageKeys {
                page: root.webView
                // The scope would hand the focus straight back to the view that had it.
                onReleased: {
                    root.webView.focus = false
                    page.forceActiveFocus()
                }
            }
            Loader {
                id: engineLoader
                anchors.fill: parent
                anchors.margins: 3
                // The engine's module is imported by the page's own file, after it is readied.
                Component.onCompleted: {
                    SettingScreens.prepareWebEngine()
                    setSource("WebEnginePage.qml", { url: root.url })
                }
            }
            FocusRing { target: page; ringRadius: 4; visible: page.activeFocus && !(root.webView && root.webView.activeFocus) }
        }
    }
    Component.onCompleted: Qt.callLater(() => page.forceActiveFocus())
}
