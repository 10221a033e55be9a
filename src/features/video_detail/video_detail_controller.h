#pragma once
// The detail page's controller: loads one video's full record, turns its play-address text into the
// episode list, restores the episode watched last (box "vib", by title), plays episodes through its
// own player adapter (script sources resolve the address first), moves on to the next episode when
// one ends, keeps the video's skip sections (box "htb"), records the visit in the history, reads and
// toggles the favourite, and refuses videos updated after the deployment's cut-off.
//
// Matching (the MatchAllSource group): when the detail has loaded, the video's name is searched on
// every displayed source at once (10-second time-outs, failures ignored); every hit judged to be the
// same video becomes a further play line in sourceList, in the order the answers arrive.

#include "catalogue/video_detail_model.h"
#include "core/runtime/f_base_controller.h"
#include "features/video_detail/single_video_model.h"
#include "features/video_detail/time_section_editor.h"
#include "player/player_adapter.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QList>
#include <QQmlEngine>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// A play line found on another source (or on the video's own source under its search).
struct MatchedLine {
    VideoHostSource source;
    QList<SingleVideoModel> episodes;
    QString updateText; // "更新至：" + the title of the last episode
    QString vodName;    // the matched video's vod_name ("" when it has none)
};

// sourceList for the play-line panel. Rows are only appended; "inUse" follows the episode list the
// page plays (a line is in use when its last episode's address is that of the list's last episode).
class MatchedLineModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by a VideoDetailController")
public:
    enum Role { VodNameRole = Qt::UserRole + 1, SourceNameRole, UpdateTextRole, InUseRole };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_lines.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<MatchedLine> &lines() const { return m_lines; }
    bool isEmpty() const { return m_lines.isEmpty(); }
    void append(MatchedLine line);
    // The address of the last episode of the list in play (none for an empty list).
    void setPlayingLastUrl(const std::optional<QString> &url);

private:
    bool inUse(const MatchedLine &line) const;
    QList<MatchedLine> m_lines;
    std::optional<QString> m_playingLastUrl;
};

class VideoDetailController : public FBaseController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("obtained from the controller registry")
    Q_PROPERTY(QVariantMap detail READ detail NOTIFY detailChanged)
    Q_PROPERTY(QVariantList playList READ playListVariant NOTIFY playListChanged)
    Q_PROPERTY(int playIndex READ playIndex NOTIFY playIndexChanged)
    Q_PROPERTY(QString currentTitle READ currentTitle NOTIFY currentTitleChanged)
    Q_PROPERTY(bool isReverse READ isReverse WRITE setIsReverse NOTIFY isReverseChanged)
    Q_PROPERTY(bool isFavorite READ isFavorite NOTIFY isFavoriteChanged)
    Q_PROPERTY(bool isPlay READ isPlay NOTIFY isPlayChanged)
    Q_PROPERTY(bool isForceUpdate READ isForceUpdate NOTIFY isForceUpdateChanged)
    Q_PROPERTY(QString playSourceName READ playSourceName NOTIFY playSourceChanged)
    Q_PROPERTY(bool playSourceIsScript READ playSourceIsScript NOTIFY playSourceChanged)
    Q_PROPERTY(MatchedLineModel *sourceList READ sourceList CONSTANT)
    Q_PROPERTY(StreamPlayerAdapter *playerAdapter READ playerAdapter CONSTANT)
    Q_PROPERTY(QVariantList timeSections READ timeSectionsVariant NOTIFY timeSectionsChanged)
    // The skip-section panel's editor: it shows timeSections, and what the user adds or deletes
    // there comes back through setTimeSections.
    Q_PROPERTY(TimeSectionEditor *sectionEditor READ sectionEditor CONSTANT)

public:
    // The fixed word lists of the episode and matching rules.
    static const QStringList &matchJuJiList();              // first titles that turn off the automatic next episode
    static const QStringList &matchSearchContainsList();    // version marks removed before searching
    static const QStringList &matchSearchEndList();         // language marks removed at the end
    static const QStringList &matchResultContainsList();    // "解说"

    VideoDetailController(VideoHostSource hostSource, QString vodId);
    ~VideoDetailController() override;

    // The page's controller for a video: registered under the video's type_id, created with the
    // video's source (the first default source when it has none) and vod_id when none is.
    static VideoDetailController *forVideo(const VideoDetailModel &video);
    // How long getData waits before switching to the first matched line when the video's own line
    // has no episodes (2000 ms; tests shorten it).
    static void setFallbackDelayMs(int ms);
    static int fallbackDelayMs();

    void onInit() override;
    void onClose() override;

    // ---- loading ----
    Q_INVOKABLE void getData();
    // The whole load, the wait for a matched line included; ends when the page shows the result.
    QCoro::Task<void> loadData();
    void checkForceUpdate();
    void saveOrReadPlayIndex(bool save);
    static std::optional<int> matchingPlayIndex(const QString &title, const QList<SingleVideoModel> &list);

    // ---- playing ----
    // True when the episode was handed to the player (false when it was refused, with a toast).
    QCoro::Task<bool> playVideo(std::optional<int> playIndex = std::nullopt);
    Q_INVOKABLE void play();
    // The title the player shows: the video's name, followed by the episode's title for a series.
    QString displayTitle() const;
    Q_INVOKABLE void playEpisode(int index);
    Q_INVOKABLE void favoriteClick();

    // ---- matching ----
    // The word searched for a video name: the first version mark it contains and the first language
    // mark it ends with are removed.
    static QString searchWordFor(const QString &name);
    void requestAllSourceData();
    void matchVideoModel(const VideoDetailModel &candidate, bool sameName, const VideoHostSource &source);
    QCoro::Task<void> changeDetailModel(int index);
    Q_INVOKABLE void changeLine(int index);

    // ---- skip sections ----
    const QList<QList<int>> &timeSections() const { return m_timeSections; }
    TimeSectionEditor *sectionEditor() { return &m_sectionEditor; }
    // Replaces the sections and stores them in box "htb" under the video's name.
    void setTimeSections(const QList<QList<int>> &sections);

    // ---- state ----
    const QString &vodId() const { return m_vodId; }
    const VideoHostSource &hostSource() const { return m_hostSource; }
    const std::optional<VideoDetailModel> &detailModel() const { return m_detailModel; }
    QVariantMap detail() const;
    const QList<SingleVideoModel> &playList() const { return m_playList; }
    QVariantList playListVariant() const;
    const std::optional<SingleVideoModel> &currentVideo() const { return m_currentVideo; }
    int videoCount() const { return m_videoCount; }
    int playIndex() const { return m_playIndex; }
    const QString &currentTitle() const { return m_currentTitle; }
    bool isReverse() const { return m_isReverse; }
    void setIsReverse(bool reverse);
    bool isFavorite() const { return m_isFavorite; }
    bool isPlay() const { return m_isPlay; }
    bool isForceUpdate() const { return m_isForceUpdate; }
    bool isAutoNext() const { return m_isAutoNext; }
    const VideoHostSource &playSource() const { return m_playSource; }
    QString playSourceName() const { return m_playSource.displayName(); }
    bool playSourceIsScript() const { return m_playSource.isScript(); }
    MatchedLineModel *sourceList() { return &m_sourceList; }
    const MatchedLineModel *sourceList() const { return &m_sourceList; }
    StreamPlayerAdapter *playerAdapter() const { return m_playerAdapter; }
    QVariantList timeSectionsVariant() const;
    const QString &searchWord() const { return m_searchWord; }
    // Searches of the current match still waiting for their answer (or time-out).
    int pendingSearches() const { return m_pendingSearches; }
    // True once the last loadData has ended (with or without a detail).
    bool isLoadFinished() const { return m_loadFinished; }

Q_SIGNALS:
    void detailChanged();
    void playListChanged();
    void playIndexChanged();
    void currentTitleChanged();
    void isReverseChanged();
    void isFavoriteChanged();
    void isPlayChanged();
    void isForceUpdateChanged();
    void playSourceChanged();
    void timeSectionsChanged();
    // Every search of the match has answered or timed out.
    void matchFinished();
    void loadFinished();

protected:
    void retryLoad() override { getData(); }

private:
    QCoro::Task<void> searchOneSource(VideoHostSource source, QString searchWord, int generation);
    void handleSearchAnswer(const QList<VideoDetailModel> &hits, const VideoHostSource &source);
    void setPlayList(const QList<SingleVideoModel> &list);
    void setPlayIndex(int index);
    void setCurrentTitle(const QString &title);
    void setPlaySource(const VideoHostSource &source);
    void setIsFavorite(bool favorite);
    void setIsPlay(bool play);
    void setIsForceUpdate(bool refused);
    QString vodName() const { return m_detailModel ? m_detailModel->vod_name : QString(); }

    QString m_vodId;
    VideoHostSource m_hostSource;
    StreamPlayerAdapter *m_playerAdapter = nullptr; // a child of this controller
    std::optional<VideoDetailModel> m_detailModel;
    QList<SingleVideoModel> m_playList;
    std::optional<SingleVideoModel> m_currentVideo;
    int m_videoCount = 0;
    QString m_currentTitle;
    MatchedLineModel m_sourceList;
    VideoHostSource m_playSource;
    int m_playIndex = 0;
    bool m_isReverse = false;
    bool m_isFavorite = false;
    bool m_isPlay = false;
    bool m_isForceUpdate = false;
    bool m_isAutoNext = true;
    QMetaObject::Connection m_completedSubscription;
    QList<QList<int>> m_timeSections;
    TimeSectionEditor m_sectionEditor;

    QString m_searchWord;
    int m_matchGeneration = 0;
    int m_pendingSearches = 0;
    bool m_loadFinished = false;
};
