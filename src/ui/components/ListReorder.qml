pragma Singleton
import QtQuick

// Reordering a list by its rows' handles, shared by the screens that do it: where a dragged row
// lands, and the keys of the move mode (Return on a handle starts it, Up/Down move, Return or
// Escape ends it).
QtObject {
    // The gap nearest to a row dragged by `handle` through `translationY` in `list`: before the
    // row under the pointer, or after it when in its lower half (0 … list.count).
    function dropGap(list, handle, translationY) {
        const y = handle.mapToItem(list.contentItem, 0, handle.height / 2).y + translationY
        let over = list.indexAt(list.width / 2, y)
        if (over < 0) over = y < 0 ? 0 : list.count - 1
        const item = list.itemAtIndex(over)
        const lower = item && y > item.y + item.height / 2
        return lower ? over + 1 : over
    }

    // A key for a screen with `movingIndex` (the moving row, or -1) and `moveBy(step)`: while a
    // row moves, Up and Down move it and Return or Escape ends the move; other keys end it too
    // and go on as usual.
    function moveKey(view, event) {
        if (view.movingIndex < 0) {
            event.accepted = false
            return
        }
        switch (event.key) {
        case Qt.Key_Up: view.moveBy(-1); event.accepted = true; break
        case Qt.Key_Down: view.moveBy(1); event.accepted = true; break
        case Qt.Key_Return:
        case Qt.Key_Enter:
        case Qt.Key_Select:
        case Qt.Key_Escape:
        case Qt.Key_Back:
            view.movingIndex = -1
            event.accepted = true
            break
        default:
            view.movingIndex = -1
            event.accepted = false
        }
    }
}
