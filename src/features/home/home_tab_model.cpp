/*
 * Builds the bottom bar's tab list from two settings flags and serves it to QML as a list model
 * with four string roles. count follows the model's row insertions and removals.
 */
#include "features/home/home_tab_model.h"

HomeTabModel::HomeTabModel(QObject *parent) : RecordListModel(parent) {
    // count is re-announced only on rowsInserted and rowsRemoved.
    connect(this, &QAbstractItemModel::rowsInserted, this, &HomeTabModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &HomeTabModel::countChanged);
}

QVariant HomeTabModel::data(const QModelIndex &index, int role) const {
    const HomeTab *t = recordAt(index);
    // A null record gives an empty QVariant for every role.
    if (!t) return {};
    switch (role) {
    case LabelRole: return t->label;
    case IconRole: return t->icon;
    case IconOffRole: return t->iconOff;
    case ScreenRole: return t->screen;
    default: return {};
    }
}

QHash<int, QByteArray> HomeTabModel::roleNames() const {
    return {{LabelRole, "label"}, {IconRole, "icon"}, {IconOffRole, "iconOff"}, {ScreenRole, "screen"}};
}

// The order is fixed: film, favourites, TV when enabled, downloads, settings. With isShowTV false
// there are 4 tabs and downloads sits at index 2. With it true there are 5 and downloads moves to
// index 3.
QList<HomeTab> HomeTabModel::tabsFor(bool isMainSource, bool isShowTV) {
    QList<HomeTab> tabs{
        {QStringLiteral("电影"), QStringLiteral("play_circle_filled"), QStringLiteral("play_circle_outline"),
         isMainSource ? QStringLiteral("ClassMainView") : QStringLiteral("SearchMainView")},
        {QStringLiteral("收藏"), QStringLiteral("favorite"), QStringLiteral("favorite_border"), QStringLiteral("FavoriteListView")},
    };
    if (isShowTV) tabs.append({QStringLiteral("TV"), QStringLiteral("live_tv"), QStringLiteral("tv"), QStringLiteral("LiveView")});
    tabs.append({QStringLiteral("下载"), QStringLiteral("file_download"), QStringLiteral("file_download"), QStringLiteral("DownLoadView")});
    tabs.append({QStringLiteral("设置"), QStringLiteral("settings"), QStringLiteral("settings"), QStringLiteral("SettingView")});
    return tabs;
}
