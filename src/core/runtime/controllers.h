#pragma once
// How views reach controllers: by type name (and tag), found in the registry or created there.
// The controller types that views use are listed once, in registerControllerFactories() of the
// interface library.

#include "core/runtime/controller.h"

#include <QHash>
#include <QQmlEngine>

#include <functional>

class Controllers : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using Factory = std::function<FController *(const QString &tag)>;
    static Controllers *instance();
    static Controllers *create(QQmlEngine *, QJSEngine *) {
        QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
        return instance();
    }
    static bool registerFactory(const QString &name, const QMetaObject *type, Factory factory);

    // The controller registered as (type, tag), created through its factory when missing.
    Q_INVOKABLE QObject *get(const QString &typeName, const QString &tag = {});
    // A new controller of that type put under (type, tag), replacing one registered there.
    Q_INVOKABLE QObject *put(const QString &typeName, const QString &tag = {});
    // Whether it is registered (without creating it).
    Q_INVOKABLE bool has(const QString &typeName, const QString &tag = {});
    Q_INVOKABLE void remove(const QString &typeName, const QString &tag = {});

private:
    struct Entry {
        const QMetaObject *type;
        Factory factory;
    };
    static QHash<QString, Entry> &factories();
};

