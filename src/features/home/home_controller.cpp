/*
 * Keeps the user's video sources and the current source, and drives the home shell's tab, welcome
 * countdown and floating player. The current source and the displayed sources live in the
 * SourceState singleton, so every HomeController reads and writes the same values through its
 * static accessors, and the constructor forwards SourceState's signals. m_sources is the full
 * list. saveSources persists it to the "vds" box, refreshes the full model and recomputes the
 * displayed subset from each source's isShow flag. onInit must follow construction: it restores
 * the current source from settings, loads the sources, and subscribes so later current-source
 * changes are written back to settings. Settings changes rebuild the tabs and the current-row
 * marking in both models.
 */
#include "features/home/home_controller.h"

#include "catalogue/video_detail_model.h"
#include "core/runtime/after_run.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/toast.h"
#include "core/store/f_strorage.h"
#include "features/home/home_boxes.h"
#include "features/setting/setting_box.h"
#include "features/setting/setting_controller.h"

#include <QCoreApplication>
#include <QTimer>

// QList::first needs a non-empty list, so this relies on defaultHostList having at least one
// entry.
SourceState::SourceState() { currentSource = VideoHostSource::defaultHostList().first(); }

void SourceState::reset() {
    currentSource = VideoHostSource::defaultHostList().first();
    displaySourcesList.clear();
    // Both signals fire unconditionally, so listeners refresh even when the values were already
    // the defaults.
    Q_EMIT currentSourceChanged();
    Q_EMIT displaySourcesListChanged();
}

SourceState *SourceState::instance() {
    // Created once and never deleted, so the state outlives every controller.
    static SourceState *state = new SourceState();
    return state;
}

// Read each time a countdown starts, so a change affects only countdowns started afterwards.
static int g_welcomeTickInterval = 1000;

void HomeController::setWelcomeTickInterval(int milliseconds) { g_welcomeTickInterval = milliseconds; }

HomeController::HomeController() {
    m_settingController = getOrPutController<SettingController>();
    auto *state = SourceState::instance();
    connect(state, &SourceState::currentSourceChanged, this, &HomeController::currentSourceChanged);
    connect(state, &SourceState::displaySourcesListChanged, this, &HomeController::displaySourcesListChanged);
    // Slots run in connection order, so HomeController::displaySourcesListChanged is emitted
    // before this lambda refills the model.
    connect(state, &SourceState::displaySourcesListChanged, this, [this] { m_displaySourcesModel.setRows(displaySourcesList()); });
    connect(this, &HomeController::sourcesChanged, this, [this] { m_sourcesModel.setRows(m_sources); });
    // An earlier controller may already have filled the shared state, so the model is filled here
    // rather than waiting for a signal.
    m_displaySourcesModel.setRows(displaySourcesList());
    connect(m_settingController, &SettingController::setModelChanged, this, &HomeController::followSettings);
    followSettings();
}

void HomeController::followSettings() {
    const SetModel &set = m_settingController->setModel();
    m_tabs.setRows(HomeTabModel::tabsFor(set.isMainSource, set.isShowTV));
    // Rows are marked by the settings' current source, not SourceState's. The two agree once
    // onInit's subscription writes changes back to settings.
    m_displaySourcesModel.setCurrentApi(set.currentSource.api);
    m_sourcesModel.setCurrentApi(set.currentSource.api);
}

void HomeController::onInit() {
    // Restored before the subscription below exists, so restoring never writes the same value back
    // to settings.
    setCurrentSource(m_settingController->setModel().currentSource);
    readVideoSources();
    m_currentSourceSubscription = connect(SourceState::instance(), &SourceState::currentSourceChanged, this,
                                          [] { SettingController::updateSetting({.currentSource = currentSource()}); });
}

// Only the settings write-back is removed; the constructor's forwarding connections stay until the
// controller is destroyed.
void HomeController::onClose() { disconnect(m_currentSourceSubscription); }

VideoHostSource HomeController::currentSource() { return SourceState::instance()->currentSource; }

void HomeController::setCurrentSource(const VideoHostSource &source) {
    SourceState *s = SourceState::instance();
    if (s->currentSource == source) return;
    s->currentSource = source;
    Q_EMIT s->currentSourceChanged();
}

QList<VideoHostSource> HomeController::displaySourcesList() { return SourceState::instance()->displaySourcesList; }

void HomeController::setDisplaySourcesList(const QList<VideoHostSource> &list) {
    SourceState *s = SourceState::instance();
    if (s->displaySourcesList == list) return;
    s->displaySourcesList = list;
    Q_EMIT s->displaySourcesListChanged();
}

// Keeps the original order and drops sources whose isShow is false.
static QList<VideoHostSource> shown(const QList<VideoHostSource> &all) {
    QList<VideoHostSource> out;
    for (const auto &s : all)
        if (s.isShow) out.append(s);
    return out;
}

// The first match wins. With no match the result is an empty QString.
QString HomeController::getVideoHostName(const QString &api) {
    for (const auto &s : SourceState::instance()->displaySourcesList)
        if (s.api == api) return s.displayName();
    return QString();
}

void HomeController::readVideoSources() {
    FBox &box = FStrorage::videoHostBox();
    int damaged = 0;
    QList<VideoHostSource> list = box.readRecords<VideoHostSource>(&damaged);
    if (damaged > 0)
        Toast::showTopToast(QStringLiteral("有 %1 个已保存的源无法读取，已移入备份").arg(damaged));
    // An empty list can mean a first start or that every record was damaged. The defaults are
    // written at once so the next read finds them.
    if (list.isEmpty()) {
        list = VideoHostSource::defaultHostList();
        box.replaceAllRecords(list);
    }
    m_sources = list;
    Q_EMIT sourcesChanged();
    setDisplaySourcesList(shown(m_sources));
}

// Neither saves nor updates the displayed list; only the full model follows, through
// sourcesChanged.
void HomeController::setSources(const QList<VideoHostSource> &sources) {
    m_sources = sources;
    Q_EMIT sourcesChanged();
}

void HomeController::saveSources() {
    FStrorage::videoHostBox().replaceAllRecords(m_sources);
    Q_EMIT sourcesChanged();
    setDisplaySourcesList(shown(m_sources));
}

void HomeController::addSource(const VideoHostSource &source, bool insertFirst) {
    if (insertFirst) m_sources.prepend(source);
    else m_sources.append(source);
    saveSources();
}

void HomeController::addListSource(const QList<VideoHostSource> &list) {
    m_sources.append(list);
    saveSources();
}

// The source is removed first and the target is then clamped to the shortened list. Example: with
// 4 sources, moveSource(3, 0) takes index 0, leaving 3, and inserts at qBound(0, 3, 3) = 3, the
// end. A negative `to` clamps to 0.
void HomeController::moveSource(int to, int from) {
    if (from < 0 || from >= m_sources.size()) return;
    VideoHostSource s = m_sources.takeAt(from);
    m_sources.insert(qBound(0, to, int(m_sources.size())), s);
    saveSources();
}

void HomeController::toggleDisplaySource() {
    // Each source's own flag is inverted, so a mix of shown and hidden sources swaps rather than
    // all becoming equal. m_displaySwitch only records how many toggles were made, as odd or even.
    for (auto &s : m_sources) s.isShow = !s.isShow;
    m_displaySwitch = !m_displaySwitch;
    Q_EMIT displaySwitchChanged();
    saveSources();
}

// The index counts the displayed list, not m_sources.
void HomeController::chooseSource(int index) {
    const auto list = displaySourcesList();
    if (index >= 0 && index < list.size()) setCurrentSource(list[index]);
}

void HomeController::setTabIndex(int index) {
    if (m_tabIndex == index) return;
    m_tabIndex = index;
    Q_EMIT tabIndexChanged();
}

void HomeController::setWelcomeCountdown(int n) {
    if (m_welcomeCountdown == n) return;
    m_welcomeCountdown = n;
    Q_EMIT welcomeCountdownChanged();
}

void HomeController::setFloatVideo(const std::optional<FloatVideoModel> &model) {
    if (m_floatVideo == model) return;
    m_floatVideo = model;
    Q_EMIT floatVideoChanged();
}

void HomeController::startFloatVideo(const FloatVideoModel &model) {
    // Skipped only when the floating player is already showing this url.
    if (m_floatVideo && m_floatVideo->url == model.url) return;
    Toast::showHud(QStringLiteral("准备中..."), QStringLiteral("hud"));
    // Cleared first, so observers see an empty value and drop the old player before the new model
    // arrives.
    setFloatVideo(std::nullopt);
    // The pause lets the shell drop the old floating player before it builds the new one.
    afterRun(
        [this, model] {
            setFloatVideo(model);
            Toast::dismiss(QStringLiteral("hud"));
        },
        this);
}

// An invalid QVariant when there is no floating video.
QVariant HomeController::floatVideoValue() const { return m_floatVideo ? QVariant::fromValue(*m_floatVideo) : QVariant(); }

bool HomeController::showWelcome() {
    const QString version = QCoreApplication::applicationVersion();
    // With no application version the sheet never shows and nothing is stored.
    if (version.isEmpty()) return false;
    FBox &box = FStrorage::settingBox();
    const Json seen = box.get(QStringLiteral("welcome"), "");
    // A missing key gives the "" default. Any non-string value or a different version counts as
    // not yet seen.
    if (seen.is_string() && json::toQString(seen.get<std::string>()) == version) return false;
    setWelcomeCountdown(7);
    // The timer is made once, parented to this controller, and restarted on later calls.
    if (!m_welcomeTimer) {
        m_welcomeTimer = new QTimer(this);
        connect(m_welcomeTimer, &QTimer::timeout, this, [this] {
            setWelcomeCountdown(m_welcomeCountdown - 1);
            // At zero the timer stops and the "welcome" toast is dismissed.
            if (m_welcomeCountdown <= 0) {
                m_welcomeTimer->stop();
                Toast::dismiss(QStringLiteral("welcome"));
            }
        });
    }
    m_welcomeTimer->start(g_welcomeTickInterval);
    // The version is stored when the sheet is shown, so closing it early still counts as seen.
    box.put(QStringLiteral("welcome"), json::str(version));
    return true;
}
