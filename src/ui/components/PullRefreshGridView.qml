import QtQuick
import QtQuick.Controls
import MivoCore
import Mivo

// A grid with pull-to-refresh and load-more. Pulling past the header's height emits `refresh`;
// reaching the end emits `loadMore`. The header and footer stay busy until the controller reports
// the end (RefreshController.refreshFinished / loadFinished); after a no-more result the footer
// says so and stops asking until a refresh resets it.
//
// It is a list of rows that reuses its rows as it scrolls: a row leaving the view and its cache
// buffer takes the place of the one coming in, and its cells show the new items (Qt's GridView
// builds every cell coming in and destroys every cell going out). Each cell is made once per row
// from `delegate` and is given `index` (the item's row in `model`) and `modelData` (the item's
// `role` value, or its index when no role is named) when it declares them as plain properties.
Item {
    id: grid
    property alias model: rows.sourceModel
    property alias role: rows.role
    property Component delegate
    property real cellWidth: 100
    property real cellHeight: 100
    property int columns: Math.max(1, Math.floor(width / cellWidth))
    readonly property int count: rows.itemCount

    property alias contentY: list.contentY
    property alias cacheBuffer: list.cacheBuffer
    readonly property alias verticalOvershoot: list.verticalOvershoot

    property RefreshController refreshController
    property bool refreshing: false
    property bool loadingMore: false
    readonly property bool noMore: refreshController ? refreshController.noMore : false
    readonly property real pullThreshold: 64
    signal refresh()
    signal loadMore()

    clip: true

    property int countAtRequest: -1
    function requestMore() {
        if (loadingMore || refreshing || noMore || count === 0) return
        countAtRequest = count
        loadingMore = true
        loadMore()
    }

    // The next page is asked for while a screen and the cache buffer are still ahead. Rows a page
    // adds inside the view and its cache buffer are all built at once when it arrives (a whole
    // page of cards in one frame, a stall while scrolling); arriving further out, they are built a
    // row at a time as the scroll nears them. A page that leaves the grid short of that distance
    // (the first ones) asks for the next at once, so the grid is filled before the keys reach it;
    // a failed page adds nothing and so does not ask again until the grid moves.
    readonly property real prefetchDistance: height + cacheBuffer
    function prefetch() {
        if (count === 0 || cellHeight <= 0) return
        // From the rows, not contentHeight: that is updated only when the view next lays out.
        if (contentY + height >= rows.count * cellHeight - prefetchDistance) requestMore()
    }
    onCountChanged: Qt.callLater(grid.prefetch)
    // A page can be added before its request is reported finished: look again once it is.
    onLoadingMoreChanged: if (!loadingMore && count !== countAtRequest) Qt.callLater(grid.prefetch)

    RowGroupModel {
        id: rows
        columns: grid.columns
    }

    ListView {
        id: list
        anchors.fill: parent
        model: rows
        keyNavigationEnabled: false
        reuseItems: true
        boundsBehavior: Flickable.DragOverBounds
        cacheBuffer: 800

        onAtYEndChanged: if (atYEnd) grid.requestMore()
        onContentYChanged: grid.prefetch()
        onDragEnded: {
            if (verticalOvershoot < -grid.pullThreshold && !grid.refreshing) {
                grid.refreshing = true
                grid.refresh()
            }
        }

        delegate: Row {
            id: row
            required property var items
            required property int first
            Repeater {
                model: grid.columns
                Item {
                    id: slot
                    required property int index
                    readonly property bool filled: index < row.items.length
                    width: grid.cellWidth
                    height: grid.cellHeight
                    visible: filled
                    Loader {
                        anchors.fill: parent
                        sourceComponent: grid.delegate
                        onLoaded: {
                            if ("index" in item)
                                item.index = Qt.binding(() => slot.filled ? row.first + slot.index : -1)
                            if ("modelData" in item)
                                item.modelData = Qt.binding(() => slot.filled ? row.items[slot.index] : undefined)
                        }
                    }
                }
            }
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

    // The pull indicator above the content while dragging down.
    Item {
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

    Connections {
        target: grid.refreshController
        function onRefreshFinished() { grid.refreshing = false }
        function onLoadFinished(noMore) { grid.loadingMore = false }
    }
}
