/*
 * A QML singleton hands QML the registry's LiveController through forQml. It passes channel
 * playback to HomeController and turns the picker's file into a local source, with a toast when
 * the file cannot be used.
 */
#include "features/live/live_screens.h"

#include "core/runtime/controller_registry.h"
#include "core/runtime/toast.h"
#include "features/home/home_controller.h"

LiveScreens *LiveScreens::instance() {
    // The singleton is created on the first call and never deleted, so create gives QML the same
    // object that C++ uses.
    static LiveScreens *screens = new LiveScreens();
    return screens;
}

LiveScreens *LiveScreens::create(QQmlEngine *, QJSEngine *) { return forQml(instance()); }

LiveController *LiveScreens::live() { return forQml(getOrPutController<LiveController>()); }

void LiveScreens::playChannel(const QString &name, const QString &url) {
    getOrPutController<HomeController>()->startFloatVideo(name, url, QString(), true);
}

bool LiveScreens::addLocalFile(const QString &path) {
    // An empty path returns false without a toast; only a file that the controller fails to read
    // gets the toast.
    if (path.isEmpty()) return false;
    if (live()->addLocalFile(path)) return true;
    Toast::showToast(QStringLiteral("无法读取该文件，请选择文本格式的 m3u 或 txt 文件"));
    return false;
}
