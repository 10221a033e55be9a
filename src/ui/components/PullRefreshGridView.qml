import QtQuick
import QtQuick.Controls
import MivoCore

// A grid with pull-to-refresh and load-more. Pulling past the header's height emits `refresh`;
// reaching the end emits `loadMore`. The header and footer stay busy until the controller reports
// the end (RefreshController.refreshFinished / loadFinished); after a no-more result the footer
// says so and stops asking until a refresh resets it.
GridView {
    id: grid
    property RefreshController refreshController
    property bool refreshing: false
    property bool loadingMore: false
    readonly property bool noMore: refreshController ? refreshController.noMore : false
    readonly property real pullThreshold: 64
    signal refresh()
    signal loadMore()

    keyNavigationEnabled: false
    reuseItems: true
    boundsBehavior: Flickable.DragOverBounds
    cacheBuffer: 800
    clip: true

    function requestMore() {
        if (loadingMore || refreshing || noMore || count === 0) return
        loadingMore = true
        loadMore()
    }

    onDragEnded: {
        if (verticalOvershoot < -pullThreshold && !refreshing) {
            refreshing = true
            refresh()
        }
    }
    // The next page is asked for while a screen and the cache buffer are still ahead. Rows a page
    // adds inside the view and its cache buffer are all built at once when it arrives (a whole
    // page of cards in one frame, a stall while scrolling); arriving further out, they are built a
    // row at a time as the scroll nears them. A page that leaves the grid short of that distance
    // (the first ones) asks for the next at once, so the grid is filled before the keys reach it;
    // a failed page adds nothing and so does not ask again until the grid moves.
    readonly property real prefetchDistance: height + cacheBuffer
    function prefetch() {
        if (count === 0 || cellWidth <= 0 || cellHeight <= 0) return
        // From the count, not contentHeight: that is updated only when the view next lays out.
        const rows = Math.ceil(count / Math.max(1, Math.floor(width / cellWidth)))
        if (contentY + height >= rows * cellHeight - prefetchDistance) requestMore()
    }
    onAtYEndChanged: if (atYEnd) requestMore()
    onContentYChanged: prefetch()
    onCountChanged: Qt.callLater(grid.prefetch)

    Connections {
        target: grid.refreshController
        function onRefreshFinished() { grid.refreshing = false }
        function onLoadFinished(noMore) { grid.loadingMore = false }
    }

    header: Item {
        width: grid.width
        height: grid.refreshing ? 56 : 0
        Behavior on height { NumberAnimation { duration: 150 } }
        BusyIndicator {
            anchors.centerIn: parent
            running: grid.refreshing
            visible: grid.refreshing
            height: 40
        }
    }

    // The pull indicator above the content while dragging down.
    Item {
        parent: grid
        anchors.horizontalCenter: parent.horizontalCenter
        y: Math.max(0, -grid.verticalOvershoot - 40)
        width: 200
        height: 32
        visible: grid.verticalOvershoot < -8 && !grid.refreshing
        FText {
            anchors.centerIn: parent
            text: grid.verticalOvershoot < -grid.pullThreshold ? "松开刷新" : "下拉刷新"
            color: Theme.onSurfaceVariant
            fontSize: 12
        }
    }

    footer: Item {
        width: grid.width
        height: grid.count > 0 ? 48 : 0
        BusyIndicator {
            anchors.centerIn: parent
            height: 36
            running: grid.loadingMore
            visible: grid.loadingMore
        }
        FText {
            objectName: "noMoreText"
            anchors.centerIn: parent
            visible: grid.noMore && !grid.loadingMore
            text: "没有更多了"
            fontSize: 12
            color: Theme.onSurfaceVariant
        }
    }
}
