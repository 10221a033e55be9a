/*
 * Manages the user's live TV sources and loads the channel groups of the current one. The sources
 * are kept in m_sources and every edit ends in saveSource, which rewrites the whole "live" box as
 * JSON. The current source lives in the LiveState singleton. onInit restores it from settings,
 * subscribes so each later change is written back to settings and starts a new load, and then
 * loads once. getData fetches or reads M3U text, parses and groups it (on a worker when large),
 * and publishes the groups while discarding results of superseded loads.
 */
#include "features/live/live_controller.h"

#include "core/net/http.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/toast.h"
#include "core/store/f_strorage.h"
#include "features/live/live_boxes.h"
#include "features/setting/setting_controller.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QStringDecoder>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

// The list is read from the body bytes; no text or JSON decoding by the client.
static HttpOptions bodyOnly() {
    HttpOptions options;
    options.responseType = HttpResponseType::bytes;
    return options;
}

// value(0) gives a default-constructed LiveSource when the default list is empty.
LiveState::LiveState() { currentSource = LiveSource::defaultLiveSourceList().value(0); }

LiveState *LiveState::instance() {
    static LiveState *state = new LiveState();
    return state;
}

LiveController::LiveController() {
    connect(LiveState::instance(), &LiveState::currentSourceChanged, this, &LiveController::currentSourceChanged);
}

void LiveController::onInit() {
    // Restored before subscribing, so restoring neither writes back to settings nor starts a
    // second load; the load at the end covers it.
    setCurrentSource(getOrPutController<SettingController>()->setModel().currentLiveSource);
    m_sourceSubscription = connect(LiveState::instance(), &LiveState::currentSourceChanged, this, [this] {
        SettingUpdate update;
        update.currentLiveSource = currentSource();
        SettingController::updateSetting(update);
        // Each source change starts a new load, and the load serial makes any earlier load drop
        // its result.
        spawn(getData());
    });
    getSource();
    spawn(getData());
}

void LiveController::onClose() { disconnect(m_sourceSubscription); }

LiveSource LiveController::currentSource() { return LiveState::instance()->currentSource; }

void LiveController::setCurrentSource(const LiveSource &source) {
    LiveState *s = LiveState::instance();
    if (s->currentSource == source) return;
    s->currentSource = source;
    Q_EMIT s->currentSourceChanged();
}

void LiveController::getSource() {
    FBox &box = FStrorage::liveSourceBox();
    QList<LiveSource> list;
    int damaged = 0;
    // The index is not advanced after a quarantine, because the loop expects the entry at i to
    // leave the box and the next one to slide into i.
    for (int i = 0; i < box.length();) {
        try {
            list.append(LiveSource::fromJson(box.getAt(i)));
            ++i;
        } catch (const MivoError &e) {
            // An entry this version cannot read is kept in the backup table, not lost.
            box.quarantineAt(i, e.message());
            ++damaged;
        }
    }
    if (damaged > 0) Toast::showTopToast(QStringLiteral("有 %1 个已保存的直播源无法读取，已移入备份").arg(damaged));
    if (list.isEmpty()) {
        // A first start (or nothing left that reads): the default list, written at once.
        m_sources = LiveSource::defaultLiveSourceList();
        // saveSource already emits liveSourceListChanged, so returning here avoids a second emit.
        saveSource();
        return;
    }
    m_sources = list;
    Q_EMIT liveSourceListChanged();
}

void LiveController::saveSource() {
    QList<Json> values;
    values.reserve(m_sources.size());
    for (const LiveSource &s : m_sources) values.append(s.toJson());
    FStrorage::liveSourceBox().replaceAll(values);
    Q_EMIT liveSourceListChanged();
}

// Arguments are (from, to), and a negative `to` is rejected. The target counts after the removal:
// with 3 sources, moveItem(0, 5) takes index 0 and inserts at qMin(5, 2) = 2, the end.
void LiveController::moveItem(int from, int to) {
    if (from < 0 || from >= m_sources.size() || to < 0) return;
    LiveSource s = m_sources.takeAt(from);
    m_sources.insert(qMin(to, int(m_sources.size())), s);
    saveSource();
}

void LiveController::deleteItem(int index) {
    if (index < 0 || index >= m_sources.size()) return;
    m_sources.removeAt(index);
    saveSource();
}

void LiveController::addSource(const QString &name, const QString &url, bool first) {
    // A remote source has an empty content; getData uses the url whenever it is non-empty.
    const LiveSource s{name, url, QString()};
    if (first) m_sources.prepend(s);
    else m_sources.append(s);
    saveSource();
}

void LiveController::addLocalSource(const QString &name, const QString &content) {
    // An empty url makes getData parse the stored content.
    m_sources.append(LiveSource{name, QString(), content});
    saveSource();
}

bool LiveController::addLocalFile(const QString &pathOrUrl) {
    const QUrl url(pathOrUrl);
    // Accepts a file URL or a plain path. A plain path is not a local-file URL, so it is used as
    // given.
    const QString path = url.isLocalFile() ? url.toLocalFile() : pathOrUrl;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) return false;
    QStringDecoder decode(QStringDecoder::Utf8);
    const QString text = decode(bytes);
    // Bytes that are not valid UTF-8 reject the whole file rather than being replaced.
    if (decode.hasError()) return false;
    // The file name becomes the source's name.
    addLocalSource(QFileInfo(path).fileName(), text);
    return true;
}

namespace {
// A list this large is parsed and grouped on a worker, so the screen keeps drawing meanwhile.
constexpr qsizetype backgroundParseBytes = 256 * 1024;

struct ParsedLive {
    QList<LiveGroup> groups;
    // Records whether the parser found no entries at all, separately from the grouping.
    bool empty = true;
};

template <class Text> ParsedLive parseAndGroup(const Text &text) {
    QList<M3U8Entry> list = parseLiveM3U8(text);
    const bool empty = list.isEmpty();
    return {LiveController::groupEntries(std::move(list)), empty};
}
// Parameters are taken by value so each keeps its input alive for the whole parse, on the calling
// thread or on a worker.
ParsedLive parseBytes(QByteArray body) { return parseAndGroup(QByteArrayView(body)); }
ParsedLive parseText(QString text) { return parseAndGroup(text); }
} // namespace

QCoro::Task<void> LiveController::getData() {
    // Only the newest load may show its channels: a slow answer for a source chosen before must
    // not replace the list of the source chosen after it.
    const quint64 serial = ++m_loadSerial;
    setLoadState(LoadStateEnum::loading);
    // Old groups are cleared before loading; the setters skip the signal when the list was already
    // empty.
    setShowGroupList({});
    setHideGroupList({});
    const LiveSource source = currentSource();
    // The QPointer tells, after each co_await, whether the controller still exists.
    QPointer<LiveController> self(this);
    ParsedLive parsed;
    if (!source.url.isEmpty()) {
        const HttpResult result = co_await Http::share().get(source.url, false, bodyOnly());
        // Dropped when the controller is gone or a newer load has started during the request.
        if (!self || serial != m_loadSerial) co_return;
        if (!result.response || result.response->body.isEmpty()) {
            // An empty body is a failure too: the error page, not the empty page.
            const QString message = result.error ? result.error->message : QStringLiteral("empty body");
            change(false, false, message);
            Toast::showTopToast(QStringLiteral("资源获取失败"));
            co_return;
        }
        const QByteArray body = result.response->body;
        // Example: a 100 KiB body parses inline, while one of 262144 bytes or more goes to a
        // worker.
        if (body.size() < backgroundParseBytes) {
            parsed = parseBytes(body);
        } else {
            // Held in a local: GCC 12 mishandles a temporary inside a co_await expression.
            QFuture<ParsedLive> work = QtConcurrent::run(&parseBytes, body);
            parsed = co_await work;
        }
    } else if (source.content.size() < backgroundParseBytes) {
        parsed = parseText(source.content);
    } else {
        QFuture<ParsedLive> work = QtConcurrent::run(&parseText, source.content);
        parsed = co_await work;
    }
    // Checked again because the worker parse is also a suspension point.
    if (!self || serial != m_loadSerial) co_return;
    showParsed(std::move(parsed.groups), parsed.empty);
}

void LiveController::showParsed(QList<LiveGroup> groups, bool empty) {
    if (empty) Toast::showTopToast(QStringLiteral("网络请求成功，数据解析为空。请检查数据是否为 m3u 格式。"));
    showGroups(std::move(groups), empty);
}

void LiveController::showGroups(QList<LiveGroup> groups, bool empty) {
    // The groups first, so whoever reacts to the new load state finds them in place.
    setShowGroupList(std::move(groups));
    change(true, empty, std::nullopt);
}

// Groups keep the order in which their titles first appear, and indexOf maps a title to its
// position in groups. Entries without a group title go to "其他". An entry without a name gets "未知"
// plus its index in the whole list, so the fourth entry becomes "未知3".
QList<LiveGroup> LiveController::groupEntries(QList<M3U8Entry> list) {
    static const QString other = QStringLiteral("其他");
    QList<LiveGroup> groups;
    QHash<QString, qsizetype> indexOf;
    for (qsizetype i = 0; i < list.size(); ++i) {
        M3U8Entry &entry = list[i];
        const QString &group = entry.groupTitle ? *entry.groupTitle : other;
        if (!entry.tvgName) entry.tvgName = QStringLiteral("未知") + QString::number(i);
        auto it = indexOf.constFind(group);
        if (it == indexOf.cend()) {
            it = indexOf.insert(group, groups.size());
            groups.append(LiveGroup{group, {}});
        }
        // The entry is moved out of the by-value list, which is not used afterwards.
        groups[*it].entries.append(std::move(entry));
    }
    return groups;
}

void LiveController::configData(QList<M3U8Entry> list) {
    const bool empty = list.isEmpty();
    // The same publishing path as a finished load, without the empty-result toast.
    showGroups(groupEntries(std::move(list)), empty);
}

static bool hasGroup(const QList<LiveGroup> &list, const QString &name) {
    return std::any_of(list.begin(), list.end(), [&](const LiveGroup &g) { return g.name == name; });
}

// The group leaves the shown list even when a group of the same name is already hidden; in that
// case no second hidden copy is added. showGroup mirrors this.
void LiveController::hideGroup(int index) {
    if (index < 0 || index >= m_showGroups.size()) return;
    QList<LiveGroup> shown = m_showGroups;
    const LiveGroup group = shown.takeAt(index);
    setShowGroupList(shown);
    if (!hasGroup(m_hideGroups, group.name)) setHideGroupList(m_hideGroups + QList<LiveGroup>{group});
}

void LiveController::showGroup(int index) {
    if (index < 0 || index >= m_hideGroups.size()) return;
    QList<LiveGroup> hidden = m_hideGroups;
    const LiveGroup group = hidden.takeAt(index);
    setHideGroupList(hidden);
    if (!hasGroup(m_showGroups, group.name)) setShowGroupList(m_showGroups + QList<LiveGroup>{group});
}

void LiveController::setShowGroupList(QList<LiveGroup> groups) {
    // The signal is skipped only when both the old and the new list are empty. A non-empty list
    // always emits, even when it equals the old one.
    if (groups.isEmpty() && m_showGroups.isEmpty()) return;
    m_showGroups = std::move(groups);
    Q_EMIT showGroupListChanged();
}

void LiveController::setHideGroupList(QList<LiveGroup> groups) {
    if (groups.isEmpty() && m_hideGroups.isEmpty()) return;
    m_hideGroups = std::move(groups);
    Q_EMIT hideGroupListChanged();
}

// Each item is wrapped with QVariant::fromValue so the lists can be exposed as QVariantList
// properties.
template <class T> static QVariantList variantList(const QList<T> &list) {
    QVariantList out;
    out.reserve(list.size());
    for (const T &v : list) out.append(QVariant::fromValue(v));
    return out;
}

QVariantList LiveController::liveSourceListValue() const { return variantList(m_sources); }
QVariantList LiveController::showGroupListValue() const { return variantList(m_showGroups); }
QVariantList LiveController::hideGroupListValue() const { return variantList(m_hideGroups); }
