/*
 * Resumes a coroutine once a reply has finished or reached the wanted point. await_ready skips
 * suspension when that point has already passed; otherwise both signals share one handler, which
 * cuts every connection before its single resume.
 */
#include "core/net/reply_wait.h"

#include <QNetworkReply>

bool ReplyWait::await_ready() const {
    if (m_reply->isFinished()) return true;
    // A valid status attribute marks that the status line and headers have come in.
    return m_until == Until::headers ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()
                                     : m_reply->bytesAvailable() > 0;
}

void ReplyWait::await_suspend(std::coroutine_handle<> handle) {
    auto connections = m_connections;
    auto resume = [connections, handle] {
        if (connections->isEmpty()) return; // already resumed
        for (const auto &c : std::as_const(*connections)) QObject::disconnect(c);
        connections->clear();
        handle.resume();
    };
    if (m_until == Until::headers)
        connections->append(QObject::connect(m_reply, &QNetworkReply::metaDataChanged, m_reply, resume));
    else
        connections->append(QObject::connect(m_reply, &QNetworkReply::readyRead, m_reply, resume));
    connections->append(QObject::connect(m_reply, &QNetworkReply::finished, m_reply, resume));
}
