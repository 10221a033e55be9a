import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import MivoCore

// Draws what the Toast facade asks for: toasts, the busy panel, the choice dialog, slide-up panels
// and the source-list link dialog. Dialogs and panels take the back action (they register with the
// Router); those placed in the navigation stack hide while a screen is pushed above them.
Item {
    id: presenter
    anchors.fill: parent
    z: 1000

    Component.onCompleted: Toast.attachPresenter(presenter)

    // ---------------------------------------------------------------- toasts
    readonly property var toastModel: Toast.toasts

    Column {
        id: topToasts
        objectName: "topToasts"
        width: presenter.width
        y: 48
        spacing: 8
        z: 2000
        Repeater {
            model: presenter.toastModel
            delegate: Rectangle {
                required property string message
                required property int alignment
                objectName: "toastItem"
                visible: alignment !== 1
                x: (presenter.width - width) / 2
                width: Math.min(toastText.implicitWidth + 32, presenter.width - 48)
                height: toastText.implicitHeight + 20
                radius: 10
                color: Qt.rgba(0.12, 0.12, 0.12, 0.92)
                Text {
                    id: toastText
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, presenter.width - 80)
                    text: message
                    color: "white"
                    wrapMode: Text.Wrap
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    horizontalAlignment: Text.AlignHCenter
                }
            }
        }
    }
    // Centre-aligned toasts.
    Column {
        width: presenter.width
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        z: 2000
        Repeater {
            model: presenter.toastModel
            delegate: Rectangle {
                required property string message
                required property int alignment
                objectName: "centerToastItem"
                visible: alignment === 1
                x: (presenter.width - width) / 2
                width: visible ? Math.min(centerText.implicitWidth + 32, presenter.width - 48) : 0
                height: visible ? centerText.implicitHeight + 20 : 0
                radius: 10
                color: Qt.rgba(0.12, 0.12, 0.12, 0.92)
                Text {
                    id: centerText
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, presenter.width - 80)
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    text: message
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                }
            }
        }
    }

    // ---------------------------------------------------------------- busy panel
    Popup {
        id: hud
        objectName: "hud"
        readonly property string text: Toast.hudText
        visible: Toast.hudShown
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        dim: true
        closePolicy: Popup.NoAutoClose
        // Gone at once when dismissed: a fading busy panel would still hold the keys.
        exit: null
        padding: 20
        background: Rectangle { color: Theme.background; radius: 12 }
        contentItem: Column {
            spacing: 12
            BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; running: hud.visible }
            FText { anchors.horizontalCenter: parent.horizontalCenter; text: hud.text; objectName: "hudText" }
        }
    }

    // ---------------------------------------------------------------- dialogs and panels
    // Every open dialog and panel is on the Router's overlay stack, the one stack the back action
    // and Toast.dismiss close from.
    function opened(popup) { Router.overlayOpened(popup) }
    function closed(popup) { Router.overlayClosed(popup) }

    Connections {
        target: Router
        function onCloseOverlay(overlay) { overlay.close() }
    }

    Component {
        id: alertComponent
        Popup {
            id: alert
            property int requestId
            property var buttons: []
            property string title: ""
            property int result: -1
            property int routeDepth: Router.depth
            objectName: "alertDialog"
            parent: Overlay.overlay
            anchors.centerIn: parent
            width: Math.min(360, presenter.width - 48)
            modal: true
            focus: true
            visible: false
            closePolicy: Popup.CloseOnEscape
            padding: 0
            background: Rectangle {
                color: Theme.background
                radius: 14
                border.color: FColor.setAlpha(Theme.onSurface, 0.08)
            }
            contentItem: Column {
                FText {
                    width: parent.width
                    text: alert.title
                    fontSize: 18
                    fontWeight: Font.Bold
                    padding: 18
                    alignment: Text.AlignHCenter
                }
                Rectangle { width: parent.width; height: 1; color: FColor.setAlpha(Theme.onSurface, 0.12) }
                Repeater {
                    model: alert.buttons
                    delegate: FText {
                        required property int index
                        required property string modelData
                        objectName: "alertButton" + index
                        width: parent.width
                        text: modelData
                        padding: 14
                        fontSize: 16
                        color: Theme.primary
                        alignment: Text.AlignHCenter
                        focusable: true
                        onTapped: { alert.result = index; alert.close() }
                    }
                }
            }
            onAboutToShow: presenter.opened(alert)
            onOpened: forceActiveFocus()
            onClosed: {
                presenter.closed(alert)
                Toast.finishAlert(requestId, result)
                destroy()
            }
        }
    }

    Component {
        id: presentComponent
        Popup {
            id: panel
            property var content
            property string tag: ""
            property string leftTitle: ""
            property var topRightView
            property var onDismiss
            property int alignment: Toast.BottomCenter
            property real widthScale: 1.0
            property real heightScale: 0.78
            property bool useSystem: true
            property int routeDepth: Router.depth
            objectName: "present_" + tag
            parent: Overlay.overlay
            width: presenter.width * widthScale
            height: presenter.height * heightScale
            x: alignment === Toast.CenterRight ? presenter.width - width : (presenter.width - width) / 2
            y: alignment === Toast.Center || alignment === Toast.CenterRight ? (presenter.height - height) / 2
               : alignment === Toast.TopCenter ? 0 : presenter.height - height
            modal: true
            focus: true
            visible: false
            closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
            padding: 0
            // In the navigation stack: hidden while a screen is pushed above it.
            opacity: !useSystem || Router.depth <= routeDepth ? 1 : 0
            enter: Transition {
                NumberAnimation {
                    property: panel.alignment === Toast.Center ? "opacity" : (panel.alignment === Toast.CenterRight ? "x" : "y")
                    from: panel.alignment === Toast.Center ? 0 : (panel.alignment === Toast.CenterRight ? presenter.width : presenter.height)
                    to: panel.alignment === Toast.Center ? 1 : (panel.alignment === Toast.CenterRight ? presenter.width - panel.width : presenter.height - panel.height)
                    duration: 220
                    easing.type: Easing.OutCubic
                }
            }
            background: SheetBackground { roundLeft: panel.alignment === Toast.CenterRight }
            contentItem: ColumnLayout {
                spacing: 0
                RowLayout {
                    Layout.fillWidth: true
                    Layout.margins: 16
                    visible: panel.leftTitle !== "" || panel.topRightView !== undefined
                    FText {
                        text: panel.leftTitle
                        fontSize: 20
                        fontWeight: Font.Bold
                        visible: panel.leftTitle !== ""
                    }
                    Item { Layout.fillWidth: true }
                    Loader { sourceComponent: panel.topRightView ? panel.topRightView : null }
                }
                Loader {
                    objectName: "presentContent"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    sourceComponent: panel.content
                }
            }
            onAboutToShow: presenter.opened(panel)
            onClosed: {
                presenter.closed(panel)
                if (typeof panel.onDismiss === "function") panel.onDismiss()
                destroy()
            }
        }
    }

    Component {
        id: inputComponent
        Popup {
            id: input
            property int requestId
            property bool accepted: false
            objectName: "inputDialog"
            parent: Overlay.overlay
            x: (presenter.width - width) / 2
            // Moves up by the on-screen keyboard's height.
            y: (presenter.height - height) / 2 - Qt.inputMethod.keyboardRectangle.height
            Behavior on y { NumberAnimation { duration: 100 } }
            width: Math.min(420, presenter.width - 40)
            modal: true
            focus: true
            visible: false
            closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
            padding: 16
            background: Rectangle { color: Theme.background; radius: 14 }
            contentItem: ColumnLayout {
                spacing: 10
                RowLayout {
                    Layout.fillWidth: true
                    TextArea {
                        id: field
                        objectName: "inputField"
                        Layout.fillWidth: true
                        Layout.maximumHeight: 2 * font.pixelSize * 1.6 + 16
                        placeholderText: "请输入源列表链接"
                        Accessible.name: "源列表链接"
                        wrapMode: TextEdit.Wrap
                        font.family: Theme.fontFamily
                        activeFocusOnTab: true
                        Component.onCompleted: forceActiveFocus()
                    }
                    FText {
                        objectName: "pasteButton"
                        text: "粘贴"
                        color: Theme.primary
                        padding: 8
                        radius: 6
                        focusable: true
                        onTapped: { field.text = ""; field.paste() }
                    }
                }
                Text {
                    objectName: "formatExample"
                    Layout.fillWidth: true
                    font.family: Theme.fontFamily
                    font.pixelSize: 10
                    color: Theme.onSurfaceVariant
                    text: "json 格式示例：\n[\n  {\n    \"name\": \"源名称\",\n    \"api\": \"源链接\"\n  },\n  {\n    \"name\": \"源名称1\",\n    \"api\": \"源链接2\"\n  },\n]\n"
                }
                RowLayout {
                    Layout.fillWidth: true
                    FText {
                        objectName: "inputCancel"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        text: "取消"
                        alignment: Text.AlignHCenter
                        padding: 10
                        focusable: true
                        onTapped: input.close()
                    }
                    FText {
                        objectName: "inputOk"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        text: "确定"
                        color: Theme.primary
                        alignment: Text.AlignHCenter
                        padding: 10
                        focusable: true
                        onTapped: { input.accepted = true; input.close() }
                    }
                }
            }
            onAboutToShow: presenter.opened(input)
            onClosed: {
                presenter.closed(input)
                Toast.finishInput(requestId, accepted, field.text)
                destroy()
            }
        }
    }

    Connections {
        target: Toast
        function onAlertRequested(id, buttons, title) {
            const a = alertComponent.createObject(presenter, { requestId: id, buttons: buttons, title: title })
            a.open()
        }
        function onInputRequested(id) {
            const d = inputComponent.createObject(presenter, { requestId: id })
            d.open()
        }
        function onPresentRequested(component, tag) {
            const p = presentComponent.createObject(presenter, { content: component, tag: tag, heightScale: 0, useSystem: false })
            p.height = Qt.binding(() => Math.min(presenter.height * 0.9, p.implicitContentHeight > 0 ? p.implicitContentHeight : presenter.height * 0.5))
            p.open()
        }
        function onCommonPresentRequested(component, options) {
            const props = { content: component }
            if (options.alignment !== undefined) props.alignment = options.alignment
            if (options.heightScale !== undefined) props.heightScale = options.heightScale
            if (options.widthScale !== undefined) props.widthScale = options.widthScale
            if (options.leftTitle !== undefined) props.leftTitle = options.leftTitle
            if (options.tag !== undefined) props.tag = options.tag
            if (options.useSystem !== undefined) props.useSystem = options.useSystem
            if (options.topRightView !== undefined) props.topRightView = options.topRightView
            if (options.onDismiss !== undefined) props.onDismiss = options.onDismiss
            const p = presentComponent.createObject(presenter, props)
            p.open()
        }
    }
}
