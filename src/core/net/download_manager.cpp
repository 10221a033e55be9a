/*
 * Runs file downloads keyed by address or caller key, each streaming its body into a part file
 * that is committed to the target only after the whole answer arrives. download() builds an Entry
 * with a fresh id and stores it in m_entries; start() opens the part file, and send() queues a hop
 * through RequestPath whose reply attach() wires to onMetaData, onReadyRead, onFinished and
 * progress. Every reply callback captures only the key and id and looks the entry up again through
 * entryFor, so events of a replaced, forgotten or ended transfer are dropped. Each transfer ends
 * through end(), which drops the reply and the unfinished file and queues the one event for the
 * handlers.
 */
#include "core/net/download_manager.h"

#include "core/runtime/error_zone.h"
#include "core/store/f_file.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// Local disk failures carry status 0, since no HTTP answer is involved.
HttpError fileError(const QString &message) { return {HttpErrorKind::localFile, message, 0}; }

// Disconnecting first means no further signal of this reply reaches the manager's lambdas, even
// while the abort is being processed.
void dropReply(QNetworkReply *reply) {
    reply->disconnect();
    if (!reply->isFinished()) reply->abort();
    reply->deleteLater();
}

} // namespace

// One transfer's state; it is shared through m_entries and reached from callbacks only by its key
// and id.
struct DownloadManager::Entry {
    QString key; // what the transfer is known by (its address unless the caller named a key)
    QString url;
    QString folder;
    QString fileName;
    HttpOptions options;
    DownloadHandlers handlers;
    // Cleared by detachHandlers; while false, neither progress nor the queued end event calls the
    // handlers.
    bool attached = true;
    DownloadStatus status = DownloadStatus::running;
    quint64 id = 0;    // one id per transfer; events of an older transfer are dropped
    QUrl current;      // the address being fetched (after redirects)
    // Redirects followed so far, passed to RequestPath::next on each answer.
    int hops = 0;
    // Set once the current hop's answer has been judged; each new hop resets it in send().
    bool headersChecked = false;
    RequestPath::PendingPtr pending; // the hop while it waits for a connection of its host
    QNetworkReply *reply = nullptr;
    std::unique_ptr<PartFile> file;

    QString target() const { return folder + u'/' + fileName; }
};

// Makes initialise() take effect once per run; later calls keep the first switches.
static bool g_initialised = false;

DownloadManager::DownloadManager() : m_manager(new QNetworkAccessManager(this)) {
    // Redirects are followed here, every new address checked like the first one.
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

DownloadManager &DownloadManager::instance() {
    // Created on first use on the UI thread and kept for the run (no transfer outlives it at exit).
    static DownloadManager *manager = new DownloadManager();
    return *manager;
}

void DownloadManager::initialise(bool enabled, bool frequentEnabled) {
    if (g_initialised) return;
    g_initialised = true;
    DownloadManager &m = instance();
    m.m_enabled = enabled;
    m.m_frequentEnabled = frequentEnabled;
}

bool DownloadManager::isInitialised() { return g_initialised; }

void DownloadManager::log(const QString &line) const {
    if (m_enabled) mivoPrint(QStringLiteral("DownloadManager: ") + line);
}

std::optional<DownloadStatus> DownloadManager::status(const QString &url) const {
    auto it = m_entries.constFind(url);
    if (it == m_entries.cend()) return std::nullopt;
    return (*it)->status;
}

int DownloadManager::runningCount() const {
    int n = 0;
    // The comparison counts as 0 or 1, so n ends as the number of running entries.
    for (const auto &e : m_entries) n += e->status == DownloadStatus::running;
    return n;
}

void DownloadManager::download(const QString &url, const QString &folder, const QString &fileName,
                               DownloadHandlers handlers, const HttpOptions &options, bool forceRedownload,
                               const QString &key) {
    const QString id = key.isEmpty() ? url : key;
    std::shared_ptr<Entry> old = m_entries.value(id);
    if (old && old->status == DownloadStatus::running) {
        // Replaced while running: the old transfer's handlers hear that it stopped.
        stopTransfer(*old);
        old->status = DownloadStatus::paused;
        if (old->attached && old->handlers.paused)
            QMetaObject::invokeMethod(this, [paused = old->handlers.paused] { paused(); }, Qt::QueuedConnection);
    }
    auto entry = std::make_shared<Entry>();
    entry->key = id;
    entry->url = url;
    entry->folder = folder;
    entry->fileName = fileName;
    entry->options = options;
    entry->options.method = QStringLiteral("GET");
    entry->handlers = std::move(handlers);
    // Ids start at 1 and only increase, so a replacement under the same key never matches the ids
    // its predecessor's callbacks captured.
    entry->id = m_nextId++;
    m_entries.insert(id, entry);

    // The new entry is already stored, so the succeeded event queued here finds it by its id and
    // reaches the new handlers.
    if (!forceRedownload && old && old->status == DownloadStatus::succeeded && old->target() == entry->target() &&
        QFileInfo(entry->target()).isFile()) {
        log(QStringLiteral("already downloaded %1").arg(url));
        end(*entry, DownloadStatus::succeeded);
        return;
    }
    start(*entry);
}

void DownloadManager::start(Entry &e) {
    e.current = QUrl(e.url);
    if (!RequestPath::isAllowedUrl(e.current)) {
        end(e, DownloadStatus::failed, RequestPath::refusedAddress(e.url, false));
        return;
    }
    // Folder and part file are prepared before any request, so a disk problem fails the transfer
    // without touching the network.
    if (!QDir().mkpath(e.folder)) {
        end(e, DownloadStatus::failed, fileError(QStringLiteral("无法创建文件夹：%1").arg(e.folder)));
        return;
    }
    e.file = std::make_unique<PartFile>(e.target());
    if (!e.file->open()) {
        end(e, DownloadStatus::failed, fileError(QStringLiteral("无法写入文件：%1").arg(e.file->errorString())));
        return;
    }
    log(QStringLiteral("start %1").arg(e.url));

    e.hops = 0;
    send(e);
}

void DownloadManager::send(Entry &e) {
    e.headersChecked = false;
    // Key and id are captured instead of the Entry, which may be replaced or forgotten before the
    // host frees a connection.
    const QString url = e.key;
    const quint64 id = e.id;
    // Called at once or once the host has a free connection; a transfer stopped meanwhile has
    // dropped its pending hop, so this only runs for the current one.
    e.pending = RequestPath::send(*m_manager, e.current, "GET", e.options, [this, url, id](QNetworkReply *reply) {
        // A hop whose transfer is gone still gets a reply; it is dropped so its connection is
        // released.
        if (Entry *entry = entryFor(url, id))
            attach(*entry, reply);
        else
            dropReply(reply);
    });
}

void DownloadManager::attach(Entry &e, QNetworkReply *reply) {
    e.reply = reply;
    const QString url = e.key;
    const quint64 id = e.id;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, url, id] { onMetaData(url, id); });
    connect(reply, &QNetworkReply::readyRead, this, [this, url, id] { onReadyRead(url, id); });
    connect(reply, &QNetworkReply::finished, this, [this, url, id] { onFinished(url, id); });
    // Progress goes to the handlers only while the transfer is current, running and attached.
    connect(reply, &QNetworkReply::downloadProgress, this, [this, url, id](qint64 received, qint64 total) {
        Entry *entry = entryFor(url, id);
        if (!entry) return;
        if (m_frequentEnabled)
            log(QStringLiteral("progress %1 %2/%3").arg(entry->url, QString::number(received), QString::number(total)));
        if (entry->attached && entry->handlers.progress) entry->handlers.progress(received, total);
    });
}

void DownloadManager::stopTransfer(Entry &e) {
    // Resetting the pending hop withdraws it from its host's queue, so its send callback does not
    // run.
    e.pending.reset();
    if (e.reply) dropReply(e.reply);
    e.reply = nullptr;
    if (e.file) e.file->cancelWriting(); // no effect after a commit
    e.file.reset();
}

DownloadManager::Entry *DownloadManager::entryFor(const QString &url, quint64 id) {
    auto it = m_entries.find(url);
    // Only a running entry with the same id counts, so late signals of an ended or replaced
    // transfer do nothing.
    if (it == m_entries.end() || (*it)->id != id || (*it)->status != DownloadStatus::running) return nullptr;
    return it->get();
}

void DownloadManager::onMetaData(const QString &url, quint64 id) {
    Entry *e = entryFor(url, id);
    if (!e || e->headersChecked) return;
    // The header state stays unchecked, so a later readyRead or finished signal judges the answer
    // again.
    if (RequestPath::statusOf(e->reply) == 0) return; // not an answer yet (the transfer's end decides)
    e->headersChecked = true;
    const RequestPath::Next next = RequestPath::next(e->current, e->hops, e->reply);
    if (next.error) {
        end(*e, DownloadStatus::failed, next.error);
        return;
    }
    if (next.url) {
        // Nothing from the redirect's body has been written, because readyRead waits until
        // headersChecked is set.
        dropReply(e->reply);
        e->reply = nullptr;
        ++e->hops;
        // The same file, still empty: nothing of the redirect's body was written.
        e->current = *next.url;
        send(*e);
        return;
    }
    // An answer that is neither a redirect nor accepted ends the transfer here, before any of its
    // body reaches the file.
    if (auto failure = RequestPath::failureOf(e->reply)) end(*e, DownloadStatus::failed, failure);
}

void DownloadManager::onReadyRead(const QString &url, quint64 id) {
    Entry *e = entryFor(url, id);
    if (!e) return;
    if (!e->headersChecked) {
        onMetaData(url, id);
        // onMetaData may have ended the transfer (no entry) or sent a redirect (headersChecked
        // reset), and in both cases no data is written.
        if (!(e = entryFor(url, id)) || !e->headersChecked) return;
    }
    const QByteArray data = e->reply->readAll();
    // A short write, e.g. 4096 bytes given and fewer written, fails the transfer with the part
    // file's error text.
    if (!data.isEmpty() && e->file->write(data) != data.size())
        end(*e, DownloadStatus::failed, fileError(QStringLiteral("写入文件失败：%1").arg(e->file->errorString())));
}

void DownloadManager::onFinished(const QString &url, quint64 id) {
    Entry *e = entryFor(url, id);
    if (!e) return;
    if (!e->headersChecked) {
        onMetaData(url, id);
        if (!(e = entryFor(url, id))) return; // failed or redirected
    }
    if (auto failure = RequestPath::failureOf(e->reply)) {
        end(*e, DownloadStatus::failed, failure);
        return;
    }
    // Bytes not yet read at the finish are written before the commit, so the target holds the
    // whole body.
    const QByteArray rest = e->reply->readAll();
    if (!rest.isEmpty() && e->file->write(rest) != rest.size()) {
        end(*e, DownloadStatus::failed, fileError(QStringLiteral("写入文件失败：%1").arg(e->file->errorString())));
        return;
    }
    // The temporary file becomes the target in one rename.
    if (!e->file->commit()) {
        end(*e, DownloadStatus::failed, fileError(QStringLiteral("写入文件失败：%1").arg(e->file->errorString())));
        return;
    }
    end(*e, DownloadStatus::succeeded);
}

// The status is set before the reply is dropped, so any signal the drop raises finds the entry no
// longer running.
void DownloadManager::end(Entry &e, DownloadStatus status, std::optional<HttpError> error) {
    e.status = status;
    stopTransfer(e);
    log(QStringLiteral("%1 %2 %3").arg(status == DownloadStatus::succeeded ? "succeeded" : status == DownloadStatus::failed ? "failed" : "paused", e.url,
                                        error ? error->message : QString()));
    const QString url = e.key;
    const quint64 id = e.id;
    // Delivered from the event loop, and only while the transfer is still the address's current one
    // with its handlers attached.
    QMetaObject::invokeMethod(
        this,
        [this, url, id, status, error = std::move(error)] {
            auto it = m_entries.find(url);
            // The event is dropped when the key now holds a newer transfer or the handlers were
            // detached.
            if (it == m_entries.end() || (*it)->id != id || !(*it)->attached) return;
            // A copy, so a handler that replaces or forgets this entry does not destroy the
            // function being run.
            const DownloadHandlers h = (*it)->handlers;
            switch (status) {
            case DownloadStatus::succeeded:
                if (h.succeeded) h.succeeded();
                break;
            case DownloadStatus::failed:
                // A failure queued without an error reports a default HttpError.
                if (h.failed) h.failed(error.value_or(HttpError{}));
                break;
            case DownloadStatus::paused:
                if (h.paused) h.paused();
                break;
            case DownloadStatus::running: break;
            }
        },
        Qt::QueuedConnection);
}

void DownloadManager::detachHandlers(const QString &url) {
    auto it = m_entries.find(url);
    if (it == m_entries.end()) return;
    (*it)->attached = false;
    (*it)->handlers = {};
}

void DownloadManager::pause(const QString &url) {
    auto it = m_entries.find(url);
    // Ended and unknown transfers are left alone, so no second end event is queued.
    if (it == m_entries.end() || (*it)->status != DownloadStatus::running) return;
    end(**it, DownloadStatus::paused);
}

void DownloadManager::forget(const QString &url) {
    // Removing the entry first means the queued events and callbacks of this transfer no longer
    // find it, and stopTransfer alone queues no event.
    std::shared_ptr<Entry> e = m_entries.take(url);
    if (e) stopTransfer(*e);
}
