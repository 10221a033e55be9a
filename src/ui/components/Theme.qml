pragma Singleton
import QtQuick
import MivoCore
import Mivo

// Colours generated from the seed colour of the theme settings, light or dark, and the fonts.
QtObject {
    readonly property var controller: AppRoot.theme
    readonly property bool dark: controller ? controller.dark : false
    readonly property color seed: controller ? controller.seedColor : "#2196F3"
    readonly property real hue: seed.hslHue < 0 ? 0.58 : seed.hslHue
    readonly property real sat: Math.min(0.85, Math.max(0.4, seed.hslSaturation))

    function tone(lightness, saturation) {
        return Qt.hsla(hue, saturation === undefined ? sat : saturation, lightness, 1)
    }

    readonly property color primary: dark ? tone(0.76) : tone(0.40)
    readonly property color onPrimary: dark ? tone(0.16) : "#ffffff"
    readonly property color primaryContainer: dark ? tone(0.26) : tone(0.90)
    readonly property color onPrimaryContainer: dark ? tone(0.92) : tone(0.12)
    // The secondary role: the seed's hue, muted.
    readonly property color secondaryContainer: dark ? tone(0.24, 0.22) : tone(0.88, 0.30)
    readonly property color onSecondaryContainer: dark ? tone(0.90, 0.22) : tone(0.12, 0.30)
    readonly property color background: dark ? tone(0.07, 0.12) : tone(0.985, 0.30)
    readonly property color surface: dark ? tone(0.11, 0.12) : tone(0.965, 0.25)
    readonly property color surfaceVariant: dark ? tone(0.20, 0.10) : tone(0.915, 0.20)
    readonly property color onSurface: dark ? tone(0.92, 0.10) : tone(0.10, 0.12)
    readonly property color onSurfaceVariant: dark ? tone(0.74, 0.08) : tone(0.34, 0.08)
    readonly property color outline: dark ? tone(0.45, 0.06) : tone(0.72, 0.08)
    readonly property color error: dark ? "#ffb4ab" : "#ba1a1a"
    // The focus ring must stand out on every surface, cards included.
    readonly property color focusRing: dark ? "#ffd54f" : "#ff6d00"
    readonly property color scrim: Qt.rgba(0, 0, 0, 0.45)

    readonly property string fontFamily: "Noto Sans CJK SC"
    readonly property string iconFont: "Material Icons"
}
