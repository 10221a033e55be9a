#pragma once
// The root controller: the user's sources, the displayed sources and the current source
// (process-wide), and the state of the home shell (tab, welcome countdown, floating player).

#include "catalogue/video_host_source.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/f_base_controller.h"
#include "features/home/float_video_model.h"
#include "features/home/home_tab_model.h"
#include "features/home/source_list_model.h"

#include <optional>

class SettingController;

// Process-wide observables that outlive any HomeController instance.
class SourceState : public QObject {
    Q_OBJECT
public:
    static SourceState *instance();
    // Back to the start-of-run values (a fresh run in tests).
    void reset();
    VideoHostSource currentSource;
    QList<VideoHostSource> displaySourcesList;
Q_SIGNALS:
    void currentSourceChanged();
    void displaySourcesListChanged();

private:
    SourceState();
};

class HomeController : public FBaseController {
    Q_OBJECT
    Q_PROPERTY(int tabIndex READ tabIndex WRITE setTabIndex NOTIFY tabIndexChanged)
    Q_PROPERTY(int welcomeCountdown READ welcomeCountdown WRITE setWelcomeCountdown NOTIFY welcomeCountdownChanged)
    Q_PROPERTY(QVariant floatVideo READ floatVideoValue NOTIFY floatVideoChanged)
    Q_PROPERTY(SourceListModel *sources READ sourcesModel CONSTANT)
    Q_PROPERTY(bool displaySwitch READ displaySwitch NOTIFY displaySwitchChanged)
    Q_PROPERTY(VideoHostSource currentSource READ currentSource WRITE setCurrentSourceValue NOTIFY currentSourceChanged)
    Q_PROPERTY(SourceListModel *displaySources READ displaySourcesModel CONSTANT)
    Q_PROPERTY(HomeTabModel *tabs READ tabs CONSTANT)
public:
    // Creates and registers the SettingController first, so the settings are read before this
    // controller's init hook.
    HomeController();

    void onInit() override;
    void onClose() override;

    // Record types the store may hold.

    // The process-wide current source and displayed sources.
    static VideoHostSource currentSource();
    static void setCurrentSource(const VideoHostSource &source);
    static QList<VideoHostSource> displaySourcesList();
    // The name of the first displayed source with this api, or "".
    static QString getVideoHostName(const QString &api);

    const QList<VideoHostSource> &sources() const { return m_sources; }
    // Replaces the list (the caller then saves); used by deletion.
    void setSources(const QList<VideoHostSource> &sources);

    void readVideoSources();
    void saveSources();
    void addSource(const VideoHostSource &source, bool insertFirst = false);
    void addListSource(const QList<VideoHostSource> &list);
    // Removes the source at `from` and inserts it at `to` (counted after the removal).
    Q_INVOKABLE void moveSource(int to, int from);
    Q_INVOKABLE void toggleDisplaySource();
    Q_INVOKABLE void chooseSource(int index);

    int tabIndex() const { return m_tabIndex; }
    void setTabIndex(int index);
    int welcomeCountdown() const { return m_welcomeCountdown; }
    void setWelcomeCountdown(int n);
    bool displaySwitch() const { return m_displaySwitch; }
    const std::optional<FloatVideoModel> &floatVideo() const { return m_floatVideo; }
    void setFloatVideo(const std::optional<FloatVideoModel> &model);
    Q_INVOKABLE void closeFloatVideo() { setFloatVideo(std::nullopt); }
    // Starts a floating video: nothing when the floating player already plays this url; otherwise
    // the busy panel "准备中..." while the old player goes, and one second later the new model.
    void startFloatVideo(const FloatVideoModel &model);
    Q_INVOKABLE void startFloatVideo(const QString &title, const QString &url, const QString &localUrl, bool isLive) {
        startFloatVideo(FloatVideoModel{title, url, localUrl, isLive});
    }

    // The welcome sheet is shown once per version: returns true when it should be shown now (the
    // version is stored at once) and starts the 7-second countdown that closes it.
    Q_INVOKABLE bool showWelcome();
    // The countdown's step (1000 ms); tests run it faster. Applies to countdowns started later.
    static void setWelcomeTickInterval(int milliseconds);

    SourceListModel *sourcesModel() { return &m_sourcesModel; }
    SourceListModel *displaySourcesModel() { return &m_displaySourcesModel; }
    // The bottom bar's tabs, following isMainSource and isShowTV.
    HomeTabModel *tabs() { return &m_tabs; }

Q_SIGNALS:
    void tabIndexChanged();
    void welcomeCountdownChanged();
    void floatVideoChanged();
    void sourcesChanged();
    void displaySwitchChanged();
    void currentSourceChanged();
    void displaySourcesListChanged();

private:
    void followSettings();
    QVariant floatVideoValue() const;
    void setCurrentSourceValue(const VideoHostSource &s) { setCurrentSource(s); }
    static void setDisplaySourcesList(const QList<VideoHostSource> &list);

    SettingController *m_settingController = nullptr;
    int m_tabIndex = 0;
    int m_welcomeCountdown = 7;
    std::optional<FloatVideoModel> m_floatVideo;
    QList<VideoHostSource> m_sources;
    SourceListModel m_sourcesModel{this};
    SourceListModel m_displaySourcesModel{this};
    HomeTabModel m_tabs{this};
    bool m_displaySwitch = false;
    QMetaObject::Connection m_currentSourceSubscription;
    class QTimer *m_welcomeTimer = nullptr;
};

// The QML singleton HomeController is the registry's instance (see forQml). It is declared on this
// wrapper: Qt 6.4 builds a default-constructible singleton class with `new` and never calls its
// own create().
struct HomeControllerSingleton {
    Q_GADGET
    QML_FOREIGN(HomeController)
    QML_SINGLETON
    QML_NAMED_ELEMENT(HomeController)
public:
    static HomeController *create(QQmlEngine *, QJSEngine *) { return forQml(getOrPutController<HomeController>()); }
};
