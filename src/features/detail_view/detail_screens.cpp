#include "features/detail_view/detail_screens.h"

#include "core/runtime/controller_registry.h"
#include "core/runtime/toast.h"

DetailScreens *DetailScreens::instance() {
    static DetailScreens *screens = new DetailScreens();
    return screens;
}

DetailScreens *DetailScreens::create(QQmlEngine *, QJSEngine *) { return forQml(instance()); }

VideoDetailController *DetailScreens::open(const QVariant &video) {
    if (!video.canConvert<VideoDetailModel>()) return nullptr;
    return forQml(VideoDetailController::forVideo(video.value<VideoDetailModel>()));
}

void DetailScreens::cast(QObject *) { Toast::showTopToast(QStringLiteral("投屏暂不可用")); }
