#pragma once
// The results of one search word on every displayed source: all sources are searched at once, each
// with 10-second time-outs; a source gets a section when its first non-empty page arrives, so the
// sections keep the order of those answers. Each source pages on its own (a page of 20 or more keeps
// load-more open, fewer ends it, a failure never does); a refresh reloads its page 1.
//
// Next to the sections it keeps the state of every searched source (waiting, found, empty, failed
// with the reason) and how long its first answer took, for the status line under the search field.

#include "catalogue/video_detail_model.h"
#include "core/runtime/controller.h"
#include "features/common_view/video_list_model.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QQmlEngine>
#include <QVariantList>


struct SearchListConfigModel {
    int page = 0;
    QList<VideoDetailModel> videoList;
    QString totalText;       // "(" + total + ")" once the source reported a non-zero total
    bool canLoadMore = true; // false once a page held fewer than 20 videos
    bool busy = false;       // a page of this source is under way
};

struct SearchSourceStatus {
    enum class State { waiting, found, empty, failed };
    VideoHostSource source;
    State state = State::waiting;
    int results = 0;  // videos of the first page
    QString reason;   // why it failed
    qint64 ms = -1;   // time of the first answer
};

// The sections of the result view, one per source that found something, in the order of their
// first non-empty answers. Rows are only appended and updated in place, so a late answer never
// rebuilds the sections already on screen (their scroll position and the focus stay).
class SearchSectionModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by a search controller")
public:
    enum Role { ApiRole = Qt::UserRole + 1, NameRole, TotalTextRole, RefreshingRole };
    struct Section {
        QString api;
        QString name;
        QString totalText;
        bool refreshing = false;
    };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_sections.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Section> &sections() const { return m_sections; }
    void append(Section section);
    // Changes the section of `api` when it has one; the row is redrawn only when something changed.
    void update(const QString &api, const QString &totalText, bool refreshing);

private:
    QList<Section> m_sections;
};

class SearchListViewController : public FController {
    Q_OBJECT
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY statusChanged)
    Q_PROPERTY(SearchSectionModel *sections READ sections CONSTANT)
    Q_PROPERTY(QVariantList statusRows READ statusRows NOTIFY statusChanged)
public:
    static constexpr int pageSize = 20;

    explicit SearchListViewController(QString searchWord = {}) : m_searchWord(std::move(searchWord)) {}

    const QString &searchWord() const { return m_searchWord; }
    const QList<VideoHostSource> &resultSources() const { return m_resultSources; }
    // The paging record of a source (by api), or null before it was searched.
    const SearchListConfigModel *config(const QString &api) const;
    const QList<SearchSourceStatus> &statuses() const { return m_statuses; }
    // "answered/searched 个源已响应 · N 个有结果 · M 个失败" (the failure part only when some failed);
    // "" before the search starts.
    QString statusLine() const;

    // The sections for the view, in order, with each source's total text and whether its row is
    // reloading its first page.
    SearchSectionModel *sections() { return &m_sections; }
    // Every searched source for the status panel: {"name", "state", "ms"} with the state as text
    // ("等待中", "N 条结果", "没有结果", "失败：reason").
    QVariantList statusRows() const;
    // The row of one source (its videos so far), owned by this controller.
    Q_INVOKABLE VideoListModel *rowModel(const QString &api);
    Q_INVOKABLE bool canLoadMore(const QString &api) const;
    // Pull to refresh (page 1) and the row's end (next page), unless a page of it is under way.
    Q_INVOKABLE void refreshRow(const QString &api);
    Q_INVOKABLE void loadMoreRow(const QString &api);

    void onInit() override { getData(); }
    void getData();
    QCoro::Task<void> getOneSourceData(VideoHostSource source, bool isRefresh);

Q_SIGNALS:
    void resultSourcesChanged();
    void configChanged(const QString &api);
    void statusChanged();

private:
    void noteFirstAnswer(const QString &api, bool ok, int results, const QString &reason);

    QString m_searchWord;
    QList<VideoHostSource> m_resultSources;
    QHash<QString, SearchListConfigModel> m_configMap;
    QList<SearchSourceStatus> m_statuses;
    QElapsedTimer m_clock;
    SearchSectionModel m_sections;
    QHash<QString, VideoListModel *> m_rows; // children of this controller (QML never owns them)
    VideoHostSource sourceOf(const QString &api) const;
};
