#pragma once
// How the search screens get their controllers from QML: typed, from the registry, owned by it
// (see forQml in core/runtime/controller_registry.h).

#include "features/search/search_list_view_controller.h"
#include "features/search/search_main_controller.h"

#include <QObject>
#include <QQmlEngine>

class SearchScreens : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static SearchScreens *instance();
    static SearchScreens *create(QQmlEngine *, QJSEngine *);

    // The search screen's controller, created when missing (it keeps its state across tab changes).
    Q_INVOKABLE SearchMainController *main();
    // The results of `word`: the registered ones when they are of this word, else new ones.
    Q_INVOKABLE SearchListViewController *results(const QString &word);
    // The pushed form's "取消" with no word: the screen's state goes.
    Q_INVOKABLE void closeMain();

private:
    SearchScreens() = default;
};
