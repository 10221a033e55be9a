import QtQuick
import QtQuick.Layouts
import MivoCore
import Mivo
import MivoSearch
import MivoCommonView

// The results of one word: a quiet line with the state of the searched sources (it opens a panel
// listing each of them), then one section per source that found something, in the order of their
// first answers: the source's name and total, and a row of cards that loads more at its end.
FocusScope {
    id: root
    objectName: "searchListView"
    property string searchWord: ""
    readonly property var controller: searchWord !== "" ? SearchScreens.results(searchWord) : null

    // The status line was chosen: the page shows the panel of every searched source (it lives on the
    // page, so closing the results while the panel closes leaves it nothing to miss).
    signal statusRequested(var controller)

    function focusFirst() { statusLine.forceActiveFocus() }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        FButton {
            id: statusLine
            objectName: "sourceStatus"
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            boxHeight: 28
            radius: 6
            focus: true
            KeyNavigation.down: sections
            onTapped: root.statusRequested(root.controller)
            FText {
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                text: root.controller ? root.controller.statusLine : ""
                fontSize: 12
                color: Theme.onSurfaceVariant
            }
        }
        ListView {
            id: sections
            objectName: "searchSections"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 8
            model: root.controller ? root.controller.sections : null
            keyNavigationEnabled: true
            Keys.onUpPressed: event => {
                if (currentIndex > 0) decrementCurrentIndex()
                else statusLine.forceActiveFocus()
            }
            delegate: FocusScope {
                id: section
                required property string api
                required property string name
                required property string totalText
                required property bool refreshing
                required property int index
                objectName: "section_" + index
                width: sections.width
                height: 36 + 234
                focus: ListView.isCurrentItem
                FText {
                    objectName: "sectionTitle_" + section.index
                    x: 12
                    height: 36
                    text: section.name + section.totalText
                    fontSize: 18
                    fontWeight: Font.Bold
                }
                ListView {
                    id: row
                    objectName: "row_" + section.index
                    readonly property real pullThreshold: 64
                    y: 36
                    width: parent.width
                    height: 234
                    orientation: ListView.Horizontal
                    leftMargin: 8
                    rightMargin: 8
                    spacing: 8
                    clip: true
                    focus: true
                    keyNavigationEnabled: true
                    boundsBehavior: Flickable.DragOverBounds
                    model: root.controller ? root.controller.rowModel(section.api) : null
                    function refresh() { if (!section.refreshing) root.controller.refreshRow(section.api) }
                    // Pulling the row to the right past its start reloads its first page; a remote
                    // does the same with Left on the first card, a keyboard with F5.
                    onDragEnded: if (horizontalOvershoot < -pullThreshold) refresh()
                    Keys.onLeftPressed: event => {
                        if (currentIndex > 0) decrementCurrentIndex()
                        else refresh()
                    }
                    Keys.onPressed: event => {
                        if (event.key === Qt.Key_F5 || event.key === Qt.Key_Refresh) {
                            refresh()
                            event.accepted = true
                        }
                    }
                    // Cards leaving the row are kept for the ones coming in instead of being made anew.
                    reuseItems: true
                    onAtXEndChanged: if (atXEnd && count > 0) root.controller.loadMoreRow(section.api)
                    onCurrentIndexChanged: if (currentIndex >= count - 3) root.controller.loadMoreRow(section.api)
                    // The next page is also asked for while a screen and the cache buffer are still
                    // ahead: cards a page adds inside the row and its buffer are all made at once
                    // when it arrives; further out, one at a time as the row nears them.
                    onContentXChanged: if (count > 0 && contentX + 2 * width + cacheBuffer >= contentWidth + originX)
                                           root.controller.loadMoreRow(section.api)
                    delegate: FocusScope {
                        id: cell
                        required property var video
                        required property int index
                        width: 120
                        height: 234
                        focus: ListView.isCurrentItem
                        VideoCard {
                            objectName: "result_" + section.index + "_" + cell.index
                            width: parent.width
                            focus: true
                            video: cell.video
                            onOpened: Router.push("/video-detail", { video: cell.video })
                        }
                    }
                    // The pull hint while dragging, and a spinner at the row's start while its first
                    // page reloads.
                    FText {
                        parent: row
                        x: Math.max(0, -row.horizontalOvershoot - width - 8)
                        y: (row.height - height) / 2
                        visible: row.horizontalOvershoot < -8 && !section.refreshing
                        text: row.horizontalOvershoot < -row.pullThreshold ? "松开刷新" : "右拉刷新"
                        color: Theme.onSurfaceVariant
                        fontSize: 12
                    }
                    LoadingSpinner {
                        objectName: "rowRefreshing_" + section.index
                        parent: row
                        anchors.centerIn: parent
                        visible: section.refreshing
                    }
                }
            }
        }
    }
}
