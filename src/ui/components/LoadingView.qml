import QtQuick
import MivoCore

// Follows a controller's load state: spinner, content, error page or empty page. The retry texts
// call the controller's retry (the state is loading at once, then it loads again).
Item {
    id: root
    property FBaseController controller
    property Component content

    // LoadStateEnum: loading, success, error, empty.
    readonly property int stateLoading: 0
    readonly property int stateSuccess: 1
    readonly property int stateError: 2
    readonly property int stateEmpty: 3
    readonly property int loadState: controller ? controller.loadState : stateLoading

    LoadingSpinner {
        anchors.fill: parent
        visible: root.loadState === root.stateLoading
    }

    Loader {
        id: contentLoader
        objectName: "loadingContent"
        anchors.fill: parent
        active: root.loadState === root.stateSuccess
        sourceComponent: root.content
    }

    Column {
        objectName: "errorPage"
        anchors.centerIn: parent
        visible: root.loadState === root.stateError
        spacing: 12
        FText { anchors.horizontalCenter: parent.horizontalCenter; text: "加载失败~"; color: Theme.onSurfaceVariant }
        FText {
            objectName: "retryButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "再试一下"
            fontSize: 20
            color: Theme.primary
            padding: 8
            radius: 8
            focusable: parent.visible
            onTapped: root.controller.retry()
        }
    }

    Column {
        objectName: "emptyPage"
        anchors.centerIn: parent
        visible: root.loadState === root.stateEmpty
        spacing: 12
        FText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "暂无数据\n\n小提示：请精确搜索，不要有错别字"
            alignment: Text.AlignHCenter
            color: Theme.onSurfaceVariant
        }
        FText {
            objectName: "refreshButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "点击刷新"
            fontSize: 20
            color: Theme.primary
            padding: 8
            radius: 8
            focusable: parent.visible
            onTapped: root.controller.retry()
        }
    }
}
