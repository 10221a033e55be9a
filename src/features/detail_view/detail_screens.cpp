/*
 * Provides the detail screens' QML singleton: it opens a detail controller for a video and handles
 * episode taps and the picture-in-picture button. An episode tap either queues a download or
 * switches playback, depending on the download controller's mode.
 */
#include "features/detail_view/detail_screens.h"

#include "core/runtime/controller_registry.h"
#include "core/runtime/toast.h"
#include "features/download/down_load_controller.h"
#include "player/fpip_controller.h"

DetailScreens *DetailScreens::instance() {
    static DetailScreens *screens = new DetailScreens();
    return screens;
}

DetailScreens *DetailScreens::create(QQmlEngine *, QJSEngine *) { return forQml(instance()); }

VideoDetailController *DetailScreens::open(const QVariant &video) {
    // Anything that does not hold a VideoDetailModel returns null, which QML receives as a null
    // controller.
    if (!video.canConvert<VideoDetailModel>()) return nullptr;
    return forQml(VideoDetailController::forVideo(video.value<VideoDetailModel>()));
}

bool DetailScreens::tapEpisode(VideoDetailController *controller, int index) {
    // A null controller or an index outside the play list does nothing and keeps the panel open.
    if (!controller || index < 0 || index >= controller->playList().size()) return false;
    const SingleVideoModel &episode = controller->playList().at(index);
    auto *downloads = getOrPutController<DownLoadController>();
    if (downloads->isDownloadMode()) {
        // Any entry in the download map counts as already added, whether its value is empty (still
        // downloading) or a name (finished).
        if (downloads->allLoadValue(episode.url)) Toast::showTopToast(QStringLiteral("已添加..."));
        else downloads->addEpisode(episode.vodName, episode.title, episode.url);
        return false;
    }
    // Tapping the episode that is already playing does not restart it, but still closes the panel.
    if (index != controller->playIndex()) controller->playEpisode(index);
    return true;
}

void DetailScreens::pictureInPicture(VideoDetailController *controller) {
    if (!controller) return;
    // Playback is started before the handover, so the small window receives a player that is
    // running.
    if (!controller->isPlay()) controller->play();
    getOrPutController<FPiPController>()->open(controller->playerAdapter(), controller->displayTitle());
}
