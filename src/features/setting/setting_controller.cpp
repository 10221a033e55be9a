/*
 * Loads the settings record at init and writes it back to the settings box on each
 * setModelChanged. updateSetting, which always works on the registry's instance, carries every
 * change. The controller also publishes the version and the image-cache size, and runs the update
 * check against the deployment's manifest. installPlayerSettings points the player's ad-filter,
 * fast-forward and orientation hooks at that same instance.
 */
#include "features/setting/setting_controller.h"

#include "catalogue/failure_toast.h"
#include "core/net/http.h"
#include "core/net/image_cache.h"
#include "core/runtime/deployment.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/toast.h"
#include "core/store/f_strorage.h"
#include "features/setting/external_url.h"
#include "features/setting/setting_box.h"
#include "player/player_adapter.h"
#include "player/player_settings.h"

#include <QCoreApplication>
#include <QPointer>

void SettingController::onInit() {
    const SetModel fresh = SetModel::fresh();
    FBox &box = FStrorage::settingBox();
    SetModel stored = fresh;
    // With no stored record the fresh defaults stand, and nothing is written until the first
    // change.
    if (box.containsKey(QStringLiteral("setMoel"))) {
        try {
            stored = *box.getRecord<SetModel>(QStringLiteral("setMoel"));
        } catch (const MivoError &e) {
            // A record this version cannot read: keep it in the backup table and start from the
            // defaults rather than refusing to start.
            for (int i = 0; i < box.length(); ++i)
                if (box.keyAt(i) == QStringLiteral("setMoel")) box.quarantineAt(i, e.message());
            Toast::showTopToast(QStringLiteral("设置数据无法读取，已恢复默认设置（原数据已备份）"));
        }
    }
    // Set before the write-back connection exists, so loading itself never writes the record.
    m_setModel = stored;
    // From here on, every setSetModel, and so every updateSetting, rewrites the whole record under
    // "setMoel".
    m_settingSubscription = connect(this, &SettingController::setModelChanged, this,
                                    [this] { FStrorage::settingBox().putRecord(QStringLiteral("setMoel"), m_setModel); });
    awaitInit();
}

void SettingController::onClose() { disconnect(m_settingSubscription); }

void SettingController::setSetModel(const SetModel &model) {
    m_setModel = model;
    Q_EMIT setModelChanged();
}

QString SettingController::formatCacheSize(qint64 bytes) {
    // Bytes to MiB with one decimal: 1572864 bytes → 1.5 → "1.5 MB"; 0 bytes → "0.0 MB".
    return QString::number(double(bytes) / 1024.0 / 1024.0, 'f', 1) + QStringLiteral(" MB");
}

void SettingController::awaitInit() {
    refreshImageCacheSize();
    const QString version = QCoreApplication::applicationVersion().isEmpty() ? QStringLiteral(MIVO_VERSION)
                                                                             : QCoreApplication::applicationVersion();
    // Emits only on a change, so running init again stays silent.
    if (m_appVersion != version) {
        m_appVersion = version;
        Q_EMIT appVersionChanged();
    }
}

void SettingController::refreshImageCacheSize() {
    const QString size = formatCacheSize(ImageCache::size());
    // Same text means no signal, so a change that rounds to the same tenth of a MiB does not
    // notify QML.
    if (size == m_imageCacheSize) return;
    m_imageCacheSize = size;
    Q_EMIT imageCacheSizeChanged();
}

bool SettingController::clearImageCache() {
    if (!ImageCache::clear()) return false;
    refreshImageCacheSize();
    Toast::showTopToast(QStringLiteral("清除成功"));
    return true;
}

QCoro::Task<std::optional<UpdateManifest>> SettingController::fetchManifest(bool showErrorToast) {
    HttpResult result = co_await Http::share().get(Deployment::current().updateManifestUrl, showErrorToast);
    // Only a check that shows messages goes through withFailureToast; a quiet fetch just returns
    // nothing on failure.
    if (showErrorToast) result = withFailureToast(std::move(result));
    if (!result.ok()) co_return std::nullopt;
    co_return UpdateManifest::fromBody(result.response->body);
}

void SettingController::checkUpdate() { spawn(runCheckUpdate()); }

QCoro::Task<void> SettingController::runCheckUpdate() {
    // The coroutine runs across awaits, and the guard tells whether the controller was deleted
    // meanwhile.
    QPointer<SettingController> self(this);
    const QString tag = QString::fromUtf8("checkUpdate");
    Toast::showHud(QString::fromUtf8("检查更新中"), tag);
    const std::optional<UpdateManifest> manifest = co_await fetchManifest(true);
    Toast::dismiss(tag);
    // If the controller was deleted during the fetch, no message and no signal follow, since
    // m_appVersion would be read from a dead object.
    if (!self) co_return;
    if (!manifest) {
        Toast::showTopToast(QStringLiteral("检查更新失败~"));
    } else if (UpdateManifest::isNewer(m_appVersion, manifest->version)) {
        // (Texts built before the co_await: GCC 12 cannot keep a QStringLiteral inside one.)
        const QStringList buttons{QString::fromUtf8("取消"), QString::fromUtf8("去更新")};
        const QString title = QString::fromUtf8("检测到最新版本 ") + manifest->version;
        const std::optional<int> choice = co_await Toast::showAlert(buttons, title);
        // Only the second button, "去更新", opens the link; any other choice or a dismissed dialog
        // just closes. An "apk" that is empty or not http(s) opens nothing.
        if (choice == 1) ExternalUrl::open(manifest->apk);
    } else {
        Toast::showToast(QStringLiteral("已是最新版本~"), Toast::Center);
    }
    // Checked again because the dialog's await may outlive the controller.
    if (self) Q_EMIT updateCheckFinished();
}

void SettingController::updateSetting(const SettingUpdate &u) {
    // Works on the registry's instance, creating it when missing, so static hooks can call it.
    SettingController *c = getOrPutController<SettingController>();
    const SetModel &cur = c->setModel();
    // Built field by field. isShowAdult is not in SettingUpdate, so it always keeps its current
    // value.
    SetModel next;
    next.isFilterAd = u.isFilterAd.value_or(cur.isFilterAd);
    next.isShowAdult = cur.isShowAdult;
    next.isMainSource = u.isMainSource.value_or(cur.isMainSource);
    next.isShowTV = u.isShowTV.value_or(cur.isShowTV);
    next.currentSource = u.currentSource.value_or(cur.currentSource);
    next.currentLiveSource = u.currentLiveSource.value_or(cur.currentLiveSource);
    next.isSaveBrowserHistory = u.isSaveBrowserHistory.value_or(cur.isSaveBrowserHistory);
    next.fastForwardTime = u.fastForwardTime.value_or(cur.fastForwardTime);
    // Each update makes one setSetModel call, which gives one setModelChanged and one write of the
    // whole record.
    c->setSetModel(next);
}

void SettingController::update(const QString &key, const QVariant &value) {
    SettingUpdate u;
    // Example: update("fastForwardTime", 15) stores 15. Any other key, isShowAdult included, does
    // nothing.
    if (key == QLatin1String("isFilterAd")) u.isFilterAd = value.toBool();
    else if (key == QLatin1String("isMainSource")) u.isMainSource = value.toBool();
    else if (key == QLatin1String("isSaveBrowserHistory")) u.isSaveBrowserHistory = value.toBool();
    else if (key == QLatin1String("isShowTV")) u.isShowTV = value.toBool();
    else if (key == QLatin1String("fastForwardTime")) u.fastForwardTime = value.toInt();
    else return;
    updateSetting(u);
}

void SettingController::installPlayerSettings() {
    // The hooks read the setting at call time through the registry, so later changes take effect
    // without installing again.
    StreamPlayerAdapter::setAdFilterSetting([] { return getOrPutController<SettingController>()->setModel().isFilterAd; });
    StreamPlayerAdapter::setOrientationSink(&SettingController::changeOrientations);
    PlayerSettings::install([] { return getOrPutController<SettingController>()->setModel().fastForwardTime; },
                            [] { return getOrPutController<SettingController>()->orientation(); },
                            &SettingController::changeOrientations);
    // A fast-forward step chosen in the player is stored like any other setting change.
    PlayerSettings::installFastForwardSink([](int seconds) { updateSetting({.fastForwardTime = seconds}); });
}

std::pair<int, int> SettingController::themeIndexes() {
    FBox &box = FStrorage::settingBox();
    const Json mode = box.get(QStringLiteral("theme/theme"), 0);
    const Json color = box.get(QStringLiteral("theme/themeColor"), 0);
    return {mode.is_number_integer() ? mode.get<int>() : 0, color.is_number_integer() ? color.get<int>() : 0};
}

void SettingController::changeOrientations(Qt::ScreenOrientation orientation) {
    SettingController *c = getOrPutController<SettingController>();
    c->m_orientation = orientation;
    Q_EMIT c->orientationChanged();
}
