#pragma once
// Controllers of screens that load asynchronously: a load state, a page counter and the controls of
// a pull-to-refresh list.

#include "core/runtime/controller.h"

#include <QList>
#include <QQmlEngine>

#include <optional>

namespace LoadStateNs {
Q_NAMESPACE
QML_NAMED_ELEMENT(LoadStateEnum)
enum class LoadStateEnum { loading, success, error, empty };
Q_ENUM_NS(LoadStateEnum)
} // namespace LoadStateNs
using LoadStateNs::LoadStateEnum;

// "LoadStateEnum." followed by the value name.
QString loadStateText(LoadStateEnum state);

// The pull-to-refresh list's controller: the list shows its header or footer busy until the
// controller reports the end of a refresh or a load.
class RefreshController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by a controller")
    Q_PROPERTY(bool noMore READ noMore NOTIFY noMoreChanged)
public:
    using QObject::QObject;
    bool noMore() const { return m_noMore; }
    void finishRefresh();
    void finishLoad(bool noMore);
    void resetFooter();

Q_SIGNALS:
    void refreshFinished();
    void loadFinished(bool noMore);
    void noMoreChanged();

private:
    bool m_noMore = false;
};

class FBaseController : public FController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created by the registry")
    Q_PROPERTY(LoadStateNs::LoadStateEnum loadState READ loadState WRITE setLoadState NOTIFY loadStateChanged)
    Q_PROPERTY(RefreshController *refreshController READ refreshController CONSTANT)
public:
    using FController::FController;

    LoadStateEnum loadState() const { return m_loadState; }
    void setLoadState(LoadStateEnum state);

    int page = 1;

    // The outcome of a request as a load state: no data and no error is `empty`; no data with an
    // error is `error` only while loading (shown content stays); an empty list is `empty`; anything
    // else is `success`.
    void change(bool hasData, bool isEmptyList, const std::optional<QString> &error);
    template <class T> void change(const std::optional<QList<T>> &data, const std::optional<QString> &error = {}) {
        change(data.has_value(), data && data->isEmpty(), error);
    }
    template <class T> void change(const QList<T> &data) { change(true, data.isEmpty(), std::nullopt); }
    template <class T> void change(const std::optional<T> &data, const std::optional<QString> &error = {}) {
        change(data.has_value(), false, error);
    }

    RefreshController *refreshController();
    // The error and empty pages' retry: the state is `loading` at once (the spinner shows before
    // any request leaves), then the controller loads again (retryLoad).
    Q_INVOKABLE void retry();
    Q_INVOKABLE void finishRefresh();
    Q_INVOKABLE void finishLoad(bool noMore);

Q_SIGNALS:
    void loadStateChanged();

protected:
    // What retry() runs after the state went back to loading; nothing by default.
    virtual void retryLoad() {}

private:
    LoadStateEnum m_loadState = LoadStateEnum::loading;
    RefreshController *m_refresh = nullptr;
};
