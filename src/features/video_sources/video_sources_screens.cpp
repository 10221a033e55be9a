/*
 * Hands QML the source screens' controllers: the singleton is one instance created on first use,
 * and each controller comes from the registry through getOrPutController and is passed through
 * forQml.
 */
#include "features/video_sources/video_sources_screens.h"

#include "core/runtime/controller_registry.h"

VideoSourcesScreens *VideoSourcesScreens::instance() {
    static VideoSourcesScreens *screens = new VideoSourcesScreens();
    return screens;
}

VideoSourcesScreens *VideoSourcesScreens::create(QQmlEngine *, QJSEngine *) { return forQml(instance()); }

VideoSourcesController *VideoSourcesScreens::videoSources() { return forQml(getOrPutController<VideoSourcesController>()); }

AddSourceController *VideoSourcesScreens::addSource(bool live) {
    // An empty tag stands for the video source's controller and liveTag for the live one; the
    // factory's constructor gets the negation of live.
    const QString tag = live ? AddSourceController::liveTag : QString();
    return forQml(getOrPutController<AddSourceController>([&] { return new AddSourceController(!live); }, tag));
}
