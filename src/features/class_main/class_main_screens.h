#pragma once
// How the category screens get their controllers from QML: typed, from the registry, owned by it
// (see forQml in core/runtime/controller_registry.h).

#include "features/class_main/class_list_controller.h"
#include "features/class_main/class_main_controller.h"

#include <QObject>
#include <QQmlEngine>

class ClassMainScreens : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static ClassMainScreens *instance();
    static ClassMainScreens *create(QQmlEngine *, QJSEngine *);

    // A new controller for a category home being built (replaces one registered before).
    Q_INVOKABLE ClassMainController *putClassMain();
    // The list controller of one category (type id), created when missing.
    Q_INVOKABLE ClassListController *classList(const QString &typeId);

private:
    ClassMainScreens() = default;
};
