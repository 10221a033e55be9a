/*
 * Loads the videos of one category of the current source page by page into a VideoListModel. A
 * refresh resets the page counter and replaces the rows, while loadMore asks for the next page and
 * appends to them. The results drive the base controller's refresh and load-more state.
 */
#include "features/class_main/class_list_controller.h"

#include "catalogue/api.h"
#include "core/runtime/async.h"
#include "core/runtime/controller_registry.h"
#include "features/home/home_controller.h"
#include "features/setting/setting_controller.h"

// The first load counts as a pull-down, so it requests page 1 and replaces the list.
void ClassListController::onInit() { spawn(getListData()); }

void ClassListController::refresh() { spawn(getListData(true)); }
void ClassListController::loadMore() { spawn(getListData(false)); }

QCoro::Task<void> ClassListController::getListData(bool isPullDown) {
    // A pull-down sets page to 0 before the increment, so refresh always asks for page 1. loadMore
    // asks for the page after the last one requested, for example 3 after pages 1 and 2.
    if (isPullDown) page = 0;
    page += 1;
    const int requested = page;
    // The source is read when the request starts, so a page already in flight still uses the
    // source that was current then.
    const VideoHostSource source = getOrPutController<SettingController>()->setModel().currentSource;
    QPointer<ClassListController> self(this);
    std::optional<QList<VideoDetailModel>> result = co_await API::getListDetailData(m_typeId, requested, source);
    // The controller may be removed from the registry while the request awaits, and then nothing
    // is touched.
    if (!self) co_return;
    if (!result) {
        change(false, false, QStringLiteral("数据获取失败"));
        finishRefresh();
        // A failed request ends both the refresh and the load-more indicators, and finishLoad gets
        // true.
        finishLoad(true);
        co_return;
    }
    if (isPullDown) m_videoList.replace(*result);
    else m_videoList.append(*result);
    finishRefresh();
    // finishLoad gets true when the page came back empty, which marks the end of the list.
    finishLoad(result->isEmpty());
    change(m_videoList.videos());
}

QVariant ClassListController::videoForDetail(int row) const {
    if (row < 0 || row >= m_videoList.count()) return {};
    // The model is copied so that setting host does not change the row the grid shows.
    VideoDetailModel v = m_videoList.videos()[row];
    v.host = HomeController::currentSource();
    return QVariant::fromValue(v);
}
