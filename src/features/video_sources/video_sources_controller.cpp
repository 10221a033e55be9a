/*
 * Drives the source screen: it imports a source list from a file or a link, checks each entry with
 * a request, and adds the chosen entries to the home controller's sources. It also reorders, shows
 * or hides, deletes and exports the user's sources. An import runs praserList, which replaces the
 * rows, then compareData, which drops repeats, then checkSource, which sends the checks.
 * m_generation ties each running check to the import that started it; a new import or closing the
 * screen bumps it, so late answers are dropped. Script texts fetched during checks wait in
 * m_scriptTexts until the entry is added.
 */
#include "features/video_sources/video_sources_controller.h"

#include "catalogue/failure_toast.h"
#include "core/net/http.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/errors.h"
#include "core/runtime/toast.h"
#include "core/store/f_strorage.h"
#include "features/home/home_controller.h"
#include "script/code_box.h"
#include "script/web_api_controller.h"

#include <QFile>
#include <QPointer>
#include <QSaveFile>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace {

// The form two addresses are compared in: lower case, ending in "/".
QString normalisedApi(const QString &api) {
    QString s = api.toLower();
    if (!s.endsWith(u'/')) s += u'/';
    return s;
}

// A plain source passes with any answer that carries something: decoded JSON, or a body text that
// is not empty.
bool hasData(const Json &data) {
    // Only null and an empty string fail, so an empty JSON array or object still passes.
    if (data.is_null()) return false;
    if (data.is_string()) return !data.get_ref<const std::string &>().empty();
    return true;
}

QString localPath(const QString &pathOrUrl) {
    // A file URL, as a file dialog returns it, becomes a local path; any other text is used as it
    // stands.
    const QUrl url(pathOrUrl);
    return url.isLocalFile() ? url.toLocalFile() : pathOrUrl;
}

const QString kParseFailed = QStringLiteral("解析失败～");

} // namespace

void VideoSourcesController::onInit() {
    // Both signals are needed: dataChanged covers state changes on single rows, modelReset covers
    // a whole new list, so m_addCount follows both.
    auto recount = [this] { recountAdd(); };
    m_importSubscription = {
        connect(&m_importList, &QAbstractItemModel::dataChanged, this, recount),
        connect(&m_importList, &QAbstractItemModel::modelReset, this, recount),
    };
}

void VideoSourcesController::onClose() {
    for (const auto &c : std::as_const(m_importSubscription)) disconnect(c);
    m_importSubscription.clear();
    // Checks compare this counter after their request returns and return without changes when it
    // differs.
    ++m_generation; // checks still running find nothing to update
}

HomeController *VideoSourcesController::home() const { return getOrPutController<HomeController>(); }

void VideoSourcesController::recountAdd() {
    const int n = m_importList.countOf(VideoSourceState::add);
    if (n == m_addCount) return;
    m_addCount = n;
    Q_EMIT addCountChanged();
}

void VideoSourcesController::setCounts(int success, int error) {
    // The completion state is taken before both counters change and compared after, so
    // checkCompleteChanged is sent once, and only when it flips.
    const bool wasComplete = checkComplete();
    if (success != m_successCount) {
        m_successCount = success;
        Q_EMIT successCountChanged();
    }
    if (error != m_errorCount) {
        m_errorCount = error;
        Q_EMIT errorCountChanged();
    }
    if (checkComplete() != wasComplete) Q_EMIT checkCompleteChanged();
}

// ---- import ----

void VideoSourcesController::praserList(const Json &value) {
    // Read everything first: a list that does not read changes nothing.
    QList<VideoHostSource> sources;
    try {
        sources = VideoHostSource::listFromJson(value);
    } catch (const MivoError &e) {
        throw JsonKindError(QStringLiteral("不是源对象的 JSON 数组（%1）").arg(e.message()));
    }
    QList<ImportEntry> entries;
    entries.reserve(sources.size());
    // Every imported entry starts untested, whatever the list held before.
    for (const auto &s : sources) entries.append({s, VideoSourceState::none});
    // Bumped before the rows are replaced, because a check of the old list would otherwise write
    // its result into a row number that now holds another source.
    ++m_generation;
    const bool wasComplete = checkComplete();
    m_importList.replace(entries);
    if (checkComplete() != wasComplete) Q_EMIT checkCompleteChanged();
    // Repeats are dropped before checking, so no request goes out for them; the panel is requested
    // only after the checks have started.
    compareData();
    checkSource();
    Q_EMIT importPanelRequested();
}

void VideoSourcesController::compareData() {
    QSet<QString> known;
    // Only the displayed sources count as already known.
    for (const auto &s : HomeController::displaySourcesList()) known.insert(normalisedApi(s.api));
    QSet<QString> seen;
    QList<ImportEntry> kept;
    int repeats = 0;
    for (const ImportEntry &e : m_importList.entries()) {
        const QString api = normalisedApi(e.source.api);
        // The first entry with an address is kept; later entries with the same address, and
        // entries whose address the user already has, count as repeats. For [a, A/, b] with b
        // already known, only a stays and repeats is 2.
        if (seen.contains(api) || known.contains(api)) {
            ++repeats;
            continue;
        }
        seen.insert(api);
        kept.append(e);
    }
    const bool wasComplete = checkComplete();
    // The rows are reset only when something was dropped, so an import without repeats keeps its
    // rows untouched.
    if (kept.size() != m_importList.count()) m_importList.replace(kept);
    if (repeats != m_repeatCount) {
        m_repeatCount = repeats;
        Q_EMIT repeatCountChanged();
    }
    if (checkComplete() != wasComplete) Q_EMIT checkCompleteChanged();
}

void VideoSourcesController::checkSource() {
    // The loop works on a copy; setState changes states but never removes rows, so the row numbers
    // in toCheck stay valid.
    const QList<ImportEntry> entries = m_importList.entries();
    int passed = 0;
    QList<int> toCheck;
    for (int row = 0; row < entries.size(); ++row) {
        switch (entries[row].state) {
        case VideoSourceState::none:
        // Failed entries are checked again on each checkSource, together with untested ones.
        case VideoSourceState::error: toCheck.append(row); break;
        case VideoSourceState::add:
        case VideoSourceState::success: ++passed; break;
        case VideoSourceState::checking: break; // its request is still running
        }
    }
    // The counters start again: entries that passed count at once, the others as they end.
    setCounts(passed, 0);
    // Rows are marked as checking before any request goes out, so a second checkSource skips them
    // instead of sending a second request.
    for (int row : std::as_const(toCheck)) m_importList.setState(row, VideoSourceState::checking);
    QList<VideoHostSource> sources;
    for (int row : std::as_const(toCheck)) sources.append(entries[row].source);
    if (!toCheck.isEmpty()) spawn(sendChecks(toCheck, sources, m_generation));
    // With nothing to check, completion is reported here, since no check will report it.
    if (toCheck.isEmpty() && checkComplete()) Q_EMIT checkCompleted();
}

QCoro::Task<void> VideoSourcesController::sendChecks(QList<int> rows, QList<VideoHostSource> sources, int generation) {
    // Setting up a request costs a little; hundreds of them in one go would hold the interface for
    // several frames. They go out a slice per event-loop turn instead, which still has every one of
    // them under way within a few milliseconds.
    constexpr int perTurn = 40;
    QPointer<VideoSourcesController> self(this);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // With 100 rows, rows 0 to 39 go out in the first turn, 40 to 79 in the next, and 80 to 99
        // in the last.
        if (i > 0 && i % perTurn == 0) {
            co_await delay(std::chrono::milliseconds(0));
            // Checked after every pause, because the controller may have been deleted or a new
            // import started meanwhile.
            if (!self || self->m_generation != generation) co_return; // closed, or a newer import
        }
        // Each request runs on its own; an address that fails at once (not http) ends within spawn.
        spawn(self->checkEntry(rows[i], sources[i], generation));
    }
}

QCoro::Task<void> VideoSourcesController::checkEntry(int row, VideoHostSource source, int generation) {
    QPointer<VideoSourcesController> self(this);
    HttpOptions options;
    options.method = QStringLiteral("GET");
    // The same limit bounds both sending and receiving, so no check waits longer than checkTimeout
    // on either side.
    options.sendTimeout = checkTimeout;
    options.receiveTimeout = checkTimeout;
    bool passed = false;
    QString script;
    // A script source must name an object the client can call; any other name is refused here,
    // without a request.
    if (source.isScript() && !WebApiController::isScriptName(source.instanceName())) {
        // A refused name counts as a failed check like any failed request.
        passed = false;
    } else try {
        const HttpResult r = co_await Http::share().request(source.api, false, options);
        if (r.ok()) {
            const Json &data = r.response->data;
            if (!source.isScript()) {
                passed = hasData(data);
            } else if (data.is_string() && !data.get_ref<const std::string &>().empty()) {
                script = json::toQString(data.get_ref<const std::string &>());
                passed = true;
            }
        }
    } catch (const std::exception &) {
        passed = false; // any error while requesting fails this entry only
    }
    // The request may have outlived the controller or its import, so nothing is written then.
    if (!self || self->m_generation != generation) co_return; // closed, or a newer import
    // The text is kept under the source's instance and is only written to the code box if the
    // entry is added.
    if (passed && source.isScript()) self->m_scriptTexts.insert(*source.instance, script);
    self->m_importList.setState(row, passed ? VideoSourceState::success : VideoSourceState::error);
    if (passed)
        self->setCounts(self->m_successCount + 1, self->m_errorCount);
    else
        self->setCounts(self->m_successCount, self->m_errorCount + 1);
    // Every finished check tests completion, so the last one to end sends checkCompleted.
    if (self->checkComplete()) Q_EMIT self->checkCompleted();
}

void VideoSourcesController::addSouresChangeAllState() {
    // m_successCount includes chosen rows, so equality means every passed row is chosen. With 5
    // passed and 3 chosen, all 5 become chosen; with all 5 chosen, all 5 go back to success.
    const bool allChosen = m_addCount == m_successCount;
    m_importList.changeStates([allChosen](const ImportEntry &e) {
        // Rows that are untested, checking or failed keep their state.
        if (e.state != VideoSourceState::add && e.state != VideoSourceState::success) return e.state;
        return allChosen ? VideoSourceState::success : VideoSourceState::add;
    });
}

void VideoSourcesController::tapImportSelectAll() {
    // Select-all has no effect while checks are still running.
    if (checkComplete()) addSouresChangeAllState();
}

void VideoSourcesController::addAndClose() {
    Toast::showHud(QStringLiteral("添加中..."));
    addSources();
    Toast::dismiss();
    Toast::showTopToast(QStringLiteral("添加成功"));
    // Closes the import panel by its tag after the toast.
    Toast::dismiss(importPanelTag);
}

void VideoSourcesController::tapImportEntry(int row) {
    if (row < 0 || row >= m_importList.count()) return;
    const VideoSourceState state = m_importList.at(row).state;
    // Only passed rows toggle between chosen and not chosen; taps on other rows do nothing.
    if (state == VideoSourceState::success)
        m_importList.setState(row, VideoSourceState::add);
    else if (state == VideoSourceState::add)
        m_importList.setState(row, VideoSourceState::success);
}

void VideoSourcesController::addSources() {
    QList<VideoHostSource> chosen;
    for (const ImportEntry &e : m_importList.entries())
        if (e.state == VideoSourceState::add) chosen.append(e.source);
    FBox &code = FStrorage::codeBox();
    for (const VideoHostSource &s : std::as_const(chosen)) {
        if (!s.isScript()) continue;
        const QString text = m_scriptTexts.value(*s.instance);
        // A script source without fetched text has nothing written to the code box, though it is
        // still added below.
        if (text.isEmpty()) continue;
        code.put(*s.instance, json::str(text));
        // A script already loaded in this run is loaded again, so the new text takes effect now
        // rather than at the next start.
        ControllerRegistry &registry = ControllerRegistry::instance();
        if (registry.isRegistered<WebApiController>(*s.instance)) registry.find<WebApiController>(*s.instance)->runCode();
    }
    // Every chosen source is added, scripts without stored text included.
    home()->addListSource(chosen);
}

bool VideoSourcesController::importFile(const QString &pathOrUrl) {
    QFile f(localPath(pathOrUrl));
    if (!f.open(QIODevice::ReadOnly)) {
        Toast::showTopToast(QStringLiteral("无法读取文件：%1").arg(f.errorString()));
        return false;
    }
    try {
        // The file's text goes to praserList as a JSON string value; it is not decoded here.
        praserList(json::str(QString::fromUtf8(f.readAll())));
    } catch (const MivoError &) {
        Toast::showTopToast(kParseFailed);
        return false;
    }
    return true;
}

QCoro::Task<bool> VideoSourcesController::addGroupSources(QString link) {
    QPointer<VideoSourcesController> self(this);
    Toast::showHud(QStringLiteral("解析中..."));
    const HttpResult r = withFailureToast(co_await Http::share().get(link, true));
    Toast::dismiss();
    // The screen may have closed during the request; the busy panel is dismissed before this
    // check.
    if (!self) co_return false;
    if (!r.ok() || !r.response->hasData()) {
        Toast::showTopToast(kParseFailed);
        co_return false;
    }
    try {
        self->praserList(r.response->data);
    } catch (const MivoError &) {
        // Not a list of sources: nothing changed.
        Toast::showTopToast(kParseFailed);
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> VideoSourcesController::askLink() {
    QPointer<VideoSourcesController> self(this);
    const std::optional<QString> link = co_await Toast::showInputDialog();
    // A cancelled dialog or a blank link does nothing.
    if (!self || !link || link->trimmed().isEmpty()) co_return;
    co_await self->addGroupSources(link->trimmed());
}

// ---- the user's sources ----

void VideoSourcesController::dropSource(int from, int dropPosition) {
    const int count = int(home()->sources().size());
    // dropPosition is a gap between rows, from 0 (before the first) to count (after the last).
    if (from < 0 || from >= count || dropPosition < 0 || dropPosition > count) return;
    // Dropped into the gap just before or after itself: it stays where it is.
    if (dropPosition == from || dropPosition == from + 1) return;
    // A downward move subtracts one for the row's own removal: row 1 dropped into gap 4 of 5 rows
    // lands at index 3, and dropped into gap 0 it lands at index 0.
    home()->moveSource(dropPosition > from ? dropPosition - 1 : dropPosition, from);
}

void VideoSourcesController::deleteSources() {
    HomeController *h = home();
    QList<VideoHostSource> sources = h->sources();
    // removeOne removes only the first equal source from the list.
    for (const VideoHostSource &s : std::as_const(m_selectedSources)) sources.removeOne(s);
    h->setSources(sources);
    h->saveSources();
    // A script goes with its source, unless a source that stays still runs it.
    FBox &code = FStrorage::codeBox();
    for (const VideoHostSource &s : std::as_const(m_selectedSources)) {
        const QString instance = s.instanceName();
        // Checked against the list after deletion, so a script shared with a remaining source
        // keeps its code.
        const bool stillUsed = std::any_of(sources.begin(), sources.end(),
                                           [&](const VideoHostSource &o) { return o.isScript() && o.instanceName() == instance; });
        if (!stillUsed && code.containsKey(instance)) code.deleteKey(instance);
    }
    // The selection is cleared, since its sources no longer exist.
    setSelectedSources({});
}

QByteArray VideoSourcesController::exportText(const QList<VideoHostSource> &sources) {
    Json list = Json::array();
    for (const auto &s : sources) list.push_back(s.toJson());
    // Compact JSON, non-ASCII as UTF-8 and "/" unescaped, so ordinary sources carry no backslash
    // at all. A value that needs an escape (a quote, a backslash, a line break) keeps it: without
    // it the file would no longer read back as the same sources.
    return json::dump(list);
}

bool VideoSourcesController::exportSources(const QString &pathOrUrl) {
    QSaveFile f(localPath(pathOrUrl));
    const QByteArray text = exportText(m_selectedSources);
    // QSaveFile replaces the target only on commit, so a failed or short write leaves any earlier
    // file untouched.
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit()) {
        Toast::showTopToast(QStringLiteral("导出失败：%1").arg(f.errorString()));
        return false;
    }
    Toast::showTopToast(QStringLiteral("已导出到 %1").arg(f.fileName()));
    return true;
}

void VideoSourcesController::setManagerState(VideoSourceManagerState state) {
    // Switching into delete or export mode from another mode starts with an empty selection;
    // returning to none keeps it.
    if (state != VideoSourceManagerState::none && state != m_managerState) setSelectedSources({});
    if (state == m_managerState) return;
    m_managerState = state;
    Q_EMIT managerStateChanged();
}

void VideoSourcesController::setMode(const QString &name) {
    // An unknown name matches no state and changes nothing.
    for (auto state : {VideoSourceManagerState::none, VideoSourceManagerState::delete_, VideoSourceManagerState::export_})
        if (videoSourceManagerStateName(state) == name) setManagerState(state);
}

void VideoSourcesController::setSelectedSources(const QList<VideoHostSource> &sources) {
    if (sources == m_selectedSources) return;
    m_selectedSources = sources;
    Q_EMIT selectedSourcesChanged();
}

bool VideoSourcesController::allSelected() const {
    // Only the counts are compared, against the displayed sources.
    return m_selectedSources.size() == HomeController::displaySourcesList().size();
}

void VideoSourcesController::toggleSelectAll() {
    setSelectedSources(allSelected() ? QList<VideoHostSource>() : HomeController::displaySourcesList());
}

bool VideoSourcesController::isSelected(int index) const {
    const auto &sources = home()->sources();
    // An index out of range reads as not selected.
    return index >= 0 && index < sources.size() && m_selectedSources.contains(sources[index]);
}

void VideoSourcesController::tapSource(int index) {
    HomeController *h = home();
    if (index < 0 || index >= h->sources().size()) return;
    if (m_managerState == VideoSourceManagerState::none) {
        QList<VideoHostSource> sources = h->sources();
        // In normal mode a tap shows or hides the source and saves the list at once; in a
        // selection mode it only toggles the selection.
        sources[index].isShow = !sources[index].isShow;
        h->setSources(sources);
        flipRefreshTick();
        h->saveSources();
        return;
    }
    QList<VideoHostSource> selected = m_selectedSources;
    const VideoHostSource &s = h->sources()[index];
    // Removed if it was selected, otherwise appended.
    if (!selected.removeOne(s)) selected.append(s);
    setSelectedSources(selected);
}

void VideoSourcesController::toggleDisplay() {
    home()->toggleDisplaySource();
    flipRefreshTick();
}

void VideoSourcesController::flipRefreshTick() {
    // The value itself means nothing; flipping it signals that the source rows need refreshing.
    m_refreshTick = !m_refreshTick;
    Q_EMIT refreshTickChanged();
}

QVariantList VideoSourcesController::selectedSourcesValue() const {
    QVariantList out;
    for (const auto &s : m_selectedSources) out.append(QVariant::fromValue(s));
    return out;
}
