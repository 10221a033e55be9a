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
                id: grid
                objectName: "videoGrid"
                readonly property int columns: Math.max(1, Math.ceil((width - 16) / 150))
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                cellWidth: Math.floor((width) / columns)
                cellHeight: 230 + 16
                model: root.controller.videoList
                refreshController: root.controller.refreshController
                onRefresh: root.controller.refresh()
                onLoadMore: root.controller.loadMore()
                delegate: Item {
                    required property var video
                    required property int index
                    width: grid.cellWidth
                    height: grid.cellHeight
                    VideoCard {
                        objectName: "videoCard_" + index
                        anchors.centerIn: parent
                        width: parent.width - 12
                        video: parent.video
                        onOpened: Router.push("/video-detail", { video: root.controller.videoForDetail(index) })
                    }
                }
            }
        }
    }
}
