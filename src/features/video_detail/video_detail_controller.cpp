/*
 * Drives a video's detail page. It loads the detail from the host source, derives the episode list
 * and restores the last played episode. At the same time it searches every displayed source for
 * the same video and keeps candidates that meet at least two of four agreements as alternative
 * play lines. Playing resolves a script source's address through the web API before handing it to
 * the player adapter, then saves the episode title. A generation counter discards stale search
 * answers, and each coroutine checks a QPointer to itself after every await.
 */
#include "features/video_detail/video_detail_controller.h"

#include "catalogue/api.h"
#include "core/runtime/async.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/deployment.h"
#include "core/runtime/toast.h"
#include "features/favorite_list/browser_history_controller.h"
#include "features/favorite_list/favorite_list_controller.h"
#include "features/home/home_controller.h"
#include "features/video_detail/video_detail_boxes.h"
#include "player/fpip_controller.h"
#include "player/player_boxes.h"
#include "script/web_api_controller.h"

#include <QDateTime>
#include <QPointer>

#include <algorithm>
#include <chrono>

namespace {

// Milliseconds loadData waits for matched lines when the host gave no episodes; changed through
// setFallbackDelayMs.
int g_fallbackDelayMs = 2000;

const QString kLoadError = QStringLiteral("获取数据失败");
const QString kNoEpisodes = QStringLiteral("当前视频解析失败，请更换播放源");
const QString kRefused = QStringLiteral("部分视频解析错误，无法播放。请更新最新版本");

// An update time as the sites write it ("2024-10-27 08:00:00", also with "T" or a date alone),
// read as local time; an invalid date-time when it is none of these.
QDateTime parseLocalTime(const QString &text) {
    QString t = text.trimmed();
    // "2024-10-27 08:00:00" becomes "2024-10-27T08:00:00", the form Qt::ISODate reads; a date
    // alone has size 10 and skips this step.
    if (t.size() > 10 && t[10] == u' ') t[10] = u'T';
    QDateTime when = QDateTime::fromString(t, Qt::ISODate);
    // Falls back to a bare date at midnight; the text carries no offset, so both parses yield
    // local time.
    if (!when.isValid()) {
        const QDate day = QDate::fromString(t, Qt::ISODate);
        if (day.isValid()) when = QDateTime(day, QTime(0, 0));
    }
    return when;
}

QStringList sortedDirectors(const QString &text) {
    // The split does not trim, so "A,B" and "B,A" compare equal but "A, B" and "A,B" do not; empty
    // text gives one empty entry.
    QStringList list = text.split(u',');
    list.sort();
    return list;
}

} // namespace

// ---- the word lists ----

const QStringList &VideoDetailController::matchJuJiList() {
    // Any of these words in the first episode's title turns off automatic next-episode play in
    // loadData.
    static const QStringList list{"正片", "HD", "高清", "国语", "粤语"};
    return list;
}
const QStringList &VideoDetailController::matchSearchContainsList() {
    // searchWordFor removes the first of these marks found anywhere in the name.
    static const QStringList list{"日语版", "中文版", "国语版", "粤语版", "（中配）", "抢先版", "(中配)"};
    return list;
}
const QStringList &VideoDetailController::matchSearchEndList() {
    // searchWordFor removes the first of these that ends the name.
    static const QStringList list{"中字", "粤语", "日语", "韩语", "英语"};
    return list;
}
const QStringList &VideoDetailController::matchResultContainsList() {
    // Only the first entry is read, by handleSearchAnswer.
    static const QStringList list{"解说"};
    return list;
}

// ---- the play-line model ----

QVariant MatchedLineModel::data(const QModelIndex &index, int role) const {
    // Only the row is checked against the line list; any other role yields an empty value.
    if (!index.isValid() || index.row() >= m_lines.size()) return {};
    const MatchedLine &line = m_lines[index.row()];
    switch (role) {
    case VodNameRole: return line.vodName;
    case SourceNameRole: return line.source.displayName();
    case UpdateTextRole: return line.updateText;
    // inUse is computed at read time from the playing list, not stored per line.
    case InUseRole: return inUse(line);
    default: return {};
    }
}

QHash<int, QByteArray> MatchedLineModel::roleNames() const {
    return {{VodNameRole, "vodName"}, {SourceNameRole, "sourceName"}, {UpdateTextRole, "updateText"}, {InUseRole, "inUse"}};
}

bool MatchedLineModel::inUse(const MatchedLine &line) const {
    // A line is in use when its last episode's address equals the playing list's last address;
    // with no playing list (nullopt), no line is in use.
    return m_playingLastUrl && !line.episodes.isEmpty() && line.episodes.last().url == *m_playingLastUrl;
}

void MatchedLineModel::append(MatchedLine line) {
    // Inserts one row at the end, bracketed by beginInsertRows and endInsertRows so attached views
    // update.
    beginInsertRows({}, int(m_lines.size()), int(m_lines.size()));
    m_lines.append(std::move(line));
    endInsertRows();
}

void MatchedLineModel::setPlayingLastUrl(const std::optional<QString> &url) {
    if (url == m_playingLastUrl) return;
    m_playingLastUrl = url;
    // Only the inUse role can change here, so just that role is announced over all rows; an empty
    // model has no index range to report.
    if (!m_lines.isEmpty()) Q_EMIT dataChanged(index(0), index(int(m_lines.size()) - 1), {InUseRole});
}

// ---- construction ----

VideoDetailController::VideoDetailController(VideoHostSource hostSource, QString vodId)
    : m_vodId(std::move(vodId)), m_hostSource(std::move(hostSource)), m_playerAdapter(new StreamPlayerAdapter(this)),
      m_sourceList(this) {
    // Until a play source is set, the first default host is used, if there is one.
    const QList<VideoHostSource> &defaults = VideoHostSource::defaultHostList();
    if (!defaults.isEmpty()) m_playSource = defaults.first();
}

VideoDetailController::~VideoDetailController() { disconnect(m_completedSubscription); }

VideoDetailController *VideoDetailController::forVideo(const VideoDetailModel &video) {
    return getOrPutController<VideoDetailController>(
        [&] {
            VideoHostSource host = video.host;
            // A video record without an api falls back to the first default host.
            if (host.api.isEmpty() && !VideoHostSource::defaultHostList().isEmpty()) host = VideoHostSource::defaultHostList().first();
            return new VideoDetailController(host, video.vod_id);
        },
        video.type_id);
}

void VideoDetailController::setFallbackDelayMs(int ms) { g_fallbackDelayMs = ms; }
int VideoDetailController::fallbackDelayMs() { return g_fallbackDelayMs; }

void VideoDetailController::onInit() {
    // An unnamed host takes the name of the displayed source with the same api; if none matches,
    // the name stays empty.
    if (m_hostSource.displayName().isEmpty()) {
        QString name;
        for (const VideoHostSource &s : HomeController::displaySourcesList())
            if (s.api == m_hostSource.api) {
                name = s.displayName();
                break;
            }
        m_hostSource.name = name;
    }
    setPlaySource(m_hostSource);
    getData();
    // The handle is kept so that onClose and the destructor can cut auto-next before the adapter
    // is released.
    m_completedSubscription = connect(m_playerAdapter, &StreamPlayerAdapter::completedChanged, this, [this] {
        if (!m_playerAdapter->completed()) return;
        // Acts only when completed turns true, and only while a further episode exists.
        if (m_isAutoNext && m_playIndex + 1 < m_playList.size()) spawn(playVideo(m_playIndex + 1));
    });
    // The skip sections are stored by setTimeSections, their one way to change; the panel's
    // editor shows them and hands back the user's edits.
    connect(&m_sectionEditor, &TimeSectionEditor::edited, this, [this] { setTimeSections(m_sectionEditor.sections()); });
    m_playerAdapter->setDetailController(this);
    // Media keys and the desktop's media controls step through the episode list and show the poster.
    const auto updateSteps = [this] {
        // Recomputed whenever the index or the list changes, so the media controls never offer a
        // step beyond either end.
        m_playerAdapter->setCanGoNext(m_playIndex + 1 < m_playList.size());
        m_playerAdapter->setCanGoPrevious(m_playIndex > 0 && !m_playList.isEmpty());
    };
    connect(this, &VideoDetailController::playIndexChanged, this, updateSteps);
    connect(this, &VideoDetailController::playListChanged, this, updateSteps);
    connect(m_playerAdapter, &StreamPlayerAdapter::nextRequested, this, [this] {
        if (m_playIndex + 1 < m_playList.size()) spawn(playVideo(m_playIndex + 1));
    });
    connect(m_playerAdapter, &StreamPlayerAdapter::previousRequested, this, [this] {
        if (m_playIndex > 0) spawn(playVideo(m_playIndex - 1));
    });
    connect(this, &VideoDetailController::detailChanged, this,
            [this] { m_playerAdapter->setPosterUrl(m_detailModel ? m_detailModel->vod_pic : QString()); });
}

void VideoDetailController::onClose() {
    disconnect(m_completedSubscription);
    ++m_matchGeneration; // late answers change nothing
    m_playerAdapter->setDetailController(nullptr);
    // The picture-in-picture window shows this page's video: it closes with the page.
    auto &registry = ControllerRegistry::instance();
    // Closes only a picture-in-picture window that shows this adapter; a window showing another
    // page's player stays open.
    if (registry.isRegistered<FPiPController>() && registry.find<FPiPController>()->adapter() == m_playerAdapter)
        registry.find<FPiPController>()->close();
    // onClose returns at once, so the adapter's release is handed to spawn instead of being
    // awaited.
    spawn(m_playerAdapter->release());
}

// ---- loading ----

void VideoDetailController::getData() { spawn(loadData()); }

// With auto-next on, the episode title is appended ("Name 第2集"); the index is clamped, so an
// out-of-range m_playIndex still names an episode.
QString VideoDetailController::displayTitle() const {
    const QString name = vodName();
    if (!m_isAutoNext || m_playList.isEmpty()) return name;
    return name + u' ' + m_playList.at(qBound(0, m_playIndex, int(m_playList.size()) - 1)).title;
}

QCoro::Task<void> VideoDetailController::loadData() {
    // Checked after every await, because the controller may be destroyed while a request is
    // outstanding.
    QPointer<VideoDetailController> self(this);
    m_loadFinished = false;
    const std::optional<VideoDetailModel> result = co_await API::getDetailData(m_vodId, m_hostSource);
    if (!self) co_return;
    if (!result) {
        change(false, false, kLoadError);
        m_loadFinished = true;
        Q_EMIT loadFinished();
        co_return;
    }
    VideoDetailModel detail = *result;
    // The record is tagged with this page's host source before it goes to history and favourites.
    detail.host = m_hostSource;
    m_detailModel = detail;
    Q_EMIT detailChanged();
    setPlayList(getPlaySource(m_hostSource, detail.vod_play_url, detail.vod_name));

    getOrPutController<BrowserHistoryController>()->addHistory(m_detailModel);
    setIsFavorite(getOrPutController<FavoriteListController>()->isFavorite(m_detailModel));

    requestAllSourceData();

    if (!m_playList.isEmpty()) {
        const QString firstTitle = m_playList.first().title;
        // Any of these words in the first title switches auto-next off for the rest of this
        // controller's life.
        for (const QString &word : matchJuJiList())
            if (firstTitle.contains(word)) m_isAutoNext = false;
        m_videoCount = int(m_playList.size());
        // Restores the saved episode by title; a stored title missing from the list selects
        // episode 0.
        saveOrReadPlayIndex(false);
        setCurrentTitle(m_playList.at(m_playIndex).title);
        // Flips the list's direction when the restored index lies past the middle: with 10
        // episodes, index 6 gives 4 < 6 and flips, while index 5 gives 5 < 5 and does not.
        if (m_playList.size() - m_playIndex < m_playIndex) setIsReverse(!m_isReverse);
    } else {
        // A plain wait: whatever has been matched by then decides.
        co_await delay(std::chrono::milliseconds(g_fallbackDelayMs));
        if (!self) co_return;
        // The host gave no episodes: the first matched line that arrived within the wait is
        // switched to, if any.
        if (!m_sourceList.isEmpty()) co_await changeDetailModel(0);
        if (!self) co_return;
    }

    change(true, false, std::nullopt);
    // Sections are kept per video name; they are written back only on a difference, because
    // setTimeSections also stores them.
    const QList<QList<int>> sections = readTimeSections(vodName());
    if (sections != m_timeSections) setTimeSections(sections);
    checkForceUpdate();
    m_loadFinished = true;
    Q_EMIT loadFinished();
}

void VideoDetailController::checkForceUpdate() {
    if (!m_detailModel || m_detailModel->vod_time.isEmpty()) return;
    const std::optional<QDateTime> &cutOff = Deployment::current().forceUpdateAfter;
    const QDateTime when = parseLocalTime(m_detailModel->vod_time);
    // Refused only when a cut-off is deployed and the update time parses and lies after it; any
    // other case clears the refusal.
    setIsForceUpdate(cutOff && when.isValid() && when > *cutOff);
    if (m_isForceUpdate) Toast::showTopToast(kRefused);
}

std::optional<int> VideoDetailController::matchingPlayIndex(const QString &title, const QList<SingleVideoModel> &list) {
    // Returns the first exact title match, so duplicate titles resolve to the earliest episode.
    for (int i = 0; i < list.size(); ++i)
        if (list[i].title == title) return i;
    return std::nullopt;
}

void VideoDetailController::saveOrReadPlayIndex(bool save) {
    const QString key = vodName();
    // Without a video name there is no key to save under or read from.
    if (key.isEmpty()) return;
    FBox &box = FStrorage::videoIndexBox();
    if (save) {
        if (m_playIndex < 0 || m_playIndex >= m_playList.size()) return;
        box.put(key, json::str(m_playList.at(m_playIndex).title));
        while (box.length() > 100) box.deleteAt(0);
        return;
    }
    const std::optional<Json> stored = box.get(key);
    if (!stored || !stored->is_string()) return;
    setPlayIndex(matchingPlayIndex(json::toQString(stored->get<std::string>()), m_playList).value_or(0));
}

// ---- playing ----

QCoro::Task<bool> VideoDetailController::playVideo(std::optional<int> playIndex) {
    QPointer<VideoDetailController> self(this);
    if (m_playList.isEmpty()) {
        Toast::showTopToast(kNoEpisodes);
        co_return false;
    }
    // The page enters its playing state even when the refusal check below stops playback.
    setIsPlay(true);
    if (m_isForceUpdate) {
        // Run again so the refusal toast shows on every attempt.
        checkForceUpdate();
        co_return false;
    }
    if (playIndex) {
        // An index outside the list returns false without changing the current episode.
        if (*playIndex < 0 || *playIndex >= m_playList.size()) co_return false;
        setPlayIndex(*playIndex);
        setCurrentTitle(m_playList.at(*playIndex).title);
    }
    // With no index given, the current episode is played, clamped into the list.
    const SingleVideoModel episode = m_playList.at(qBound(0, m_playIndex, int(m_playList.size()) - 1));
    m_currentVideo = episode;

    const QString title = displayTitle();
    QString url = episode.url;
    // Copied before any await, so a line change during the script call does not alter which source
    // this play uses.
    const VideoHostSource source = m_playSource;
    if (source.isScript()) {
        Json result;
        try {
            result = co_await WebApiController::forInstance(source.instanceName())->getVideoPlayUrl(url);
        } catch (const std::exception &) {
            // The script failed outright: nothing to play from this line.
            if (self) Toast::showTopToast(kNoEpisodes);
            co_return false;
        }
        if (!self) co_return false;
        const QString error = result.contains("error") ? json::optString(result, "error").value_or(QString()) : QString();
        // An "error" field holding the text "null" counts as no error.
        if (!error.isEmpty() && error != QLatin1String("null")) {
            Toast::showTopToast(error);
            co_return false;
        }
        // A missing "data" field leaves an empty address for the player.
        url = json::optString(result, "data").value_or(QString());
    }
    co_await m_playerAdapter->play(!source.isScript(), false, std::nullopt, url, title, vodName());
    if (!self) co_return false;
    // The episode is saved only after the player call returns and the page still exists.
    saveOrReadPlayIndex(true);
    co_return true;
}

void VideoDetailController::play() { spawn(playVideo()); }
void VideoDetailController::playEpisode(int index) { spawn(playVideo(index)); }

void VideoDetailController::favoriteClick() {
    if (!m_detailModel) return;
    getOrPutController<FavoriteListController>()->addOrRemove(*m_detailModel);
    // Flips the local flag instead of reading the favourites list again.
    setIsFavorite(!m_isFavorite);
}

// ---- matching ----

QString VideoDetailController::searchWordFor(const QString &name) {
    // Removes at most one containing mark, then at most one ending: "某剧国语版中字" loses "国语版" and then
    // "中字", giving "某剧". QString::remove drops every occurrence of the mark, not just the matched
    // one.
    QString word = name;
    for (const QString &mark : matchSearchContainsList())
        if (word.contains(mark)) {
            word.remove(mark);
            break;
        }
    for (const QString &mark : matchSearchEndList())
        if (word.endsWith(mark)) {
            word.remove(mark);
            break;
        }
    return word;
}

void VideoDetailController::requestAllSourceData() {
    m_searchWord = searchWordFor(vodName());
    // Bumping the generation disowns the answers of any earlier search still in flight.
    const int generation = ++m_matchGeneration;
    const QList<VideoHostSource> sources = HomeController::displaySourcesList();
    m_pendingSearches = int(sources.size());
    // With no sources, no answer will ever count down to zero, so matchFinished is emitted at
    // once.
    if (sources.isEmpty()) Q_EMIT matchFinished();
    for (const VideoHostSource &s : sources) spawn(searchOneSource(s, m_searchWord, generation));
}

QCoro::Task<void> VideoDetailController::searchOneSource(VideoHostSource source, QString searchWord, int generation) {
    using namespace std::chrono_literals;
    QPointer<VideoDetailController> self(this);
    HttpOptions options;
    // Each source gets 10 seconds to send and 10 to receive, so a slow source cannot hold up
    // matchFinished for long.
    options.sendTimeout = 10s;
    options.receiveTimeout = 10s;
    std::optional<BigDataModel> answer;
    try {
        answer = co_await API::getSearchData(searchWord, 1, source, options);
    } catch (...) {
        // A failing source contributes nothing.
    }
    // Answers from an older search, or arriving after onClose bumped the generation, neither add
    // lines nor count down.
    if (!self || generation != self->m_matchGeneration) co_return;
    if (answer && !answer->list.isEmpty()) self->handleSearchAnswer(answer->list, source);
    // The last current answer, with or without hits, reports the end of matching.
    if (--self->m_pendingSearches == 0) Q_EMIT self->matchFinished();
}

void VideoDetailController::handleSearchAnswer(const QList<VideoDetailModel> &hits, const VideoHostSource &source) {
    const QString name = vodName();
    const QString &marker = matchResultContainsList().first();
    for (const VideoDetailModel &hit : hits) {
        // An exact name skips the containment and commentary filters below and counts as the name
        // agreement.
        if (hit.vod_name == name) {
            matchVideoModel(hit, true, source);
            continue;
        }
        // Otherwise, one name must contain the other.
        if (!hit.vod_name.contains(name) && !name.contains(hit.vod_name)) continue;
        // Commentary versions (the list's first word) are kept only when the search word itself
        // contains that word.
        if (hit.vod_name.contains(marker) && !m_searchWord.contains(marker)) continue;
        matchVideoModel(hit, false, source);
    }
}

void VideoDetailController::matchVideoModel(const VideoDetailModel &candidate, bool sameName, const VideoHostSource &source) {
    // Without a loaded detail, the own directors and year are empty, so only candidates with empty
    // fields agree on them.
    const QString ownDirectors = m_detailModel ? m_detailModel->vod_director : QString();
    const QString ownYear = m_detailModel ? m_detailModel->vod_year : QString();
    const bool directorsAgree = sortedDirectors(ownDirectors) == sortedDirectors(candidate.vod_director);
    const bool yearsAgree = candidate.vod_year == ownYear;
    const QList<SingleVideoModel> episodes = getPlaySource(source, candidate.vod_play_url, candidate.vod_name);
    // Counts agree within two: with 20 own episodes, 18 to 22 agree.
    const bool countsAgree = std::abs(int(episodes.size()) - m_videoCount) < 3;
    // Two of four are enough: an exact name and a matching year pass even with different directors
    // and episode counts. A candidate without episodes is always dropped.
    const int score = int(sameName) + int(yearsAgree) + int(directorsAgree) + int(countsAgree);
    if (score < 2 || episodes.isEmpty()) return;
    // The shown update text is "更新至：" followed by the last episode's title.
    m_sourceList.append({source, episodes, QStringLiteral("更新至：") + episodes.last().title, candidate.vod_name});
}

QCoro::Task<void> VideoDetailController::changeDetailModel(int index) {
    if (index < 0 || index >= m_sourceList.lines().size()) co_return;
    QPointer<VideoDetailController> self(this);
    const MatchedLine line = m_sourceList.lines().at(index);
    int playIndex = m_playIndex;
    // Keeps the same episode by title on the new line, else the current index, capped at the new
    // line's last episode; matchVideoModel ensures a line is never empty.
    if (const std::optional<int> same = matchingPlayIndex(m_currentTitle, line.episodes)) playIndex = *same;
    if (playIndex >= line.episodes.size()) playIndex = int(line.episodes.size()) - 1;
    // Index, list and source are all set before the player stops, so the playVideo below plays
    // from the new line.
    setPlayIndex(playIndex);
    setPlayList(line.episodes);
    setPlaySource(line.source);
    co_await m_playerAdapter->stop();
    if (!self) co_return;
    co_await playVideo();
}

void VideoDetailController::changeLine(int index) { spawn(changeDetailModel(index)); }

// ---- skip sections ----

void VideoDetailController::setTimeSections(const QList<QList<int>> &sections) {
    // The one place sections are stored; the editor is reloaded only when it differs, so an edit
    // that came from the editor does not loop back into it.
    m_timeSections = sections;
    storeTimeSections(vodName(), sections);
    if (m_sectionEditor.sections() != sections) m_sectionEditor.setSections(sections);
    Q_EMIT timeSectionsChanged();
}

QVariantList VideoDetailController::timeSectionsVariant() const {
    QVariantList out;
    // Each section becomes a nested list of numbers for QML.
    for (const QList<int> &s : m_timeSections) out.append(QVariant::fromValue(QVariantList(s.begin(), s.end())));
    return out;
}

// ---- observable state ----

QVariantMap VideoDetailController::detail() const {
    if (!m_detailModel) return {};
    // The detail reaches QML as a map, through the record's JSON form.
    return json::toVariant(m_detailModel->toJson()).toMap();
}

QVariantList VideoDetailController::playListVariant() const {
    QVariantList out;
    out.reserve(m_playList.size());
    for (const SingleVideoModel &e : m_playList) out.append(QVariant::fromValue(e));
    return out;
}

void VideoDetailController::setPlayList(const QList<SingleVideoModel> &list) {
    m_playList = list;
    // The play list's last address is what marks the matching line as in use.
    m_sourceList.setPlayingLastUrl(list.isEmpty() ? std::nullopt : std::optional<QString>(list.last().url));
    Q_EMIT playListChanged();
}

void VideoDetailController::setPlayIndex(int index) {
    // Each setter from here on emits its signal only on a real change.
    if (m_playIndex == index) return;
    m_playIndex = index;
    Q_EMIT playIndexChanged();
}

void VideoDetailController::setCurrentTitle(const QString &title) {
    if (m_currentTitle == title) return;
    m_currentTitle = title;
    Q_EMIT currentTitleChanged();
}

void VideoDetailController::setIsReverse(bool reverse) {
    if (m_isReverse == reverse) return;
    m_isReverse = reverse;
    Q_EMIT isReverseChanged();
}

void VideoDetailController::setPlaySource(const VideoHostSource &source) {
    if (m_playSource == source) return;
    m_playSource = source;
    Q_EMIT playSourceChanged();
}

void VideoDetailController::setIsFavorite(bool favorite) {
    if (m_isFavorite == favorite) return;
    m_isFavorite = favorite;
    Q_EMIT isFavoriteChanged();
}

void VideoDetailController::setIsPlay(bool play) {
    if (m_isPlay == play) return;
    m_isPlay = play;
    Q_EMIT isPlayChanged();
}

void VideoDetailController::setIsForceUpdate(bool refused) {
    if (m_isForceUpdate == refused) return;
    m_isForceUpdate = refused;
    Q_EMIT isForceUpdateChanged();
}
