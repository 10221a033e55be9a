/*
 * Provides the category screens' QML singleton, which hands out registry-owned controllers: a
 * fresh ClassMainController per category home, and one ClassListController per type id.
 */
#include "features/class_main/class_main_screens.h"

#include "core/runtime/controller_registry.h"

ClassMainScreens *ClassMainScreens::instance() {
    // The singleton is created once on first use and is never deleted, so the pointer returned to
    // QML stays valid.
    static ClassMainScreens *screens = new ClassMainScreens();
    return screens;
}

ClassMainScreens *ClassMainScreens::create(QQmlEngine *, QJSEngine *) { return forQml(instance()); }

ClassMainController *ClassMainScreens::putClassMain() {
    // Removing the registered controller first makes getOrPutController build a new one, so each
    // new category home starts with a fresh load.
    ControllerRegistry::instance().remove<ClassMainController>();
    return forQml(getOrPutController<ClassMainController>());
}

ClassListController *ClassMainScreens::classList(const QString &typeId) {
    // The type id is the registry key, and the factory runs only when no controller exists for
    // that id. deleteSubController removes controllers by the same key.
    return forQml(getOrPutController<ClassListController>([&] { return new ClassListController(typeId); }, typeId));
}
