#pragma once
// Awaiting a network reply up to a point without holding up the event loop: its status and
// headers (or its end), or its first body bytes (or its end). The first of the two signals resumes
// the coroutine, once; the other is cut.
//
// Keep the awaiter named (`ReplyWait wait{...}; co_await wait;`): GCC 12 may destroy a temporary
// awaiter of a co_await twice.

#include <QList>
#include <QMetaObject>

#include <coroutine>
#include <memory>

class QNetworkReply;

class ReplyWait {
public:
    enum class Until { headers, firstBytes };
    ReplyWait(QNetworkReply *reply, Until until) : m_reply(reply), m_until(until) {}

    bool await_ready() const;
    void await_suspend(std::coroutine_handle<> handle);
    void await_resume() const {}

private:
    QNetworkReply *m_reply;
    Until m_until;
    // Shared with the connected handlers, which may outlive this awaiter by a signal.
    std::shared_ptr<QList<QMetaObject::Connection>> m_connections = std::make_shared<QList<QMetaObject::Connection>>();
};
