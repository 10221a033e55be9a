import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import MivoCore
import MivoPlayer
import Mivo

// The control layer over the video of an adapter: gestures, panels, heads-up displays and keys.
// It only draws; PlayerControllController holds the state and the rules. On the fullscreen page
// it shows the top bar, the lock, the slider and the episode and source buttons as well.
Item {
    id: root
    objectName: "playerControllView"
    property StreamPlayerAdapter adapter
    // True on the fullscreen page, false over the embedded player.
    property bool onFullscreenPage: false
    // Take the keyboard focus when created (and again after leaving fullscreen).
    property bool takeFocus: true
    readonly property PlayerControllController controller: ctl
    readonly property bool full: onFullscreenPage && adapter !== null && adapter.isFullscreen
    // All panels use these (the inline components below read the same theme colours).
    readonly property color panelColor: FColor.setAlpha(Theme.primaryContainer, 0.4)
    readonly property color textColor: Theme.onPrimaryContainer
    signal settingsRequested()

    focus: true
    clip: true
    // In button mode the arrows stay on the panels' buttons while there is one that way.
    property bool focusGroup: true

    PlayerControllController {
        id: ctl
        adapter: root.adapter
        onFocusRequested: if (root.holdsKeys()) root.forceActiveFocus()
        // Button mode: the play button (the lock button while locked) takes the focus.
        onButtonFocusRequested: Qt.callLater(() => (ctl.isLocked ? lockButton : playButton).forceActiveFocus())
        onSettingsRequested: {
            root.settingsRequested()
            Toast.showCommonPresent(settingPanel, { tag: "playerSettings", alignment: Toast.CenterRight, widthScale: 0.4,
                                                    heightScale: 1.0, useSystem: false })
        }
    }

    Component {
        id: settingPanel
        PlayerControllSettingView { adapter: root.adapter }
    }

    Keys.onPressed: event => { event.accepted = ctl.keyPressed(event.key, event.isAutoRepeat) }
    Keys.onReleased: event => { event.accepted = ctl.keyReleased(event.key, event.isAutoRepeat) }

    // The fullscreen page's overlay holds the keys while it is open, the embedded one otherwise.
    function holdsKeys() {
        const fullscreen = adapter !== null && adapter.isFullscreen
        return onFullscreenPage ? fullscreen : !fullscreen
    }
    Component.onCompleted: if (takeFocus && holdsKeys()) forceActiveFocus()
    Connections {
        target: root.adapter
        enabled: !root.onFullscreenPage && root.takeFocus
        function onIsFullscreenChanged() {
            if (!root.adapter.isFullscreen) Qt.callLater(root.forceActiveFocus)
        }
    }

    // Button mode ends when the focus leaves the overlay (the navigator moved past its buttons).
    Connections {
        target: root.Window.window
        enabled: ctl.buttonMode
        function onActiveFocusItemChanged() {
            const item = root.Window.window ? root.Window.window.activeFocusItem : null
            let inside = false
            for (let p = item; p && !inside; p = p.parent) inside = p === root
            if (!inside) ctl.leaveButtonMode(false)
        }
    }

    // 1, 2: taps, long press and drags over the whole video.
    MouseArea {
        id: gestures
        objectName: "overlayGestures"
        anchors.fill: parent
        preventStealing: true
        // A press on a panel belongs to its control, not to the gestures behind it.
        onPressed: mouse => {
            mouse.accepted = !root.onPanel(mouse.x, mouse.y)
            if (mouse.accepted) ctl.pointerPressed(mouse.x, mouse.y, width)
        }
        onPositionChanged: mouse => ctl.pointerMoved(mouse.x, mouse.y)
        onReleased: ctl.pointerReleased()
        onCanceled: ctl.pointerCanceled()
    }

    function onPanel(x, y) {
        for (const panel of [topBar, bottomBar, lockPanel, speedPanel, skipPanel]) {
            if (panel.visible && panel.contains(panel.mapFromItem(gestures, x, y))) return true
        }
        return false
    }

    // The player holds the keys: a ring marks it in the embedded view.
    Rectangle {
        objectName: "overlayFocusRing"
        anchors.fill: parent
        color: "transparent"
        border.width: 3
        border.color: Theme.focusRing
        visible: (root.activeFocus || ctl.buttonMode) && !root.onFullscreenPage
    }

    component Fade: Item {
        property bool show: false
        opacity: show ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 400 } }
    }
    component OverlayText: Text {
        color: Theme.onPrimaryContainer
        font.family: Theme.fontFamily
        font.pixelSize: 14
        font.bold: true
        verticalAlignment: Text.AlignVCenter
    }
    component PanelButton: IconButton {
        focusable: ctl.buttonMode
        iconColor: Theme.onPrimaryContainer
    }
    component TextButton: FButton {
        id: tb
        property string text: ""
        focusable: ctl.buttonMode
        padding: 8
        radius: 6
        OverlayText { text: tb.text; anchors.centerIn: parent }
    }

    // 3: top bar (fullscreen only).
    Fade {
        id: topBar
        objectName: "overlayTopBar"
        show: ctl.showControls && root.full
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 52
        Rectangle { anchors.fill: parent; color: root.panelColor }
        RowLayout {
            anchors { fill: parent; leftMargin: 8; rightMargin: 12 }
            spacing: 8
            PanelButton {
                objectName: "overlayBackButton"
                accessibleName: "退出全屏"
                icon: "arrow_back"
                onTapped: ctl.toggleFullscreen()
            }
            OverlayText {
                objectName: "overlayTitle"
                text: root.adapter ? root.adapter.positionKey : ""
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            TextButton {
                objectName: "overlaySettingsButton"
                accessibleName: "播放设置"
                text: "设置"
                onTapped: ctl.openSettings()
            }
            PanelButton {
                objectName: "overlayRotateButton"
                icon: "screen_rotation"
                onTapped: ctl.rotate()
            }
            Column {
                spacing: 0
                Row {
                    spacing: 2
                    anchors.right: parent.right
                    // A small battery filled to the level.
                    Rectangle {
                        objectName: "overlayBatteryGlyph"
                        width: 20; height: 10; radius: 2
                        anchors.verticalCenter: parent.verticalCenter
                        color: "transparent"
                        border.width: 1
                        border.color: root.textColor
                        Rectangle {
                            x: 2; y: 2
                            height: parent.height - 4
                            width: (parent.width - 4) * ctl.batteryLevel / 100
                            color: root.textColor
                        }
                    }
                    OverlayText {
                        objectName: "overlayBattery"
                        text: ctl.batteryLevel + "%"
                        font.pixelSize: 11
                    }
                }
                OverlayText {
                    objectName: "overlayClock"
                    text: ctl.clockText
                    font.pixelSize: 12
                    anchors.right: parent.right
                }
            }
        }
    }

    // 4: bottom bar.
    Fade {
        id: bottomBar
        objectName: "overlayBottomBar"
        show: ctl.showControls
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 52
        Rectangle { anchors.fill: parent; color: root.panelColor }
        RowLayout {
            anchors { fill: parent; leftMargin: 12; rightMargin: 8 }
            spacing: 8
            OverlayText {
                objectName: "overlayTimes"
                text: ctl.positionText
            }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Slider {
                    id: slider
                    objectName: "overlaySlider"
                    Accessible.name: "播放进度"
                    anchors.fill: parent
                    visible: root.full && ctl.sliderVisible
                    focusPolicy: Qt.NoFocus
                    from: 0
                    to: Math.max(ctl.sliderMax, 0)
                    stepSize: 1
                    onMoved: ctl.sliderMoved(value)
                    onPressedChanged: if (!pressed) ctl.sliderReleased(value)
                    // Follows the position (or the target) except while the thumb is held.
                    Binding {
                        target: slider
                        property: "value"
                        value: ctl.sliderValue
                        when: !slider.pressed
                        restoreMode: Binding.RestoreNone
                    }
                    background: Item {
                        x: slider.leftPadding
                        y: slider.topPadding + slider.availableHeight / 2 - 2
                        width: slider.availableWidth
                        height: 4
                        Rectangle { anchors.fill: parent; radius: 2; color: FColor.setAlpha(root.textColor, 0.38) }
                        Rectangle {
                            width: slider.visualPosition * parent.width
                            height: parent.height
                            radius: 2
                            color: FColor.setAlpha(root.textColor, 0.8)
                        }
                    }
                    handle: Rectangle {
                        x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                        y: slider.topPadding + slider.availableHeight / 2 - height / 2
                        width: 14; height: 14; radius: 7
                        color: root.textColor
                    }
                }
            }
            TextButton {
                objectName: "overlayEpisodesButton"
                visible: root.full && root.adapter !== null && root.adapter.hasEpisodes
                text: "选集"
                onTapped: ctl.openEpisodes()
            }
            TextButton {
                objectName: "overlaySourcesButton"
                accessibleName: "线路 " + text
                visible: root.full && root.adapter !== null && root.adapter.hasEpisodes
                text: root.adapter && root.adapter.sourceName !== "" ? root.adapter.sourceName : "线路"
                onTapped: ctl.openSources()
            }
            PanelButton {
                id: playButton
                objectName: "overlayPlayButton"
                icon: root.adapter && root.adapter.playing ? "pause" : "play_arrow"
                iconSize: 32
                onTapped: ctl.playOrPauseClick()
            }
            PanelButton {
                objectName: "overlayFullscreenButton"
                icon: root.adapter && root.adapter.isFullscreen ? "fullscreen_exit" : "fullscreen"
                iconSize: 32
                onTapped: ctl.toggleFullscreen()
            }
        }
    }

    // 5: lock (fullscreen only).
    Fade {
        id: lockPanel
        objectName: "overlayLock"
        show: ctl.showLock && root.full
        anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
        width: 40; height: 40
        FButton {
            id: lockButton
            objectName: "overlayLockButton"
            accessibleName: ctl.isLocked ? "解锁" : "锁定"
            anchors.fill: parent
            focusable: ctl.buttonMode
            radius: 20
            backgroundColor: root.panelColor
            onTapped: ctl.toggleLock()
            Icon {
                anchors.centerIn: parent
                name: ctl.isLocked ? "lock" : "lock_open"
                size: 22
                color: root.textColor
            }
        }
    }

    // 6: long-press speed, blinking while held.
    Rectangle {
        objectName: "overlayPressSpeed"
        anchors { top: parent.top; topMargin: 40; horizontalCenter: parent.horizontalCenter }
        width: pressRow.implicitWidth + 20
        height: 28
        radius: 14
        color: FColor.setAlpha(Theme.primaryContainer, 0.85)
        opacity: ctl.speedHudBlink ? 0.9 : ctl.speedHudOpacity
        visible: opacity > 0
        Row {
            id: pressRow
            anchors.centerIn: parent
            Icon { name: "fast_forward"; size: 14; color: root.textColor; anchors.verticalCenter: parent.verticalCenter }
            OverlayText {
                objectName: "overlayPressSpeedText"
                text: ctl.pressSpeedText
                font.pixelSize: 12
            }
        }
    }

    // 7: speed buttons at the right edge.
    Fade {
        id: speedPanel
        objectName: "overlaySpeedPanel"
        show: ctl.showControls
        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
        width: 40
        height: speedColumn.implicitHeight + 8
        Rectangle { anchors.fill: parent; color: root.panelColor; radius: 6 }
        Column {
            id: speedColumn
            anchors.centerIn: parent
            PanelButton {
                objectName: "overlaySpeedUp"
                accessibleName: "加速"
                icon: "add"
                iconSize: 20
                anchors.horizontalCenter: parent.horizontalCenter
                onTapped: ctl.changeSpeed(true)
            }
            OverlayText {
                objectName: "overlayRate"
                text: ctl.rateText
                font.pixelSize: 12
                anchors.horizontalCenter: parent.horizontalCenter
            }
            PanelButton {
                objectName: "overlaySpeedDown"
                accessibleName: "减速"
                icon: "remove"
                iconSize: 20
                anchors.horizontalCenter: parent.horizontalCenter
                onTapped: ctl.changeSpeed(false)
            }
        }
    }

    // 8: buffering.
    BusyIndicator {
        objectName: "overlayBuffering"
        anchors.centerIn: parent
        width: 60; height: 60
        running: visible
        visible: root.adapter !== null && root.adapter.buffering
    }

    component Hud: Rectangle {
        property alias text: hudText.text
        property alias textObjectName: hudText.objectName
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: parent.verticalCenter
        // Above the skip buttons, which sit in the middle.
        anchors.verticalCenterOffset: -70
        width: hudText.implicitWidth + 32
        height: hudText.implicitHeight + 16
        radius: 8
        // Denser than the panels: a lone display must read over any picture.
        color: FColor.setAlpha(Theme.primaryContainer, 0.85)
        OverlayText { id: hudText; anchors.centerIn: parent; font.pixelSize: 24 }
    }

    // 9: seek target.
    Hud {
        objectName: "overlaySeekHud"
        textObjectName: "overlaySeekText"
        visible: ctl.seekTarget >= 1
        text: ctl.seekText
    }

    // 10: the remote's speed.
    Hud {
        objectName: "overlaySpeedHud"
        textObjectName: "overlaySpeedHudText"
        visible: ctl.showSpeedHud
        text: ctl.speedHudText
    }

    // 11: cancel strip of a drag seek (fullscreen only).
    Rectangle {
        objectName: "overlayCancelStrip"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 100
        visible: root.full && ctl.seekTarget > 0
        color: ctl.inCancelZone ? FColor.setAlpha(Theme.error, 0.4) : root.panelColor
        OverlayText {
            anchors.centerIn: parent
            text: "滑到这里松手取消"
            font.pixelSize: 30
        }
    }

    // 12: skip buttons.
    Fade {
        id: skipPanel
        objectName: "overlaySkip"
        show: ctl.showControls && ctl.fastForwardTime > 0
        anchors.centerIn: parent
        width: skipRow.implicitWidth
        height: skipRow.implicitHeight
        Row {
            id: skipRow
            spacing: 60
            FButton {
                objectName: "overlaySkipBack"
                accessibleName: "快退 " + ctl.skipText
                focusable: ctl.buttonMode
                padding: 8
                radius: 6
                backgroundColor: root.panelColor
                onTapped: ctl.skip(false)
                Row {
                    Icon { name: "fast_rewind"; size: 22; color: root.textColor; anchors.verticalCenter: parent.verticalCenter }
                    OverlayText { text: ctl.skipText }
                }
            }
            FButton {
                objectName: "overlaySkipForward"
                accessibleName: "快进 " + ctl.skipText
                focusable: ctl.buttonMode
                padding: 8
                radius: 6
                backgroundColor: root.panelColor
                onTapped: ctl.skip(true)
                Row {
                    OverlayText { objectName: "overlaySkipText"; text: ctl.skipText }
                    Icon { name: "fast_forward"; size: 22; color: root.textColor; anchors.verticalCenter: parent.verticalCenter }
                }
            }
        }
    }
}
