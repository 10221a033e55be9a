import QtQuick
import QtQuick.Window
import Mivo

// A network image through the disk cache: placeholder while loading or without an address, an
// error icon that retries (dropping the failed cache entry) when tapped, a 1-second fade-in.
Item {
    id: root
    property string url: ""
    property real radius: 0
    property int fillMode: Image.PreserveAspectCrop
    property bool ratio169: false
    readonly property int status: image.status

    implicitHeight: ratio169 ? width / 1.77 : 0
    clip: true

    ImagePlaceholder {
        anchors.fill: parent
        radius: root.radius
        visible: root.url === "" || image.status !== Image.Ready
    }

    Image {
        id: image
        anchors.fill: parent
        source: root.url
        fillMode: root.fillMode
        asynchronous: true
        cache: true
        smooth: true
        sourceSize.width: Math.max(1, root.width) * Screen.devicePixelRatio
        opacity: status === Image.Ready ? 1 : 0
        // An animator: the fade runs on the render thread, not as a property change per frame on
        // the interface thread while a grid of new posters fades in under a scroll.
        Behavior on opacity { OpacityAnimator { duration: 1000 } }
    }

    // The error icon exists only after a failure; tapping it drops the cache entry and reloads.
    Loader {
        anchors.centerIn: parent
        active: image.status === Image.Error
        sourceComponent: Icon {
            objectName: "imageError"
            name: "broken_image"
            size: Math.min(32, root.width / 2)
            color: Theme.onSurfaceVariant
            TapHandler {
                onTapped: {
                    ImageCacheTools.remove(root.url)
                    image.source = ""
                    image.source = root.url
                }
            }
        }
    }
}
