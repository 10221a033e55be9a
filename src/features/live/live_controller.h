#pragma once
// Live TV: the user's live sources (box "live"), the current source (one per process, kept in the
// settings as currentLiveSource), and the channels of the current source grouped into tabs.

#include "catalogue/live.h"
#include "catalogue/live_source.h"
#include "core/runtime/async.h"
#include "core/runtime/f_base_controller.h"

#include <QVariantList>

// The process-wide current live source; it outlives any LiveController instance.
class LiveState : public QObject {
    Q_OBJECT
public:
    static LiveState *instance();
    LiveSource currentSource;
Q_SIGNALS:
    void currentSourceChanged();

private:
    LiveState();
};

class LiveController : public FBaseController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("found through the registry")
    Q_PROPERTY(QVariantList liveSourceList READ liveSourceListValue NOTIFY liveSourceListChanged)
    Q_PROPERTY(QVariantList showGroupList READ showGroupListValue NOTIFY showGroupListChanged)
    Q_PROPERTY(QVariantList hideGroupList READ hideGroupListValue NOTIFY hideGroupListChanged)
    Q_PROPERTY(LiveSource currentSource READ currentSource WRITE setCurrentSource NOTIFY currentSourceChanged)
public:
    LiveController();

    // Init: the current source from the settings, the subscription that saves and reloads on every
    // change of it, then the source list and the channels.
    void onInit() override;
    void onClose() override;

    static LiveSource currentSource();
    // Assigning a different source makes every live controller save it and reload its channels.
    static void setCurrentSource(const LiveSource &source);

    const QList<LiveSource> &liveSourceList() const { return m_sources; }
    const QList<LiveGroup> &showGroupList() const { return m_showGroups; }
    const QList<LiveGroup> &hideGroupList() const { return m_hideGroups; }

    // Fills the list from box "live", or with the default list (written at once) when it is empty.
    void getSource();
    // Rewrites box "live" from the list, in one transaction.
    Q_INVOKABLE void saveSource();
    // Removes the source at `from` and inserts it at `to` (counted after the removal), then saves.
    // An index outside the list changes nothing; `to` beyond the end appends.
    Q_INVOKABLE void moveItem(int from, int to);
    // A dragged card dropped: `from` and `to` as the list reports them (`to` counted before the
    // removal), so a card dropped below itself lands one place higher than `to`.
    Q_INVOKABLE void dropItem(int from, int to) { moveItem(from, to >= from ? to - 1 : to); }
    // Removes the source at `index` and saves; the current source stays as it is.
    Q_INVOKABLE void deleteItem(int index);
    // A network source (empty content) at the front or at the end of the list, then saved.
    Q_INVOKABLE void addSource(const QString &name, const QString &url, bool first = false);
    // A local-file source (url "", the list text in content) appended to the list, then saved.
    void addLocalSource(const QString &name, const QString &content);
    // Reads a file as UTF-8 text and appends it as a local-file source named after the file. A file
    // that cannot be read, or is not text, leaves the list unchanged and returns false. Accepts a
    // path or a file: URL (what the file picker gives).
    Q_INVOKABLE bool addLocalFile(const QString &pathOrUrl);

    // Loads and parses the current source's channel list: from the network without the HTTP
    // client's own toast, or from the source's content for a local file.
    QCoro::Task<void> getData();
    Q_INVOKABLE void reload() { spawn(getData()); }
    // The error and empty pages' retry loads the channels again.
    void retryLoad() override { reload(); }
    // Groups the channels, shows them and sets the load state (nothing → empty).
    void configData(QList<M3U8Entry> list);
    // Shows parsed groups, with the parse-empty toast when the list held no channel.
    void showParsed(QList<LiveGroup> groups, bool empty);
    // Groups in the order each first occurs ("其他" for channels without a group); channels
    // without a name are called "未知" followed by their index in the whole list.
    static QList<LiveGroup> groupEntries(QList<M3U8Entry> list);

    // The group panel: moves a group between the shown and the hidden tabs.
    Q_INVOKABLE void hideGroup(int index);
    Q_INVOKABLE void showGroup(int index);

Q_SIGNALS:
    void liveSourceListChanged();
    void showGroupListChanged();
    void hideGroupListChanged();
    void currentSourceChanged();

private:
    QVariantList liveSourceListValue() const;
    QVariantList showGroupListValue() const;
    QVariantList hideGroupListValue() const;
    // Shows the groups, then sets the load state (no channel at all → empty).
    void showGroups(QList<LiveGroup> groups, bool empty);
    void setShowGroupList(QList<LiveGroup> groups);
    void setHideGroupList(QList<LiveGroup> groups);

    QList<LiveSource> m_sources;
    QList<LiveGroup> m_showGroups;
    QList<LiveGroup> m_hideGroups;
    QMetaObject::Connection m_sourceSubscription;
    quint64 m_loadSerial = 0;
};
