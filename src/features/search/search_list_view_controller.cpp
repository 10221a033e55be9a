/*
 * Searches one word on every displayed source concurrently. For each source it keeps a paging
 * record in m_configMap, a status in m_statuses, an optional row model in m_rows, and a section in
 * m_sections once the source has videos. getData seeds the statuses and starts one
 * getOneSourceData per source. Each coroutine marks its record busy, awaits the page, then updates
 * the record, the row, the first-answer status and the section. refreshRow and loadMoreRow run the
 * same coroutine again for one source.
 */
#include "features/search/search_list_view_controller.h"

#include "catalogue/api.h"
#include "core/runtime/async.h"
#include "features/home/home_controller.h"

#include <QPointer>

#include <chrono>

const SearchListConfigModel *SearchListViewController::config(const QString &api) const {
    auto it = m_configMap.constFind(api);
    // The returned pointer points into the hash and is valid only until the next insertion into
    // m_configMap.
    return it == m_configMap.constEnd() ? nullptr : &*it;
}

QString SearchListViewController::statusLine() const {
    if (m_statuses.isEmpty()) return {};
    int answered = 0, found = 0, failed = 0;
    // The comparisons add as 0 or 1. For example, 5 sources with 3 answered, 2 found and 1 failed
    // give "3/5 个源已响应 · 2 个有结果 · 1 个失败".
    for (const SearchSourceStatus &s : m_statuses) {
        answered += s.state != SearchSourceStatus::State::waiting;
        found += s.state == SearchSourceStatus::State::found;
        failed += s.state == SearchSourceStatus::State::failed;
    }
    QString line = QStringLiteral("%1/%2 个源已响应 · %3 个有结果").arg(answered).arg(m_statuses.size()).arg(found);
    if (failed > 0) line += QStringLiteral(" · %1 个失败").arg(failed);
    return line;
}

QVariant SearchSectionModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_sections.size()) return {};
    const Section &s = m_sections[index.row()];
    switch (role) {
    case ApiRole: return s.api;
    case NameRole: return s.name;
    case TotalTextRole: return s.totalText;
    case RefreshingRole: return s.refreshing;
    default: return {};
    }
}

QHash<int, QByteArray> SearchSectionModel::roleNames() const {
    return {{ApiRole, "api"}, {NameRole, "name"}, {TotalTextRole, "totalText"}, {RefreshingRole, "refreshing"}};
}

void SearchSectionModel::append(Section section) {
    // Each section is inserted as one row at the end, so rows already shown keep their delegates.
    beginInsertRows({}, int(m_sections.size()), int(m_sections.size()));
    m_sections.append(std::move(section));
    endInsertRows();
}

void SearchSectionModel::update(const QString &api, const QString &totalText, bool refreshing) {
    // An api without a section yet, such as one still loading its first page, is ignored.
    for (int i = 0; i < m_sections.size(); ++i) {
        Section &s = m_sections[i];
        if (s.api != api) continue;
        if (s.totalText == totalText && s.refreshing == refreshing) return;
        s.totalText = totalText;
        s.refreshing = refreshing;
        Q_EMIT dataChanged(index(i), index(i), {TotalTextRole, RefreshingRole});
        return;
    }
}

QVariantList SearchListViewController::statusRows() const {
    QVariantList out;
    for (const SearchSourceStatus &s : m_statuses) {
        QString state;
        switch (s.state) {
        case SearchSourceStatus::State::waiting: state = QStringLiteral("等待中"); break;
        // The count is that of the first page only; later pages do not change it.
        case SearchSourceStatus::State::found: state = QStringLiteral("%1 条结果").arg(s.results); break;
        case SearchSourceStatus::State::empty: state = QStringLiteral("没有结果"); break;
        case SearchSourceStatus::State::failed: state = QStringLiteral("失败：") + s.reason; break;
        }
        // A source without a name is listed under its api.
        out.append(QVariantMap{{QStringLiteral("name"), s.source.name.value_or(s.source.api)},
                               {QStringLiteral("state"), state},
                               {QStringLiteral("ms"), s.ms}});
    }
    return out;
}

VideoListModel *SearchListViewController::rowModel(const QString &api) {
    // The reference into m_rows lets the null entry be filled in place. A row created after pages
    // have arrived starts with the videos loaded so far, and getOneSourceData pushes later pages
    // into it.
    VideoListModel *&row = m_rows[api];
    if (!row) {
        row = new VideoListModel(this);
        if (const SearchListConfigModel *c = config(api)) row->replace(c->videoList);
    }
    return row;
}

bool SearchListViewController::canLoadMore(const QString &api) const {
    const SearchListConfigModel *c = config(api);
    return c && c->canLoadMore && !c->busy;
}

VideoHostSource SearchListViewController::sourceOf(const QString &api) const {
    // Only sources that returned videos are searched; any other api yields a default
    // VideoHostSource.
    for (const VideoHostSource &s : m_resultSources)
        if (s.api == api) return s;
    return {};
}

void SearchListViewController::refreshRow(const QString &api) {
    const SearchListConfigModel *c = config(api);
    // busy keeps two page requests of one source from overlapping.
    if (c && !c->busy) spawn(getOneSourceData(sourceOf(api), true));
}

void SearchListViewController::loadMoreRow(const QString &api) {
    if (canLoadMore(api)) spawn(getOneSourceData(sourceOf(api), false));
}

void SearchListViewController::getData() {
    // The clock restarts here, so each status's ms is measured from the start of this search.
    // Every status is seeded as waiting and announced before any request starts.
    m_clock.start();
    m_statuses.clear();
    const QList<VideoHostSource> sources = HomeController::displaySourcesList();
    for (const VideoHostSource &s : sources) m_statuses.append({s});
    Q_EMIT statusChanged();
    for (const VideoHostSource &s : sources) spawn(getOneSourceData(s, true));
}

void SearchListViewController::noteFirstAnswer(const QString &api, bool ok, int results, const QString &reason) {
    for (SearchSourceStatus &s : m_statuses) {
        // Only a source still waiting is updated, so the page 1 answer of a later refresh leaves
        // the recorded first answer as it is.
        if (s.source.api != api || s.state != SearchSourceStatus::State::waiting) continue;
        s.ms = m_clock.elapsed();
        s.results = results;
        s.reason = reason;
        // No page means failed, a page with 0 videos means empty, and otherwise found.
        s.state = !ok ? SearchSourceStatus::State::failed : results > 0 ? SearchSourceStatus::State::found : SearchSourceStatus::State::empty;
        Q_EMIT statusChanged();
        return;
    }
}

QCoro::Task<void> SearchListViewController::getOneSourceData(VideoHostSource source, bool isRefresh) {
    using namespace std::chrono_literals;
    // The QPointer shows after the await whether this controller still exists.
    QPointer<SearchListViewController> self(this);
    SearchListConfigModel &record = m_configMap[source.api];
    // A refresh asks for page 1, otherwise the next page: after page 2 it asks for page 3. The
    // page is stored before the request.
    const int page = isRefresh ? 1 : record.page + 1;
    record.page = page;
    record.busy = true;
    // The section shows refreshing only while page 1 loads.
    m_sections.update(source.api, record.totalText, page == 1);
    Q_EMIT configChanged(source.api);

    HttpOptions options;
    options.sendTimeout = 10s;
    options.receiveTimeout = 10s;
    const SearchOutcome outcome = co_await API::searchPage(m_searchWord, page, source, options);
    if (!self) co_return; // a new search deleted this one
    // The record is looked up again through self after the await instead of reusing the reference
    // from before it.
    SearchListConfigModel &now = self->m_configMap[source.api];
    now.busy = false;
    if (page == 1) self->noteFirstAnswer(source.api, outcome.page.has_value(), outcome.page ? int(outcome.page->list.size()) : 0, outcome.error);
    if (outcome.page) {
        const BigDataModel &data = *outcome.page;
        // A total of 0 leaves the earlier text in place.
        if (data.total != 0) now.totalText = QStringLiteral("(%1)").arg(data.total);
        if (!data.list.isEmpty()) {
            QList<VideoDetailModel> list = data.list;
            for (VideoDetailModel &v : list) v.host = source;
            // This is checked before the videos are stored, so the section and the result source
            // are added once, on the first non-empty page.
            const bool first = now.videoList.isEmpty();
            VideoListModel *row = self->m_rows.value(source.api);
            if (page == 1) {
                now.videoList = list;
                if (row) row->replace(list);
            } else {
                now.videoList.append(list);
                if (row) row->append(list);
            }
            // The section appears once its row holds the videos.
            if (first) {
                self->m_resultSources.append(source);
                self->m_sections.append({source.api, source.name.value_or(QString()), now.totalText});
                Q_EMIT self->resultSourcesChanged();
            }
        }
        // canLoadMore changes only when a page arrives: 20 videos keep it true, 19 make it false,
        // and a failure leaves it unchanged.
        now.canLoadMore = data.list.size() >= pageSize;
    }
    // The refreshing flag is cleared after every outcome, failures included.
    self->m_sections.update(source.api, now.totalText, false);
    Q_EMIT self->configChanged(source.api);
}
