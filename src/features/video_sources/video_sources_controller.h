#pragma once
// Source management: importing a list of sources (duplicates dropped, every entry checked over the
// network, script texts fetched on the way), adding the chosen entries with their scripts, and
// deleting and exporting the user's sources. The management screen and the import panel draw from
// this controller.

#include "catalogue/video_host_source.h"
#include "core/json/json.h"
#include "core/runtime/async.h"
#include "core/runtime/f_base_controller.h"
#include "features/video_sources/import_list_model.h"
#include "features/video_sources/video_source_state.h"

#include <QHash>
#include <QVariantList>

class HomeController;

class VideoSourcesController : public FBaseController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("found through the registry")
    Q_PROPERTY(ImportListModel *importList READ importList CONSTANT)
    Q_PROPERTY(int addCount READ addCount NOTIFY addCountChanged)
    Q_PROPERTY(int successCount READ successCount NOTIFY successCountChanged)
    Q_PROPERTY(int errorCount READ errorCount NOTIFY errorCountChanged)
    Q_PROPERTY(int repeatCount READ repeatCount NOTIFY repeatCountChanged)
    // successCount + errorCount equals the number of entries (the progress ring turns into the
    // refresh button).
    Q_PROPERTY(bool checkComplete READ checkComplete NOTIFY checkCompleteChanged)
    Q_PROPERTY(VideoSourceManagerStateNs::VideoSourceManagerState managerState READ managerState WRITE setManagerState NOTIFY managerStateChanged)
    // The mode's value name for the screens: "none", "delete" or "export".
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY managerStateChanged)
    Q_PROPERTY(QVariantList selectedSources READ selectedSourcesValue NOTIFY selectedSourcesChanged)
    // Every displayed source is selected (the select-all box of the selection modes).
    Q_PROPERTY(bool allSelected READ allSelected NOTIFY selectedSourcesChanged)
    Q_PROPERTY(bool refreshTick READ refreshTick NOTIFY refreshTickChanged)
public:
    // The tag of the import panel.
    static inline const QString importPanelTag = QStringLiteral("AddVideoSourcesListView");
    // The timeouts of one check request (send and receive each).
    static constexpr std::chrono::milliseconds checkTimeout{3000};

    // Init: the subscription that recounts addCount on every change of the import list.
    void onInit() override;
    void onClose() override;

    // Starts an import: `value` is the JSON text of an array of source objects or the decoded
    // array. Drops duplicates, checks every entry and asks for the import panel. A value that is
    // not such an array throws JsonKindError and changes nothing.
    void praserList(const Json &value);
    // Drops the entries whose api (lower case, with a trailing "/") equals that of a displayed
    // source or of an earlier entry; the first of equal entries stays.
    void compareData();
    // Checks every entry in state none or error, all requests at once; entries already passed are
    // counted at once. Each entry changes as its own request ends.
    Q_INVOKABLE void checkSource();
    // Deselects every passed entry when all of them are selected, else selects all of them.
    Q_INVOKABLE void addSouresChangeAllState();
    // Adds the selected entries to the user's sources, their scripts to box "jsCode".
    Q_INVOKABLE void addSources();
    // Deletes selectedSources from the user's sources (and their scripts), then empties it.
    Q_INVOKABLE void deleteSources();
    // Writes selectedSources as a JSON file (the desktop's share sheet is a save dialog that gives
    // the path; a file: URL is accepted). False, with a toast, when the file cannot be written.
    Q_INVOKABLE bool exportSources(const QString &pathOrUrl);
    // The exported text of a list of sources.
    static QByteArray exportText(const QList<VideoHostSource> &sources);
    // Fetches a source list from a link (http or https) and imports it. False, after the toast
    // "解析失败～", when nothing came back or it is not a list of sources.
    QCoro::Task<bool> addGroupSources(QString link);

    // For the screens: the link import, the file import ("导入源文件"; a path or file: URL read as
    // UTF-8 text), tapping an import row (success <-> add), a source row, the select-all box and
    // the display switch.
    Q_INVOKABLE void importLink(const QString &link) { spawn(addGroupSources(link)); }
    // "添加源列表": the link dialog; a non-empty answer is imported.
    Q_INVOKABLE void showDialog() { spawn(askLink()); }
    // The import panel's select-all box: acts only once the check is complete.
    Q_INVOKABLE void tapImportSelectAll();
    // The import panel's "添加": adds the selected entries under the busy panel "添加中...", says
    // "添加成功" and closes the panel.
    Q_INVOKABLE void addAndClose();
    // A row dragged from `from` and dropped at `dropPosition` (the gap before that row; the count
    // of rows for the end) moves there.
    Q_INVOKABLE void dropSource(int from, int dropPosition);
    Q_INVOKABLE bool importFile(const QString &pathOrUrl);
    Q_INVOKABLE void tapImportEntry(int row);
    Q_INVOKABLE void tapSource(int index);
    Q_INVOKABLE bool isSelected(int index) const;
    Q_INVOKABLE void toggleSelectAll();
    Q_INVOKABLE void toggleDisplay();

    ImportListModel *importList() { return &m_importList; }
    int addCount() const { return m_addCount; }
    int successCount() const { return m_successCount; }
    int errorCount() const { return m_errorCount; }
    int repeatCount() const { return m_repeatCount; }
    bool checkComplete() const { return m_successCount + m_errorCount == m_importList.count(); }
    const QHash<QString, QString> &scriptTexts() const { return m_scriptTexts; }

    VideoSourceManagerState managerState() const { return m_managerState; }
    // Entering a selection mode starts with an empty selection.
    void setManagerState(VideoSourceManagerState state);
    QString mode() const { return videoSourceManagerStateName(m_managerState); }
    void setMode(const QString &name);
    const QList<VideoHostSource> &selectedSources() const { return m_selectedSources; }
    void setSelectedSources(const QList<VideoHostSource> &sources);
    bool allSelected() const;
    bool refreshTick() const { return m_refreshTick; }

Q_SIGNALS:
    void addCountChanged();
    void successCountChanged();
    void errorCountChanged();
    void repeatCountChanged();
    void checkCompleteChanged();
    void managerStateChanged();
    void selectedSourcesChanged();
    void refreshTickChanged();
    // The import panel should open (praserList has started the check).
    void importPanelRequested();
    // The check has come to an end: every entry passed or failed.
    void checkCompleted();

private:
    QCoro::Task<void> askLink();
    QCoro::Task<void> sendChecks(QList<int> rows, QList<VideoHostSource> sources, int generation);
    QCoro::Task<void> checkEntry(int row, VideoHostSource source, int generation);
    void setCounts(int success, int error);
    void recountAdd();
    void flipRefreshTick();
    QVariantList selectedSourcesValue() const;
    HomeController *home() const;

    ImportListModel m_importList{this};
    int m_addCount = 0;
    int m_successCount = 0;
    int m_errorCount = 0;
    int m_repeatCount = 0;
    // Bumped by every import, so the answers of an earlier import's checks are dropped.
    int m_generation = 0;
    QHash<QString, QString> m_scriptTexts;
    VideoSourceManagerState m_managerState = VideoSourceManagerState::none;
    QList<VideoHostSource> m_selectedSources;
    bool m_refreshTick = true;
    QList<QMetaObject::Connection> m_importSubscription;
};
