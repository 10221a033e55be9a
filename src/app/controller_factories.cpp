/*
 * Registers a factory for each controller type that views ask for by name, keyed by the class name
 * in its meta-object. A static flag makes every call after the first do nothing. Most factories
 * ignore their string argument; the class list takes it as a type id, and the add-source factory
 * compares it with its live tag.
 */
#include "app/controller_factories.h"

#include "core/runtime/controllers.h"
#include "features/class_main/class_list_controller.h"
#include "features/class_main/class_main_controller.h"
#include "features/download/down_load_controller.h"
#include "features/home/home_controller.h"
#include "features/setting/setting_controller.h"
#include "features/video_sources/add_source_controller.h"
#include "features/video_sources/video_sources_controller.h"

// The registered name and the meta-object both come from T's staticMetaObject, so a view must ask
// for the exact C++ class name.
template <class T> static void add(std::function<FController *(const QString &)> make) {
    Controllers::registerFactory(QString::fromLatin1(T::staticMetaObject.className()), &T::staticMetaObject, std::move(make));
}

void registerControllerFactories() {
    static bool done = false;
    if (done) return;
    done = true;
    add<HomeController>([](const QString &) { return new HomeController(); });
    add<SettingController>([](const QString &) { return new SettingController(); });
    add<ClassMainController>([](const QString &) { return new ClassMainController(); });
    add<DownLoadController>([](const QString &) { return new DownLoadController(); });
    add<ClassListController>([](const QString &typeId) { return new ClassListController(typeId); });
    add<VideoSourcesController>([](const QString &) { return new VideoSourcesController(); });
    // Any tag other than liveTag, an empty one included, passes true to the constructor.
    add<AddSourceController>([](const QString &tag) { return new AddSourceController(tag != AddSourceController::liveTag); });
}
