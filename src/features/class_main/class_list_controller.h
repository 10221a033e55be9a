#pragma once
// One category of the current source as pages of videos, with pull-down refresh and load-more.

#include "core/runtime/async.h"
#include "core/runtime/f_base_controller.h"
#include "features/common_view/video_list_model.h"

class ClassListController : public FBaseController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("from ClassMainScreens")
    Q_PROPERTY(QString typeId READ typeId CONSTANT)
    Q_PROPERTY(VideoListModel *videoList READ videoList CONSTANT)
public:
    explicit ClassListController(QString typeId) : m_typeId(std::move(typeId)) {}
    void onInit() override;

    // Loads the first page (pull-down) or the next one.
    QCoro::Task<void> getListData(bool isPullDown = true);
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void loadMore();
    // The video at row with `host` set to the current source (what the detail screen opens).
    Q_INVOKABLE QVariant videoForDetail(int row) const;

    const QString &typeId() const { return m_typeId; }
    VideoListModel *videoList() { return &m_videoList; }

private:
    void retryLoad() override { refresh(); }

    QString m_typeId;
    VideoListModel m_videoList{this};
};
