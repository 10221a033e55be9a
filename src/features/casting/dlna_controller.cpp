/*
 * Lists the UPnP devices a timed search finds and casts one video to the device the user picks.
 * startDLNA clears the list, subscribes to the control point's devicesChanged and starts a
 * single-shot timer; endSearch or onClose drops that subscription and stops the search. castTo
 * copies the chosen device and runs castAndTell, which awaits castVideo and turns its outcome into
 * a toast and the castFinished signal. castVideo is static and needs only a control point. It
 * checks that the device is castable, may route the address through the local ad-filter proxy, and
 * then sends the cast.
 */
#include "features/casting/dlna_controller.h"

#include "core/dlna/dlna_cast.h"
#include "core/proxy/local_serve.h"
#include "core/runtime/async.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/toast.h"
#include "features/setting/setting_controller.h"

#include <QHostAddress>
#include <QPointer>
#include <QUrl>

namespace {
bool isLoopbackHost(const QString &url) {
    const QHostAddress host(QUrl(url).host());
    return !host.isNull() && host.isLoopback();
}
} // namespace

DLNAController::DLNAController(std::chrono::milliseconds searchTime, ControlPointFactory factory)
    : m_controlPoint(factory ? factory() : createGupnpControlPoint()), m_searchTime(searchTime) {
    m_searchTimer.setSingleShot(true);
    // The single-shot timer ends each search after m_searchTime (30 s by default) through
    // endSearch.
    connect(&m_searchTimer, &QTimer::timeout, this, &DLNAController::endSearch);
}

DLNAController::~DLNAController() = default;

void DLNAController::onClose() {
    // The timer is stopped first so that endSearch cannot fire on a panel that is closing.
    // Dropping the subscription stops further device updates from reaching m_deviceList.
    m_searchTimer.stop();
    disconnect(m_subscription);
    m_controlPoint->stopSearch();
}

QVariantList DLNAController::deviceListForView() const {
    QVariantList rows;
    for (const DlnaDevice &d : m_deviceList)
        rows.append(QVariantMap{{"name", d.friendlyName}, {"castable", d.castable()}, {"udn", d.udn}});
    return rows;
}

void DLNAController::setSearching(bool on) {
    // The signal fires only on a real change, so QML bindings do not redraw for repeated false or
    // true.
    if (m_isSearching == on) return;
    m_isSearching = on;
    Q_EMIT isSearchingChanged();
}

void DLNAController::startDLNA() {
    // Any earlier search and its timer end first, so a restart begins a full new search window
    // instead of stacking timers.
    m_searchTimer.stop();
    m_controlPoint->stopSearch();
    // The list is emptied before searching, and deviceListChanged fires only if there were rows to
    // remove.
    if (!m_deviceList.isEmpty()) {
        m_deviceList.clear();
        Q_EMIT deviceListChanged();
    }
    // The old connection is dropped before a new one is made. Otherwise each restart would add
    // another handler for devicesChanged.
    disconnect(m_subscription);
    if (!m_controlPoint->startSearch()) {
        Toast::showToast(QStringLiteral("搜索失败~"));
        setSearching(false);
        return;
    }
    setSearching(true);
    // Each devicesChanged replaces the whole list with the control point's current devices rather
    // than merging new ones in.
    m_subscription = connect(m_controlPoint.get(), &DlnaControlPoint::devicesChanged, this, [this] {
        m_deviceList = m_controlPoint->devices();
        Q_EMIT deviceListChanged();
    });
    m_searchTimer.start(m_searchTime);
}

void DLNAController::endSearch() {
    m_controlPoint->stopSearch();
    setSearching(false);
    disconnect(m_subscription);
}

void DLNAController::castTo(int index, const QString &url, bool isLive, const QString &title) {
    // An index outside the list, for example one left over after a new search emptied it, is
    // ignored without a toast.
    if (index < 0 || index >= m_deviceList.size()) return;
    // The device is passed by value, so clearing or replacing m_deviceList while the cast awaits
    // does not affect it.
    spawn(castAndTell(m_deviceList.at(index), url, isLive, title));
}

QCoro::Task<void> DLNAController::castAndTell(DlnaDevice device, QString url, bool isLive, QString title) {
    // The controller may be closed while the cast awaits, so the guard decides whether
    // castFinished can still be emitted. The toasts do not depend on the controller and are shown
    // either way.
    QPointer<DLNAController> self(this);
    const DlnaCastOutcome outcome = co_await castVideo(*m_controlPoint, device, url, isLive, title);
    if (outcome.kind == DlnaCastOutcome::NotCastable) Toast::showToast(QStringLiteral("该设备不支持投屏"));
    // A cast that did not happen is said (a TV that does nothing tells the user nothing).
    else if (outcome.kind == DlnaCastOutcome::Failed) Toast::showToast(QStringLiteral("投屏失败：") + outcome.reason);
    if (self) Q_EMIT self->castFinished(outcome);
}

QCoro::Task<DlnaCastOutcome> DLNAController::castVideo(DlnaControlPoint &controlPoint, DlnaDevice device, QString url,
                                                       bool isLive, QString title) {
    DlnaCastOutcome outcome;
    // uri starts as the direct address and changes only if the proxy route is taken, so callers
    // always see what was or would have been sent.
    outcome.uri = url;
    // A device that cannot play media gets no request at all, and the outcome is NotCastable.
    if (!device.castable()) {
        outcome.kind = DlnaCastOutcome::NotCastable;
        co_return outcome;
    }
    // The control point is guarded because starting the proxy can suspend this coroutine, and the
    // control point may be destroyed meanwhile.
    QPointer<DlnaControlPoint> cp(&controlPoint);
    if (!isLive && getOrPutController<SettingController>()->setModel().isFilterAd) {
        LocalServe &serve = LocalServe::instance();
        // A running proxy already serves the local player (same root): it is not restarted under it.
        const bool running = serve.isRunning() || co_await serve.startADFilterLocalServe();
        // A proxy on loopback (the demo deployment) cannot be reached by a renderer elsewhere.
        const bool reachable = running && (!isLoopbackHost(serve.adLocalServeUrl()) || isLoopbackHost(device.descriptionUrl));
        if (reachable) {
            outcome.uri = serve.adLocalServeUrl() + url;
            outcome.viaProxy = true;
        } else {
            Toast::showTopToast(QStringLiteral("广告过滤开启失败～"));
        }
    }
    // If the control point is gone, the outcome keeps its default kind Failed with an empty
    // reason, and nothing is sent.
    if (!cp) co_return outcome;
    // An empty title is replaced with the app's default title before it goes to the renderer.
    if (title.isEmpty()) title = QStringLiteral("mivo影视");
    const DlnaActionResult result = co_await dlnaCast(*cp, device.udn, outcome.uri, title);
    outcome.kind = result.ok() ? DlnaCastOutcome::Cast : DlnaCastOutcome::Failed;
    // The reason is filled in only on failure, so a successful Cast always carries an empty
    // reason.
    if (!result.ok()) outcome.reason = result.reason();
    co_return outcome;
}
