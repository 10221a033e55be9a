import QtQuick
import QtQuick.Layouts
import MivoCore
import Mivo
import MivoHome
import MivoPlayer
import MivoSetting
import MivoDownload

// The home screen: the tab pages and the bottom bar. The tabs come from
// HomeController (they follow the settings live); AppPages maps each tab's screen to its file.
FocusScope {
    id: home
    objectName: "homeView"

    // Created in this order when the home screen is built.
    readonly property HomeController controller: HomeController
    readonly property DownLoadController downloads: DownLoadController
    readonly property SettingController settings: SettingController
    readonly property HomeTabModel tabs: controller.tabs

    Component.onCompleted: {
        // Picture-in-picture availability is known before any detail page asks.
        FPiPController.supportPiP
        if (controller.showWelcome()) Toast.showPresent(welcome, "welcome")
    }
    Component { id: welcome; WelcomeView {} }

    // Back on another tab's page returns to the first tab: with a remote the bottom bar lies
    // beyond every row of a long grid, and back is the one key that always gets home. On the
    // first tab back is left to the navigation stack.
    Keys.onEscapePressed: event => {
        event.accepted = controller.tabIndex !== 0
        if (event.accepted) controller.tabIndex = 0
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // One page shown at a time. Each page shows itself by its own index: a tab added or taken
        // away before the current page (the TV tab) moves the indexes without another page
        // showing in between.
        Item {
            id: pages
            objectName: "homePages"
            // Bounded by the pages that exist (the repeater's count follows its delegates, where the
            // model's count runs ahead of them).
            property int currentIndex: Math.min(home.controller.tabIndex, pageRepeater.count - 1)
            Layout.fillWidth: true
            Layout.fillHeight: true
            Repeater {
                id: pageRepeater
                model: home.tabs
                delegate: Loader {
                    required property string label
                    required property string screen
                    required property int index
                    readonly property string screenUrl: AppPages.screenUrl(screen)
                    objectName: "page_" + label
                    anchors.fill: parent
                    // A tab's page is built when it is first shown, then kept: a tab never opened
                    // costs nothing (the live page, for one, would fetch its channel list).
                    property bool visited: false
                    readonly property bool shown: index === pages.currentIndex
                    onShownChanged: if (shown) visited = true
                    active: visited || shown
                    visible: shown
                    focus: shown
                    source: screenUrl !== "" ? screenUrl : AppPages.placeholderUrl
                    onLoaded: if (item.title !== undefined && screenUrl === "") item.title = label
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
                        id: tab
                        required property string label
                        required property string icon
                        required property string iconOff
                        required property int index
                        readonly property bool selected: index === pages.currentIndex
                        objectName: "tab_" + label
                        accessibleName: label
                        accessibleRole: Accessible.PageTab
                        Accessible.selected: selected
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
                                name: tab.selected ? tab.icon : tab.iconOff
                                size: 30
                                color: tab.selected ? Theme.primary : Theme.onSurfaceVariant
                            }
                            FText {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: tab.label
                                fontSize: 12
                                color: tab.selected ? Theme.primary : Theme.onSurfaceVariant
                            }
                        }
                    }
                }
            }
        }
    }
}
