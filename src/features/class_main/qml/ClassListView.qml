import QtQuick
import MivoCore
import Mivo
import MivoClassMain
import MivoCommonView

// One category of the current source: a grid of cards (columns at most 150 wide) with
// pull-to-refresh and load-more, wrapped in the load-state pages.
FocusScope {
    id: root
    property string typeId: ""
    // Held as var for the same reason as ClassMainView's controller.
    readonly property var controller: ClassMainScreens.classList(typeId)
    objectName: "classList_" + typeId

    LoadingView {
        anchors.fill: parent
        controller: root.controller
        content: Component {
            PullRefreshGridView {
                objectName: "videoGrid"
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                columns: Math.max(1, Math.ceil((width - 16) / 150))
                cellWidth: Math.floor(width / columns)
                cellHeight: 230 + 16
                model: root.controller.videoList
                role: "video"
                refreshController: root.controller.refreshController
                onRefresh: root.controller.refresh()
                onLoadMore: root.controller.loadMore()
                delegate: Item {
                    property var modelData
                    property int index: -1
                    VideoCard {
                        objectName: "videoCard_" + parent.index
                        anchors.centerIn: parent
                        width: parent.width - 12
                        video: parent.modelData
                        onOpened: Router.push("/video-detail", { video: root.controller.videoForDetail(parent.index) })
                    }
                }
            }
        }
    }
}
