import QtQuick
import QtQuick.Layouts
import MivoCore
import Mivo
import MivoClassMain
import MivoHome

// The category home: a header (current source, category panel, search) and one tab per shown
// category, each a paged grid of the category's videos.
FocusScope {
    id: root
    objectName: "classMainView"
    // A new controller each time this screen's state is created. Held as var: Qt 6.4's compiled
    // bindings fail to assign an invokable's object result to a typed property (the value is a
    // ClassMainController all the same).
    readonly property var controller: ClassMainScreens.putClassMain()
    readonly property HomeController home: HomeController
    property int currentTab: 0

    function showCategoryView() {
        Toast.showCommonPresent(categoryPanel, {})
    }
    function showSources() {
        Toast.showCommonPresent(sourcePicker, { leftTitle: "源列表", topRightView: sourceTools })
    }

    Component { id: categoryPanel; CategoryPanel { controller: root.controller } }
    Component { id: sourcePicker; ChooseSourceView {} }
    Component {
        id: sourceTools
        Row {
            spacing: 4
            IconButton {
                objectName: "displaySwitch"
                accessibleName: "切换显示的源"
                icon: root.home.displaySwitch ? "toggle_off" : "toggle_on"
                iconColor: Theme.primary
                onTapped: root.home.toggleDisplaySource()
            }
            IconButton {
                objectName: "sourceManager"
                icon: "list"
                accessibleName: "视频源管理"
                // The picker closes first: an in-stack panel would stay drawn (and modal) over
                // the pushed screen.
                onTapped: {
                    Toast.close()
                    Router.push("/video-sources")
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            spacing: 4
            FButton {
                objectName: "sourceButton"
                accessibleName: "当前源 " + root.home.currentSource.name
                Layout.fillWidth: true
                boxHeight: 44
                radius: 10
                onTapped: root.showSources()
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 8
                    spacing: 8
                    Icon { name: "store"; size: 22; color: Theme.primary }
                    FText {
                        objectName: "sourceName"
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.home.currentSource.name
                        fontSize: 16
                        fontWeight: Font.Bold
                        maxLines: 1
                    }
                }
            }
            IconButton { objectName: "categoryButton"; icon: "category"; accessibleName: "分类管理"; onTapped: root.showCategoryView() }
            IconButton { objectName: "searchButton"; icon: "search"; onTapped: Router.push("/search-main", { isPush: true }) }
        }

        LoadingView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            controller: root.controller
            content: Component {
                ColumnLayout {
                    spacing: 0
                    ListView {
                        id: tabBar
                        objectName: "tabBar"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 44
                        orientation: ListView.Horizontal
                        keyNavigationEnabled: false
                        clip: true
                        spacing: 4
                        leftMargin: 8
                        rightMargin: 8
                        model: root.controller.showClassList
                        delegate: FText {
                            required property string typeName
                            required property int index
                            readonly property bool selected: index === root.currentTab
                            objectName: "tab_" + index
                            accessibleRole: Accessible.PageTab
                            Accessible.selected: selected
                            height: 40
                            text: typeName
                            fontSize: 15
                            fontWeight: selected ? Font.Bold : Font.Normal
                            color: selected ? Theme.primary : Theme.onSurfaceVariant
                            padding: 10
                            radius: 8
                            focusable: true
                            onTapped: root.currentTab = index
                            onActiveFocusChanged: if (activeFocus) root.currentTab = index
                            Rectangle {
                                visible: parent.selected
                                anchors.bottom: parent.bottom
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: parent.width - 20
                                height: 3
                                radius: 1.5
                                color: Theme.primary
                            }
                        }
                        onCountChanged: if (root.currentTab >= count) root.currentTab = Math.max(0, count - 1)
                    }
                    StackLayout {
                        objectName: "tabPages"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        currentIndex: root.currentTab
                        Repeater {
                            model: root.controller.showClassList
                            delegate: Loader {
                                id: page
                                required property string typeId
                                required property int index
                                // Built when first shown and kept: any change of `current` means
                                // the tab has been shown. (Set from active's own change, the latch
                                // was a binding loop.)
                                readonly property bool current: index === root.currentTab
                                property bool visited: false
                                active: visited || current
                                onCurrentChanged: visited = true
                                sourceComponent: ClassListView { typeId: page.typeId }
                            }
                        }
                    }
                }
            }
        }
    }
}
