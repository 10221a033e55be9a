import QtQuick

// The placeholder of images: the primary container colour at opacity 0.3.
Rectangle {
    color: Theme.primaryContainer
    opacity: 0.3
}
