import QtQuick
import MivoCore
import Mivo
import MivoHome

// The video card shared by the grids: poster with the remark badge, title, time line and (for
// favourites without a time) the source name. Tapping opens the detail screen unless the caller
// handles `tapped` itself (customTap).
FButton {
    id: card
    property var video
    property int cellType: 0 // 0 normal, 1 favorite, 2 history
    property bool customTap: false
    signal opened()

    readonly property string remarks: video ? video.vod_remarks : ""
    readonly property string vodTime: video ? video.vod_time : ""

    boxHeight: 230
    radius: 8
    accessibleName: video ? video.vod_name : ""
    Accessible.description: remarks
    onTapped: if (!customTap) opened()

    // The card's face is built asynchronously: a row coming into view under a key press costs
    // its focusable boxes only, and the posters and texts follow a frame or two later.
    Loader {
        anchors.fill: parent
        asynchronous: true
        sourceComponent: Column {
            spacing: 4
            Item {
                width: parent.width
                height: 161
                FImage {
                    anchors.fill: parent
                    url: card.video ? card.video.vod_pic : ""
                    radius: 0
                }
                Rectangle {
                    objectName: "remarkBadge"
                    visible: card.cellType !== 2 && card.remarks !== ""
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 4
                    radius: 4
                    color: Qt.rgba(0, 0, 0, 0.6)
                    width: Math.min(badgeText.implicitWidth + 8, parent.width - 8)
                    height: badgeText.implicitHeight + 4
                    Text {
                        id: badgeText
                        anchors.centerIn: parent
                        width: Math.min(implicitWidth, parent.parent.width - 16)
                        elide: Text.ElideRight
                        text: card.remarks
                        color: "white"
                        font.family: Theme.fontFamily
                        font.pixelSize: 10
                    }
                }
            }
            // Plain texts: a grid holds hundreds of cards.
            Text {
                objectName: "cardTitle"
                width: parent.width
                text: card.video ? card.video.vod_name : ""
                font.family: Theme.fontFamily
                font.pixelSize: 14
                color: Theme.onSurface
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Text {
                objectName: "cardTime"
                width: parent.width
                visible: card.vodTime !== ""
                text: (card.cellType === 2 ? "浏览" : "更新") + ":" + card.vodTime.substring(0, 10)
                font.family: Theme.fontFamily
                font.pixelSize: 10
                color: Theme.onSurfaceVariant
                elide: Text.ElideRight
            }
            // The source's name, on favourites without a time only: built just there, as a grid holds
            // hundreds of cards that never show it.
            Loader {
                width: parent.width
                active: card.cellType === 1 && card.vodTime === ""
                sourceComponent: Text {
                    objectName: "cardSource"
                    VideoSourceName { id: sourceLookup; api: card.video ? card.video.host.api : "" }
                    text: card.video ? sourceLookup.name : "未知源"
                    font.family: Theme.fontFamily
                    font.pixelSize: 10
                    color: Theme.onSurfaceVariant
                    elide: Text.ElideRight
                }
            }
        }
    }
}
