/*
 * Hands QML one singleton whose methods return the registry's controllers, taken with
 * getOrPutController and passed through forQml.
 */
#include "features/favorite_list/favorite_screens.h"

#include "core/runtime/controller_registry.h"

FavoriteScreens *FavoriteScreens::instance() {
    // Created on the first call and never deleted, so QML and C++ get the same object.
    static FavoriteScreens *screens = new FavoriteScreens();
    return screens;
}

FavoriteScreens *FavoriteScreens::create(QQmlEngine *, QJSEngine *) { return forQml(instance()); }

FavoriteListController *FavoriteScreens::favorites() { return forQml(getOrPutController<FavoriteListController>()); }

BrowserHistoryController *FavoriteScreens::history() { return forQml(getOrPutController<BrowserHistoryController>()); }
