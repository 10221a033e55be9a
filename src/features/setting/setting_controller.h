#pragma once
// Holds the settings record, writes it on every change, and publishes the version, the image-cache
// size and the requested orientation.

#include "core/runtime/async.h"
#include "core/runtime/controller.h"
#include "core/runtime/controller_registry.h"
#include "features/setting/set_model.h"
#include "features/setting/update_manifest.h"

#include <QQmlEngine>

#include <optional>

// Arguments of updateSetting; fields left empty keep their current value.
struct SettingUpdate {
    std::optional<LiveSource> currentLiveSource;
    std::optional<VideoHostSource> currentSource;
    std::optional<int> fastForwardTime;
    std::optional<bool> isFilterAd;
    std::optional<bool> isMainSource;
    std::optional<bool> isSaveBrowserHistory;
    std::optional<bool> isShowTV;
};

class SettingController : public FController {
    Q_OBJECT
    Q_PROPERTY(SetModel setModel READ setModel NOTIFY setModelChanged)
    Q_PROPERTY(QString appVersion READ appVersion NOTIFY appVersionChanged)
    Q_PROPERTY(QString imageCacheSize READ imageCacheSize NOTIFY imageCacheSizeChanged)
    Q_PROPERTY(int orientation READ orientationValue NOTIFY orientationChanged)
public:
    void onInit() override;
    void onClose() override;

    const SetModel &setModel() const { return m_setModel; }
    void setSetModel(const SetModel &model);
    QString appVersion() const { return m_appVersion; }
    QString imageCacheSize() const { return m_imageCacheSize; }
    std::optional<Qt::ScreenOrientation> orientation() const { return m_orientation; }
    int orientationValue() const { return m_orientation ? int(*m_orientation) : -1; }

    // Reads the image-cache size and the version (run by the init hook, not awaited).
    void awaitInit();

    // The one way to change settings.
    static void updateSetting(const SettingUpdate &update);
    // Records the orientation the player asks for (no platform effect on the desktop).
    static void changeOrientations(Qt::ScreenOrientation orientation);
    // Hands the player the ad-filter setting and the orientation requests (called at start-up).
    static void installPlayerSettings();
    // The theme mode and colour indexes stored under "theme/theme" and "theme/themeColor" (0 when
    // absent or not an integer).
    static std::pair<int, int> themeIndexes();

    // QML access to updateSetting for one boolean or integer field by its name.
    Q_INVOKABLE void update(const QString &key, const QVariant &value);
    Q_INVOKABLE void refreshImageCacheSize();
    // Empties the image cache on disk: on success the top toast "清除成功" and the size text
    // "0.0 MB"; a failure shows nothing and keeps the size text.
    Q_INVOKABLE bool clearImageCache();

    // The update check with its messages: the busy panel "检查更新中", then the choice dialog
    // offering a newer version (its "去更新" opens the manifest's "apk"), the centred toast
    // "已是最新版本~", or "检查更新失败~" when the manifest cannot be fetched or read. Not awaited;
    // updateCheckFinished follows.
    Q_INVOKABLE void checkUpdate();
    QCoro::Task<void> runCheckUpdate();
    // The deployment's manifest, fetched and read; nothing when it cannot be fetched, is not a
    // JSON object or has no "version". `showErrorToast`: a failed fetch shows the client's toast.
    static QCoro::Task<std::optional<UpdateManifest>> fetchManifest(bool showErrorToast);

    // "<MiB with one decimal> MB".
    static QString formatCacheSize(qint64 bytes);

Q_SIGNALS:
    void setModelChanged();
    void appVersionChanged();
    void imageCacheSizeChanged();
    void orientationChanged();
    void updateCheckFinished();

private:
    SetModel m_setModel;
    QString m_appVersion;
    QString m_imageCacheSize;
    std::optional<Qt::ScreenOrientation> m_orientation;
    QMetaObject::Connection m_settingSubscription;
};

// The QML singleton SettingController is the registry's instance (see forQml). It is declared on this
// wrapper: Qt 6.4 builds a default-constructible singleton class with `new` and never calls its
// own create().
struct SettingControllerSingleton {
    Q_GADGET
    QML_FOREIGN(SettingController)
    QML_SINGLETON
    QML_NAMED_ELEMENT(SettingController)
public:
    static SettingController *create(QQmlEngine *, QJSEngine *) { return forQml(getOrPutController<SettingController>()); }
};
