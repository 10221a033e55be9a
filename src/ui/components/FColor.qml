pragma Singleton
import QtQuick

// Colour helpers of the views.
QtObject {
    readonly property color white: "#ffffff"

    // The colour with alpha = alpha × 255, truncated.
    function setAlpha(c, alpha) {
        const a = Math.floor(alpha * 255) / 255
        return Qt.rgba(c.r, c.g, c.b, a)
    }

    // Alpha 200 (0xC8); red, green and blue each uniform in 0..254.
    function random() {
        const channel = () => Math.floor(Math.random() * 255) / 255
        return Qt.rgba(channel(), channel(), channel(), 200 / 255)
    }
}
