#pragma once
// The controller registry: at most one controller per (type, tag). A controller put while a screen
// (route) is current belongs to that screen and is removed, with its close hook, when the screen
// leaves the navigation stack. Controllers put before the first screen live for the run.

#include "core/runtime/controller.h"
#include "core/runtime/errors.h"

#include <QHash>
#include <QJSEngine>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class ControllerRegistry : public QObject {
    Q_OBJECT
public:
    static ControllerRegistry &instance();

    template <class T> T *put(T *controller, const QString &tag = {}) {
        putObject(&T::staticMetaObject, controller, tag);
        return controller;
    }
    template <class T> T *find(const QString &tag = {}) const {
        return static_cast<T *>(findObject(&T::staticMetaObject, tag));
    }
    template <class T> bool isRegistered(const QString &tag = {}) const {
        return lookup(&T::staticMetaObject, tag) != nullptr;
    }
    template <class T> bool remove(const QString &tag = {}) { return removeObject(&T::staticMetaObject, tag); }

    // Screen binding. The router reports every route it pushes (with a unique id) and removes.
    void setScreenBinding(bool on) { m_screenBinding = on; }
    void routePushed(const QString &routeId);
    void routeRemoved(const QString &routeId);
    QString currentRoute() const { return m_routes.isEmpty() ? QString() : m_routes.last(); }

    // How "after the next frame" is reached; a window installs its frame signal, the default is the
    // next turn of the event loop.
    using FrameScheduler = std::function<void(std::function<void()>)>;
    void setFrameScheduler(FrameScheduler scheduler) { m_frame = std::move(scheduler); }

    // Non-template access (for the QML accessor): find or create the controller of a type.
    FController *getOrPut(const QMetaObject *type, const QString &tag, const std::function<FController *()> &create);
    bool isRegistered(const QMetaObject *type, const QString &tag) const { return lookup(type, tag) != nullptr; }
    bool remove(const QMetaObject *type, const QString &tag) { return removeObject(type, tag); }

    // Removes every controller (newest first), running close hooks; used at exit and by tests.
    void removeAll();
    int count() const { return int(m_entries.size()); }

private:
    struct Entry {
        const QMetaObject *type;
        QString tag;
        QPointer<FController> controller;
        QString route;
        bool ready = false;
    };
    ControllerRegistry() = default;
    void putObject(const QMetaObject *type, FController *controller, const QString &tag);
    FController *findObject(const QMetaObject *type, const QString &tag) const;
    FController *lookup(const QMetaObject *type, const QString &tag) const;
    bool removeObject(const QMetaObject *type, const QString &tag);
    void close(Entry entry);

    std::vector<Entry> m_entries; // in registration order
    QStringList m_routes;
    bool m_screenBinding = false;
    FrameScheduler m_frame;
};

// Finds the controller registered under (T, tag), or creates it with `create` (called only when
// none is registered), puts it, and returns it.
template <class T, class Create> T *getOrPutController(Create &&create, const QString &tag = {}) {
    auto &registry = ControllerRegistry::instance();
    if (!registry.isRegistered<T>(tag)) registry.put<T>(create(), tag);
    return registry.find<T>(tag);
}

template <class T> T *getOrPutController(const QString &tag = {}) {
    return getOrPutController<T>([] { return new T(); }, tag);
}

// How QML reaches controllers (one rule for the whole client):
// - controllers that live for the run (HomeController, SettingController, DownLoadController) are
//   QML singletons whose create() returns getOrPutController<T>() through forQml() (declared on a
//   QML_FOREIGN wrapper next to the class: Qt 6.4 would build the class itself with `new`);
// - a screen's controllers come from its feature's singleton (e.g. ClassMainScreens), whose typed
//   Q_INVOKABLEs return the registry's instance (T *) through forQml().
// Either way the registry keeps owning the object: the QML engine never deletes it, and the
// registry's screen binding (a controller put while a route is current closes with that route)
// applies as for any C++ caller.
template <class T> T *forQml(T *controller) {
    if (controller) QJSEngine::setObjectOwnership(controller, QJSEngine::CppOwnership);
    return controller;
}
