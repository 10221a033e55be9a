#pragma once
// How the favourites screen gets its controllers from QML: typed, from the registry, owned by it
// (see forQml in core/runtime/controller_registry.h).

#include "features/favorite_list/browser_history_controller.h"
#include "features/favorite_list/favorite_list_controller.h"

#include <QObject>
#include <QQmlEngine>

class FavoriteScreens : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static FavoriteScreens *instance();
    static FavoriteScreens *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE FavoriteListController *favorites();
    Q_INVOKABLE BrowserHistoryController *history();

private:
    FavoriteScreens() = default;
};
