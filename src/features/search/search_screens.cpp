/*
 * Hands QML the search controllers from the registry. main reuses the registered one, and results
 * swaps in a new one when the word differs. closeMain drops the old results, then the main
 * controller.
 */
#include "features/search/search_screens.h"

#include "core/runtime/controller_registry.h"

SearchScreens *SearchScreens::instance() {
    static SearchScreens *screens = new SearchScreens();
    return screens;
}

SearchScreens *SearchScreens::create(QQmlEngine *, QJSEngine *) { return forQml(instance()); }

SearchMainController *SearchScreens::main() { return forQml(getOrPutController<SearchMainController>()); }

SearchListViewController *SearchScreens::results(const QString &word) {
    ControllerRegistry &registry = ControllerRegistry::instance();
    // For the same word, the call below reuses the registered controller. For another word, that
    // controller is removed so the factory builds one for `word`.
    if (registry.isRegistered<SearchListViewController>() && registry.find<SearchListViewController>()->searchWord() != word)
        registry.remove<SearchListViewController>(); // the results of another word
    return forQml(getOrPutController<SearchListViewController>([&] { return new SearchListViewController(word); }));
}

void SearchScreens::closeMain() {
    SearchMainController::deleteController();
    ControllerRegistry::instance().remove<SearchMainController>();
}
