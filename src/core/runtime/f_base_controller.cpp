/*
 * Implements the load-state machine and the lazily created refresh controller that asynchronous
 * screens share. The setters emit a change signal only when the value actually changes.
 * finishRefresh clears the no-more footer, so a refreshed list can load further pages again.
 */
#include "core/runtime/f_base_controller.h"

#include <QMetaEnum>

QString loadStateText(LoadStateEnum state) {
    // Uses the Q_ENUM name: success gives "LoadStateEnum.success".
    return QStringLiteral("LoadStateEnum.") + QString::fromLatin1(QMetaEnum::fromType<LoadStateEnum>().valueToKey(int(state)));
}

void RefreshController::finishRefresh() { Q_EMIT refreshFinished(); }

void RefreshController::finishLoad(bool noMore) {
    if (m_noMore != noMore) {
        m_noMore = noMore;
        Q_EMIT noMoreChanged();
    }
    // loadFinished is emitted on every call, so the footer stops spinning even when noMore is
    // unchanged.
    Q_EMIT loadFinished(noMore);
}

void RefreshController::resetFooter() {
    if (!m_noMore) return;
    m_noMore = false;
    Q_EMIT noMoreChanged();
}

void FBaseController::setLoadState(LoadStateEnum state) {
    if (m_loadState == state) return;
    m_loadState = state;
    Q_EMIT loadStateChanged();
}

void FBaseController::change(bool hasData, bool isEmptyList, const std::optional<QString> &error) {
    if (!hasData) {
        if (!error) setLoadState(LoadStateEnum::empty);
        else if (m_loadState == LoadStateEnum::loading) setLoadState(LoadStateEnum::error);
        return;
    }
    setLoadState(isEmptyList ? LoadStateEnum::empty : LoadStateEnum::success);
}

RefreshController *FBaseController::refreshController() {
    // Parented to this controller, so it is deleted with it.
    if (!m_refresh) m_refresh = new RefreshController(this);
    return m_refresh;
}

void FBaseController::finishRefresh() {
    refreshController()->finishRefresh();
    // Signals the refresh end first, then reopens the footer that an earlier noMore closed.
    refreshController()->resetFooter();
}

void FBaseController::finishLoad(bool noMore) { refreshController()->finishLoad(noMore); }

void FBaseController::retry() {
    // The state changes before retryLoad runs, so a load that finishes synchronously can still set
    // its own outcome afterwards.
    setLoadState(LoadStateEnum::loading);
    retryLoad();
}
