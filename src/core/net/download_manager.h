#pragma once
// The download manager: file transfers keyed by address. Each transfer streams its body into a
// temporary file beside the target and renames it to the target only when the whole body arrived
// with a 2xx status, then reports exactly one of succeeded, failed or paused. A failed or paused
// transfer leaves no target file behind.
//
// Requests, redirects and failures follow the client's one request path (core/net/request_path.h):
// only http and https addresses are fetched, every redirect is checked again, and a failure is
// the same typed HttpError an Http request gives. Transfers run on their own
// QNetworkAccessManager (its network I/O runs on Qt's own worker thread); events are delivered on
// the UI thread, always from the event loop (never from inside the call that caused them).

#include "core/net/request_path.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

struct DownloadHandlers {
    std::function<void()> succeeded;
    std::function<void(const HttpError &error)> failed;
    std::function<void()> paused;
    std::function<void(qint64 received, qint64 total)> progress; // optional
};

enum class DownloadStatus { running, succeeded, failed, paused };

class DownloadManager : public QObject {
    Q_OBJECT
public:
    static DownloadManager &instance();
    // Start-up: creates the manager; a second call does nothing. `enabled` and `frequentEnabled`
    // are the two print switches (transfer events, progress), both off in the client.
    static void initialise(bool enabled = false, bool frequentEnabled = false);
    static bool isInitialised();

    // Fetches `url` into folder/fileName. A transfer is known by its key: the address, unless the
    // caller names a `key` of its own (callers whose transfers of one address must stay apart, like
    // two download tasks listing the same segment). A transfer already known under the key is
    // replaced: when it is still running, its handlers (if attached) get `paused` first. Without
    // `forceRedownload`, a key whose last transfer succeeded into the same file that is still there
    // reports `succeeded` again without fetching. The options give extra headers and time-outs
    // (the method is always GET). The other operations take the key (the address by default).
    void download(const QString &url, const QString &folder, const QString &fileName, DownloadHandlers handlers,
                  const HttpOptions &options = {}, bool forceRedownload = false, const QString &key = {});
    // Look-up: whether the manager holds a transfer for the address (running or ended).
    bool hasTask(const QString &url) const { return m_entries.contains(url); }
    std::optional<DownloadStatus> status(const QString &url) const;
    // Drops the handlers of the address; events still to come for it are not delivered.
    void detachHandlers(const QString &url);
    // Stops a running transfer; its handlers get `paused`. Anything else: nothing happens.
    void pause(const QString &url);
    // Forgets the address; a running transfer stops without any event.
    void forget(const QString &url);
    int runningCount() const;

private:
    struct Entry;
    DownloadManager();
    void start(Entry &entry);
    // Sends the request for the entry's current address.
    void send(Entry &entry);
    // Follows the reply of the entry's request once it has been sent.
    void attach(Entry &entry, QNetworkReply *reply);
    void onMetaData(const QString &url, quint64 id);
    void onReadyRead(const QString &url, quint64 id);
    void onFinished(const QString &url, quint64 id);
    // Drops the reply and the unfinished file of a transfer; its status and handlers stay.
    static void stopTransfer(Entry &e);
    Entry *entryFor(const QString &url, quint64 id);
    // Ends the transfer (closing reply and file) and queues its one event.
    void end(Entry &entry, DownloadStatus status, std::optional<HttpError> error = {});
    void log(const QString &line) const;

    QNetworkAccessManager *m_manager;
    QHash<QString, std::shared_ptr<Entry>> m_entries;
    quint64 m_nextId = 1;
    bool m_enabled = true;
    bool m_frequentEnabled = true;
};
