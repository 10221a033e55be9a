/*
 * Keeps the selection as identity strings rather than indices, so it survives the list being
 * replaced. Indices from QML are checked against entries() first, and removeSelected collects the
 * matching entries and passes them to the subclass's removeList.
 */
#include "features/favorite_list/video_selection.h"

void VideoSelectionController::toggleManage() {
    m_isManage = !m_isManage;
    m_keys.clear();
    Q_EMIT isManageChanged();
    Q_EMIT selectionChanged();
}

bool VideoSelectionController::isSelected(int index) const {
    return index >= 0 && index < entries().size() && m_keys.contains(identity(entries()[index]));
}

void VideoSelectionController::toggleSelected(int index) {
    if (index < 0 || index >= entries().size()) return;
    const QString key = identity(entries()[index]);
    // remove returns false when the key was not selected, and then it is added.
    if (!m_keys.remove(key)) m_keys.insert(key);
    Q_EMIT selectionChanged();
}

void VideoSelectionController::toggleSelectAll() {
    if (isSelectedAll()) m_keys.clear();
    else
        for (const VideoDetailModel &v : entries()) m_keys.insert(identity(v));
    Q_EMIT selectionChanged();
}

void VideoSelectionController::removeSelected() {
    QList<VideoDetailModel> selected;
    for (const VideoDetailModel &v : entries())
        if (m_keys.contains(identity(v))) selected.append(v);
    removeList(selected);
    // Cleared afterwards, since removed entries leave keys no entry has.
    m_keys.clear();
    Q_EMIT selectionChanged();
}
