import QtQuick
import QtQuick.Layouts
import MivoCore
import Mivo
import MivoHome

// The home screen: the tab pages, the bottom bar and the floating player layer. The TV tab and the
// first page follow the settings live.
FocusScope {
    id: home
    objectName: "homeView"

    // Created in this order when the home screen is built.
    readonly property var controller: Controllers.get("HomeController")
    readonly property var downloads: Controllers.get("DownLoadController")
    readonly property var settings: Controllers.get("SettingController")
    readonly property var setModel: settings.setModel
    readonly property bool showTV: setModel.isShowTV
    readonly property bool mainSource: setModel.isMainSource

    // The tabs of the bar, in order.
    readonly property var tabs: {
        const list = [{ label: "电影", icon: "play_circle_filled", iconOff: "play_circle_outline",
                        screen: mainSource ? "ClassMainView" : "SearchMainView" },
                      { label: "收藏", icon: "favorite", iconOff: "favorite_border", screen: "FavoriteListView" }]
        if (showTV) list.push({ label: "TV", icon: "live_tv", iconOff: "tv", screen: "LiveView" })
        list.push({ label: "下载", icon: "file_download", iconOff: "file_download", screen: "DownLoadView" })
        list.push({ label: "设置", icon: "settings", iconOff: "settings", screen: "SettingView" })
        return list
    }

    Component.onCompleted: {
        if (controller.showWelcome()) Toast.showPresent(welcome)
    }
    Component { id: welcome; WelcomeView {} }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        StackLayout {
            id: pages
            objectName: "homePages"
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: Math.min(home.controller.tabIndex, home.tabs.length - 1)
            Repeater {
                model: home.tabs
                delegate: Loader {
                    required property var modelData
                    required property int index
                    objectName: "page_" + modelData.label
                    active: true
                    focus: index === pages.currentIndex
                    source: AppPages.screenUrl(modelData.screen) !== "" ? AppPages.screenUrl(modelData.screen) : AppPages.placeholderUrl
                    onLoaded: if (item.title !== undefined && AppPages.screenUrl(modelData.screen) === "") item.title = modelData.label
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 64
            color: Theme.surface
            Rectangle { width: parent.width; height: 1; color: FColor.setAlpha(Theme.onSurface, 0.08) }
            RowLayout {
                objectName: "bottomBar"
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                spacing: 0
                Repeater {
                    model: home.tabs
                    delegate: FButton {
                        required property var modelData
                        required property int index
                        readonly property bool selected: index === pages.currentIndex
                        objectName: "tab_" + modelData.label
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.margins: 4
                        radius: 12
                        onTapped: home.controller.tabIndex = index
                        Column {
                            anchors.centerIn: parent
                            spacing: 0
                            Icon {
                                anchors.horizontalCenter: parent.horizontalCenter
                                name: selected ? modelData.icon : modelData.iconOff
                                size: 30
                                color: selected ? Theme.primary : Theme.onSurfaceVariant
                            }
                            FText {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: modelData.label
                                fontSize: 12
                                color: selected ? Theme.primary : Theme.onSurfaceVariant
                            }
                        }
                    }
                }
            }
        }
    }

    // The floating mini player appears here once it exists.
    Item {
        id: floatLayer
        objectName: "floatLayer"
        anchors.fill: parent
        visible: home.controller.floatVideo !== undefined
    }
}
