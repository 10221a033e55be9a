#include "core/net/download_manager.h"

#include "core/net/http.h"
#include "core/runtime/error_zone.h"
#include "core/store/f_file.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

void dropReply(QNetworkReply *reply) {
    reply->disconnect();
    if (!reply->isFinished()) reply->abort();
    reply->deleteLater();
}

} // namespace

struct DownloadManager::Entry {
    QString url;
    QString folder;
    QString fileName;
    QList<QPair<QByteArray, QByteArray>> headers;
    DownloadHandlers handlers;
    bool attached = true;
    DownloadStatus status = DownloadStatus::running;
    quint64 id = 0;    // one id per transfer; events of an older transfer are dropped
    QUrl current;      // the address being fetched (after redirects)
    int hops = 0;
    bool headersChecked = false;
    QNetworkReply *reply = nullptr;
    std::unique_ptr<PartFile> file;

    QString target() const { return folder + u'/' + fileName; }
};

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
    for (const auto &e : m_entries) n += e->status == DownloadStatus::running;
    return n;
}

void DownloadManager::download(const QString &url, const QString &folder, const QString &fileName,
                               DownloadHandlers handlers, const QList<QPair<QByteArray, QByteArray>> &headers,
                               bool forceRedownload) {
    std::shared_ptr<Entry> old = m_entries.value(url);
    if (old && old->status == DownloadStatus::running) {
        // Replaced while running: the old transfer's handlers hear that it stopped.
        stopTransfer(*old);
        old->status = DownloadStatus::paused;
        if (old->attached && old->handlers.paused)
            QMetaObject::invokeMethod(this, [paused = old->handlers.paused] { paused(); }, Qt::QueuedConnection);
    }
    auto entry = std::make_shared<Entry>();
    entry->url = url;
    entry->folder = folder;
    entry->fileName = fileName;
    entry->headers = headers;
    entry->handlers = std::move(handlers);
    entry->id = m_nextId++;
    m_entries.insert(url, entry);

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
    if (!Http::isAllowedUrl(e.current)) {
        end(e, DownloadStatus::failed, Http::refusedUrlText(e.url, false));
        return;
    }
    if (!QDir().mkpath(e.folder)) {
        end(e, DownloadStatus::failed, QStringLiteral("无法创建文件夹：%1").arg(e.folder));
        return;
    }
    e.file = std::make_unique<PartFile>(e.target());
    if (!e.file->open()) {
        end(e, DownloadStatus::failed, QStringLiteral("无法写入文件：%1").arg(e.file->errorString()));
        return;
    }
    log(QStringLiteral("start %1").arg(e.url));

    e.hops = 0;
    send(e);
}

void DownloadManager::send(Entry &e) {
    // One request per hop: no cookies, the client's base header, the caller's headers.
    QNetworkRequest req(e.current);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    req.setRawHeader("user-agent", " "); // the empty base header of Http (Qt would put its own)
    for (const auto &[name, value] : e.headers) req.setRawHeader(name, value);

    e.headersChecked = false;
    QNetworkReply *reply = m_manager->get(req);
    e.reply = reply;
    const QString url = e.url;
    const quint64 id = e.id;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, url, id] { onMetaData(url, id); });
    connect(reply, &QNetworkReply::readyRead, this, [this, url, id] { onReadyRead(url, id); });
    connect(reply, &QNetworkReply::finished, this, [this, url, id] { onFinished(url, id); });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, url, id](qint64 received, qint64 total) {
        Entry *entry = entryFor(url, id);
        if (!entry) return;
        if (m_frequentEnabled) log(QStringLiteral("progress %1 %2/%3").arg(url).arg(received).arg(total));
        if (entry->attached && entry->handlers.progress) entry->handlers.progress(received, total);
    });
}

void DownloadManager::stopTransfer(Entry &e) {
    if (e.reply) dropReply(e.reply);
    e.reply = nullptr;
    if (e.file) e.file->cancelWriting(); // no effect after a commit
    e.file.reset();
}

DownloadManager::Entry *DownloadManager::entryFor(const QString &url, quint64 id) {
    auto it = m_entries.find(url);
    if (it == m_entries.end() || (*it)->id != id || (*it)->status != DownloadStatus::running) return nullptr;
    return it->get();
}

void DownloadManager::onMetaData(const QString &url, quint64 id) {
    Entry *e = entryFor(url, id);
    if (!e || e->headersChecked) return;
    const QVariant statusValue = e->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusValue.isValid()) return; // not an answer yet (the transfer's end decides)
    e->headersChecked = true;
    const int status = statusValue.toInt();
    const QByteArray location = e->reply->rawHeader("Location");
    if (Http::isRedirectStatus(status) && !location.isEmpty()) {
        if (e->hops >= Http::maxRedirects) {
            end(*e, DownloadStatus::failed, Http::tooManyRedirectsText());
            return;
        }
        const QUrl next = e->current.resolved(QUrl::fromEncoded(location.trimmed()));
        if (!Http::isAllowedUrl(next)) {
            end(*e, DownloadStatus::failed, Http::refusedUrlText(next.toString(), true));
            return;
        }
        dropReply(e->reply);
        e->reply = nullptr;
        ++e->hops;
        // The same file, still empty: nothing of the redirect's body was written.
        e->current = next;
        send(*e);
        return;
    }
    if (status < 200 || status > 299) end(*e, DownloadStatus::failed, QStringLiteral("请求失败：服务器返回 %1").arg(status));
}

void DownloadManager::onReadyRead(const QString &url, quint64 id) {
    Entry *e = entryFor(url, id);
    if (!e) return;
    if (!e->headersChecked) {
        onMetaData(url, id);
        if (!(e = entryFor(url, id)) || !e->headersChecked) return;
    }
    const QByteArray data = e->reply->readAll();
    if (!data.isEmpty() && e->file->write(data) != data.size())
        end(*e, DownloadStatus::failed, QStringLiteral("写入文件失败：%1").arg(e->file->errorString()));
}

void DownloadManager::onFinished(const QString &url, quint64 id) {
    Entry *e = entryFor(url, id);
    if (!e) return;
    if (!e->headersChecked) {
        onMetaData(url, id);
        if (!(e = entryFor(url, id))) return; // failed or redirected
        if (!e->headersChecked && e->reply->error() == QNetworkReply::NoError) {
            end(*e, DownloadStatus::failed, QStringLiteral("网络请求失败：没有应答"));
            return;
        }
    }
    if (e->reply->error() != QNetworkReply::NoError) {
        end(*e, DownloadStatus::failed, QStringLiteral("网络请求失败：%1").arg(e->reply->errorString()));
        return;
    }
    const QByteArray rest = e->reply->readAll();
    if (!rest.isEmpty() && e->file->write(rest) != rest.size()) {
        end(*e, DownloadStatus::failed, QStringLiteral("写入文件失败：%1").arg(e->file->errorString()));
        return;
    }
    // The temporary file becomes the target in one rename.
    if (!e->file->commit()) {
        end(*e, DownloadStatus::failed, QStringLiteral("写入文件失败：%1").arg(e->file->errorString()));
        return;
    }
    end(*e, DownloadStatus::succeeded);
}

void DownloadManager::end(Entry &e, DownloadStatus status, const QString &message) {
    e.status = status;
    stopTransfer(e);
    log(QStringLiteral("%1 %2 %3").arg(status == DownloadStatus::succeeded ? "succeeded" : status == DownloadStatus::failed ? "failed" : "paused", e.url, message));
    const QString url = e.url;
    const quint64 id = e.id;
    // Delivered from the event loop, and only while the transfer is still the address's current one
    // with its handlers attached.
    QMetaObject::invokeMethod(
        this,
        [this, url, id, status, message] {
            auto it = m_entries.find(url);
            if (it == m_entries.end() || (*it)->id != id || !(*it)->attached) return;
            const DownloadHandlers h = (*it)->handlers;
            switch (status) {
            case DownloadStatus::succeeded:
                if (h.succeeded) h.succeeded();
                break;
            case DownloadStatus::failed:
                if (h.failed) h.failed(message);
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
    if (it == m_entries.end() || (*it)->status != DownloadStatus::running) return;
    end(**it, DownloadStatus::paused);
}

void DownloadManager::forget(const QString &url) {
    std::shared_ptr<Entry> e = m_entries.take(url);
    if (e) stopTransfer(*e);
}
