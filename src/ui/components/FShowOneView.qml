import QtQuick

// Shows the first view while `value` is true, the second while it is false.
Loader {
    property bool value: true
    property Component first
    property Component second
    sourceComponent: value ? first : second
}
