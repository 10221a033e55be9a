import QtQuick
import QtQuick.Layouts
import MivoCore
import Mivo
import MivoSetting
import MivoSettingView

// The settings page, the last page of the home shell: one scrolling list of the content warning,
// the two source screens, the four switches (always showing the current setting), the IPv6 test
// page, the image cache, the feedback address, the update check and the version.
FocusScope {
    id: root
    objectName: "settingView"
    readonly property var settings: SettingController
    readonly property var controller: SettingViewController
    readonly property var setModel: settings.setModel

    // The page is built with the home screen: the cache size is read again whenever it shows.
    onVisibleChanged: if (visible) settings.refreshImageCacheSize()

    Rectangle { anchors.fill: parent; color: Theme.background }

    Flickable {
        id: flick
        objectName: "settingList"
        anchors.fill: parent
        contentHeight: column.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            width: Math.min(flick.width, 720)
            x: (flick.width - width) / 2
            y: 12
            spacing: 0

            FText {
                objectName: "settingWarning"
                Layout.fillWidth: true
                Layout.margins: 16
                text: "播放源收集于网络，视频内 字幕、音频、画面 等广告不可信 !!!"
                fontSize: 15
                fontWeight: Font.Bold
                color: Theme.error
                maxLines: 3
            }
            SettingItem {
                objectName: "settingItem_videoSources"
                title: "视频源"
                onTapped: Router.push("/video-sources")
            }
            SettingItem {
                objectName: "settingItem_liveSources"
                title: "直播源"
                onTapped: Router.push("/live-source-settings")
            }
            SettingItem {
                objectName: "settingItem_isFilterAd"
                title: "过滤切片广告"
                subtitle: "实验功能"
                isSwitch: true
                checked: root.setModel.isFilterAd
                onTapped: root.settings.update("isFilterAd", !checked)
            }
            SettingItem {
                objectName: "settingItem_isMainSource"
                title: "主源模式"
                subtitle: "首页展示分类海报"
                isSwitch: true
                checked: root.setModel.isMainSource
                onTapped: root.controller.switchMainSource(!checked)
            }
            SettingItem {
                objectName: "settingItem_isSaveBrowserHistory"
                title: "历史记录"
                subtitle: "存储在本地"
                isSwitch: true
                checked: root.setModel.isSaveBrowserHistory
                onTapped: root.settings.update("isSaveBrowserHistory", !checked)
            }
            SettingItem {
                objectName: "settingItem_isShowTV"
                title: "开启 TV"
                subtitle: "底部展示 TV 选项"
                isSwitch: true
                checked: root.setModel.isShowTV
                onTapped: root.controller.switchShowTV(!checked)
            }
            SettingItem {
                objectName: "settingItem_ipv6"
                title: "IPV6 测试  " + root.controller.ipv6TestUrl
                onTapped: root.controller.openIpv6Test()
            }
            SettingItem {
                objectName: "settingItem_imageCache"
                title: "清除图片缓存:" + root.settings.imageCacheSize
                icon: "delete_outline"
                onTapped: root.controller.clearImageCache()
            }
            SettingItem {
                objectName: "settingItem_feedback"
                title: "意见反馈 " + root.controller.feedbackUrl
                icon: "chat_bubble_outline"
                onTapped: root.controller.feedback()
            }
            SettingItem {
                objectName: "settingItem_checkUpdate"
                title: "检查更新"
                icon: "system_update"
                onTapped: root.controller.checkUpdate()
            }
            FText {
                objectName: "settingVersion"
                Layout.fillWidth: true
                Layout.topMargin: 20
                Layout.bottomMargin: 12
                text: "版本号:" + root.settings.appVersion
                alignment: Text.AlignHCenter
                color: Theme.onSurfaceVariant
            }
        }
    }
}
