/*
 * Three list models read the lists of the registry's LiveController in place and rebuild their
 * views with a full reset whenever the controller announces that a list was replaced. bind fetches
 * the controller once and lets each model connect only the change signals it displays. The group
 * model shows the shown or the hidden tabs depending on m_hidden, and the channel model indexes
 * the shown groups by m_group. The source model also follows LiveState, so a new current source
 * only redraws the current flags and currentIndex.
 */
#include "features/live/live_models.h"

#include "core/runtime/controller_registry.h"

// ---- shared ----

LiveListModel::LiveListModel(QObject *parent) : QAbstractListModel(parent) {}

// m_controller is a QPointer, so if the controller is destroyed, groups(), entries() and rows()
// see null and report no rows instead of reading freed lists.
void LiveListModel::bind(const std::function<void(LiveController *)> &follow) {
    m_controller = getOrPutController<LiveController>();
    follow(m_controller);
}

// No data is touched between begin and end because the controller has already replaced its list;
// the reset makes the view re-read rows and data from it. countChanged keeps QML bindings on count
// in step.
void LiveListModel::reset() {
    beginResetModel();
    endResetModel();
    Q_EMIT countChanged();
}

// ---- groups ----

LiveGroupListModel::LiveGroupListModel(QObject *parent) : LiveListModel(parent) {
    bind([this](LiveController *c) {
        // Each instance resets only for the list it displays: a model with hidden true ignores
        // showGroupListChanged, and a model with hidden false ignores hideGroupListChanged.
        connect(c, &LiveController::showGroupListChanged, this, [this] { if (!m_hidden) reset(); });
        connect(c, &LiveController::hideGroupListChanged, this, [this] { if (m_hidden) reset(); });
    });
}

// Returns a pointer into the controller's own list, so rows and data read it without copying; it
// is null once the controller is gone.
const QList<LiveGroup> *LiveGroupListModel::groups() const {
    if (!m_controller) return nullptr;
    return m_hidden ? &m_controller->hideGroupList() : &m_controller->showGroupList();
}

int LiveGroupListModel::rows() const {
    const auto *list = groups();
    return list ? int(list->size()) : 0;
}

QVariant LiveGroupListModel::data(const QModelIndex &index, int role) const {
    const auto *list = groups();
    if (!list || !index.isValid() || index.row() >= list->size()) return {};
    const LiveGroup &g = list->at(index.row());
    switch (role) {
    case NameRole: return g.name;
    case CountRole: return g.count();
    }
    return {};
}

QHash<int, QByteArray> LiveGroupListModel::roleNames() const { return {{NameRole, "name"}, {CountRole, "count"}}; }

// Switching between the shown and the hidden list changes every row, so a reset is used rather
// than per-row updates.
void LiveGroupListModel::setHidden(bool hidden) {
    if (hidden == m_hidden) return;
    m_hidden = hidden;
    reset();
    Q_EMIT hiddenChanged();
}

// ---- channels ----

LiveChannelModel::LiveChannelModel(QObject *parent) : LiveListModel(parent) {
    // Channels come from the shown groups only, so every change there resets this model. m_group
    // keeps its index, so after a group is hidden the same index may name a different group.
    bind([this](LiveController *c) { connect(c, &LiveController::showGroupListChanged, this, &LiveChannelModel::reset); });
}

const QList<M3U8Entry> *LiveChannelModel::entries() const {
    if (!m_controller) return nullptr;
    const auto &groups = m_controller->showGroupList();
    // An index outside the shown groups, such as -1 or one left behind after the groups shrank,
    // gives null and so zero rows.
    if (m_group < 0 || m_group >= groups.size()) return nullptr;
    return &groups.at(m_group).entries;
}

int LiveChannelModel::rows() const {
    const auto *list = entries();
    return list ? int(list->size()) : 0;
}

QVariant LiveChannelModel::data(const QModelIndex &index, int role) const {
    const auto *list = entries();
    if (!list || !index.isValid() || index.row() >= list->size()) return {};
    const M3U8Entry &e = list->at(index.row());
    switch (role) {
    case NameRole: return e.tvgNameText();
    // The label falls back to "未知" when tvgName is absent or empty.
    case LabelRole: return e.tvgName && !e.tvgName->isEmpty() ? *e.tvgName : QStringLiteral("未知");
    case UrlRole: return e.mediaUrlText();
    }
    return {};
}

QHash<int, QByteArray> LiveChannelModel::roleNames() const {
    return {{NameRole, "name"}, {LabelRole, "label"}, {UrlRole, "url"}};
}

void LiveChannelModel::setGroup(int group) {
    if (group == m_group) return;
    m_group = group;
    reset();
    Q_EMIT groupChanged();
}

// ---- sources ----

LiveSourceListModel::LiveSourceListModel(QObject *parent) : LiveListModel(parent) {
    bind([this](LiveController *c) {
        // A new source list can move the current source to another row, so currentIndex is
        // announced together with the reset.
        connect(c, &LiveController::liveSourceListChanged, this, [this] {
            reset();
            Q_EMIT currentIndexChanged();
        });
    });
    connect(LiveState::instance(), &LiveState::currentSourceChanged, this, [this] {
        // Only the current flags change, so every row is redrawn for CurrentRole alone; for
        // example, with 5 rows this covers rows 0 to 4. The rows() > 0 check avoids the range 0 to
        // -1 on an empty list.
        if (rows() > 0) Q_EMIT dataChanged(index(0), index(rows() - 1), {CurrentRole});
        Q_EMIT currentIndexChanged();
    });
}

bool LiveSourceListModel::isCurrent(const LiveSource &source, const LiveSource &current) {
    // Local files all have the address "": they are told apart by their list text only.
    if (!source.url.isEmpty() && source.url == current.url) return true;
    // A network source has empty content, so it matches only by url. A source whose url and
    // content are both empty never matches.
    return !source.content.isEmpty() && source.content == current.content;
}

int LiveSourceListModel::rows() const { return m_controller ? int(m_controller->liveSourceList().size()) : 0; }

QVariant LiveSourceListModel::data(const QModelIndex &index, int role) const {
    if (!m_controller || !index.isValid() || index.row() >= rows()) return {};
    const LiveSource &s = m_controller->liveSourceList().at(index.row());
    switch (role) {
    case NameRole: return s.name;
    case UrlRole: return s.url;
    case DetailRole: return s.url.isEmpty() ? QStringLiteral("本地文件") : s.url;
    case CurrentRole: return isCurrent(s, LiveController::currentSource());
    case IsLocalRole: return s.isLocal();
    }
    return {};
}

QHash<int, QByteArray> LiveSourceListModel::roleNames() const {
    return {{NameRole, "name"}, {UrlRole, "url"}, {DetailRole, "detail"}, {CurrentRole, "current"}, {IsLocalRole, "isLocal"}};
}

// The scan returns the first match, so when two rows share a url the earlier one is reported.
int LiveSourceListModel::currentIndex() const {
    if (!m_controller) return -1;
    const auto &list = m_controller->liveSourceList();
    const LiveSource current = LiveController::currentSource();
    for (qsizetype i = 0; i < list.size(); ++i)
        if (isCurrent(list[i], current)) return int(i);
    return -1;
}

void LiveSourceListModel::choose(int row) {
    if (!m_controller || row < 0 || row >= rows()) return;
    // The model does not update itself here; the redraw comes through LiveState's
    // currentSourceChanged.
    LiveController::setCurrentSource(m_controller->liveSourceList().at(row));
}
