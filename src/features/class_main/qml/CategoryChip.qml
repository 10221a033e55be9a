import QtQuick
import Mivo

// A category chip of the category panel.
FText {
    fontSize: 14
    padding: 10
    radius: 16
    backgroundColor: Theme.primaryContainer
    color: Theme.onPrimaryContainer
    focusable: true
}
