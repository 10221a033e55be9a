pragma Singleton
import QtQuick
import MivoCore
import MivoCasting

// Opens the casting panel (the common bottom panel, 0.618 of the height) for one address; closing
// it removes the panel's controller, which stops its search. `opener` gets the focus back.
QtObject {
    id: panel
    property string url: ""
    property bool isLive: false
    property string title: ""
    property Item opener: null

    function show(url, isLive, title, opener) {
        panel.url = url
        panel.isLive = isLive === true
        panel.title = title || ""
        panel.opener = opener || null
        Toast.showCommonPresent(content, { tag: "dlna", heightScale: 0.618, useSystem: false, onDismiss: panel.dismissed })
    }
    function dismissed() {
        CastingScreens.panelClosed()
        if (panel.opener) panel.opener.forceActiveFocus()
        panel.opener = null
    }

    readonly property Component content: Component {
        DLNAView {
            controller: CastingScreens.controller()
            url: panel.url
            isLive: panel.isLive
            title: panel.title
            // Taken once: a later show() does not change an open panel's address.
            Component.onCompleted: { url = panel.url; isLive = panel.isLive; title = panel.title }
        }
    }
}
