/*
 * Finds controllers for QML by type name and tag. A registration binds a name to a meta-object and
 * a factory, and each request is passed to ControllerRegistry, keyed by that meta-object and the
 * tag, so one controller is kept per pair until it is removed. A type's factory must be registered
 * before a view asks for it. An unknown name gives null from get and put (only get warns) and
 * false from has.
 */
#include "core/runtime/controllers.h"

#include "core/runtime/controller_registry.h"

Controllers *Controllers::instance() {
    static Controllers *c = new Controllers();
    return c;
}

QHash<QString, Controllers::Entry> &Controllers::factories() {
    static QHash<QString, Entry> map;
    return map;
}

bool Controllers::registerFactory(const QString &name, const QMetaObject *type, Factory factory) {
    // Registering the same name again replaces its entry; the result is always true.
    factories().insert(name, {type, std::move(factory)});
    return true;
}

QObject *Controllers::get(const QString &typeName, const QString &tag) {
    auto it = factories().constFind(typeName);
    if (it == factories().cend()) {
        qWarning("no controller factory for %s", qPrintable(typeName));
        return nullptr;
    }
    const Factory &f = it->factory;
    // Creation is left to the registry: the factory runs as a lambda, with f and tag captured by
    // reference, both of which live through the call.
    QObject *c = ControllerRegistry::instance().getOrPut(it->type, tag, [&] { return f(tag); });
    // C++ ownership stops the QML engine from deleting a controller the registry still holds once
    // JavaScript drops its reference.
    QQmlEngine::setObjectOwnership(c, QQmlEngine::CppOwnership);
    return c;
}

QObject *Controllers::put(const QString &typeName, const QString &tag) {
    auto it = factories().constFind(typeName);
    if (it == factories().cend()) return nullptr;
    // Removing first makes the get below build a fresh controller through the factory.
    ControllerRegistry::instance().remove(it->type, tag);
    return get(typeName, tag);
}

bool Controllers::has(const QString &typeName, const QString &tag) {
    auto it = factories().constFind(typeName);
    return it != factories().cend() && ControllerRegistry::instance().isRegistered(it->type, tag);
}

void Controllers::remove(const QString &typeName, const QString &tag) {
    auto it = factories().constFind(typeName);
    if (it != factories().cend()) ControllerRegistry::instance().remove(it->type, tag);
}
