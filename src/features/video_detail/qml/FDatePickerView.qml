import QtQuick
import Mivo
import MivoVideoDetail

// A minute-and-second picker: a wheel of minutes (minMinute to maxMinute) and a wheel of seconds
// (0 to 59). Turning a wheel changes the value and reports it through `changed`, once, 300 ms
// (debounce.interval) after the last turn. New arguments (duration, minMinute, maxMinute) replace
// the value, and the wheels move to it after the same delay (in 100 ms, ease-in-out).
//
// Keys: Up/Down turn the focused wheel (at the ends they leave it), Left/Right go between the
// wheels, Return reports a pending turn at once and emits `accepted`.
FocusScope {
    id: root
    property int minMinute: 0
    property int maxMinute: 120
    property int duration: 0
    // The value shown, in seconds.
    property int value: 0
    readonly property alias debounce: debounce
    signal changed(int seconds)
    signal accepted()

    // Reports a pending turn now (before the owner acts on the value).
    function flush() { debounce.flush() }
    // Gives the focus to the minute wheel.
    function focusMinutes() { minuteWheel.forceActiveFocus() }

    implicitWidth: wheels.implicitWidth
    implicitHeight: 200

    TimerCallback { id: debounce }

    function minuteIndex(seconds) {
        return Math.max(0, Math.min(maxMinute - minMinute, Math.floor(seconds / 60) - minMinute))
    }
    function turn(seconds) {
        if (seconds === value) return
        value = seconds
        debounce.startTimer(() => root.changed(root.value))
    }
    // The duration, kept within what the wheels can show: a turn of the seconds wheel then keeps
    // the minute the minute wheel shows.
    function shownDuration() {
        return Math.max(minMinute * 60, Math.min(maxMinute * 60 + 59, duration))
    }
    function rebuilt() {
        value = shownDuration()
        debounce.startTimer(() => {
            minuteWheel.moveTo(root.minuteIndex(root.value))
            secondWheel.moveTo(root.value % 60)
        })
    }
    onDurationChanged: rebuilt()
    onMinMinuteChanged: rebuilt()
    onMaxMinuteChanged: rebuilt()
    Component.onCompleted: {
        value = shownDuration()
        minuteWheel.jumpTo(minuteIndex(value))
        secondWheel.jumpTo(value % 60)
    }

    component Wheel: FocusScope {
        id: wheel
        property int count: 0
        property int first: 0
        property string label: ""
        readonly property alias currentIndex: list.currentIndex
        readonly property alias view: list
        // A turn by the user (keys, drag, flick or mouse wheel) to item index.
        signal turned(int index)

        function jumpTo(index) {
            list.positionViewAtIndex(index, ListView.SnapPosition)
            list.currentIndex = index
        }
        // Moves to index in 100 ms, ease-in-out; reports nothing.
        function moveTo(index) {
            if (index === list.currentIndex && !move.running) return
            move.stop()
            move.targetIndex = index
            move.from = list.contentY
            // Items are 50 high: the target lies (index - current) items from the current one.
            const y = list.currentItem ? list.currentItem.y + (index - list.currentIndex) * 50 : index * 50
            move.to = y - list.preferredHighlightBegin
            move.start()
        }

        activeFocusOnTab: true
        Accessible.role: Accessible.SpinBox
        Accessible.name: label
        Accessible.focusable: true
        implicitWidth: 80 + labelText.implicitWidth + 4
        implicitHeight: 200

        Rectangle {
            // The selection band.
            x: 0
            y: 75
            width: 80
            height: 50
            radius: 10
            color: Theme.surfaceVariant
        }
        ListView {
            id: list
            objectName: wheel.objectName + "List"
            width: 80
            height: 200
            clip: true
            focus: true
            model: wheel.count
            preferredHighlightBegin: 75
            preferredHighlightEnd: 125
            highlightRangeMode: ListView.StrictlyEnforceRange
            highlightMoveDuration: 100
            snapMode: ListView.SnapToItem
            boundsBehavior: Flickable.StopAtBounds
            keyNavigationEnabled: false
            // The current item follows a drag or flick only with a highlight item.
            highlight: Item {}
            delegate: Text {
                required property int index
                width: 80
                height: 50
                text: String(wheel.first + index).padStart(2, "0")
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.family: Theme.fontFamily
                font.pixelSize: ListView.isCurrentItem ? 22 : 18
                font.bold: ListView.isCurrentItem
                color: ListView.isCurrentItem ? Theme.primary : Theme.onSurfaceVariant
                // Fades towards the wheel's edges.
                opacity: Math.max(0.2, 1 - Math.abs(y - list.contentY - 75) / 125)
            }
            onCurrentIndexChanged: if ((moving || dragging || flicking) && !move.running) wheel.turned(currentIndex)
            onMovementEnded: if (!move.running) wheel.turned(currentIndex)
            Keys.onUpPressed: event => {
                if (currentIndex <= 0) { event.accepted = false; return }
                currentIndex -= 1
                wheel.turned(currentIndex)
            }
            Keys.onDownPressed: event => {
                if (currentIndex >= count - 1) { event.accepted = false; return }
                currentIndex += 1
                wheel.turned(currentIndex)
            }
            Keys.onReturnPressed: { root.flush(); root.accepted() }
            Keys.onEnterPressed: { root.flush(); root.accepted() }
            NumberAnimation {
                id: move
                property int targetIndex: 0
                target: list
                property: "contentY"
                duration: 100
                easing.type: Easing.InOutQuad
                onFinished: list.currentIndex = targetIndex
            }
        }
        FText {
            id: labelText
            x: 84
            anchors.verticalCenter: parent.verticalCenter
            text: wheel.label
            fontSize: 16
        }
        FocusRing { target: wheel; ringRadius: 10 }
    }

    Row {
        id: wheels
        spacing: 12
        Wheel {
            id: minuteWheel
            objectName: "minuteWheel"
            focus: true
            count: Math.max(0, root.maxMinute - root.minMinute + 1)
            first: root.minMinute
            label: "分"
            onTurned: index => root.turn((root.minMinute + index) * 60 + root.value % 60)
            Keys.onRightPressed: secondWheel.forceActiveFocus()
        }
        Wheel {
            id: secondWheel
            objectName: "secondWheel"
            count: 60
            first: 0
            label: "秒"
            onTurned: index => root.turn(Math.floor(root.value / 60) * 60 + index)
            Keys.onLeftPressed: minuteWheel.forceActiveFocus()
        }
    }
}
