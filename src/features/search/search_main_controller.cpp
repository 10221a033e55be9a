#include "features/search/search_main_controller.h"

#include "catalogue/api.h"
#include "core/runtime/async.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/extension_convert.h"
#include "features/search/search_boxes.h"
#include "features/search/search_list_view_controller.h"

#include <QPointer>

void SearchMainController::onInit() {
    const Json stored = FStrorage::searchBox().get(QStringLiteral("list"), Json::array());
    QStringList list;
    if (stored.is_array())
        for (const Json &w : stored) list << toStringX(w);
    m_historyList = list;
}

void SearchMainController::setHistory(const QStringList &list) {
    if (list == m_historyList) return;
    m_historyList = list;
    Json stored = Json::array();
    for (const QString &w : list) stored.push_back(json::str(w));
    FStrorage::searchBox().put(QStringLiteral("list"), stored);
    Q_EMIT historyListChanged();
}

void SearchMainController::setShowSuggest(bool show) {
    if (show == m_isShowSuggest) return;
    m_isShowSuggest = show;
    Q_EMIT isShowSuggestChanged();
}

void SearchMainController::setSuggestions(const QStringList &list) {
    if (list == m_suggestList) return;
    m_suggestList = list;
    Q_EMIT suggestListChanged();
}

void SearchMainController::setSearchWord(const QString &word) {
    if (word == m_searchWord) return;
    // The previous word's results go before anyone hears of the new word, so a view that shows
    // results for it never gets the old ones (nor has its new ones deleted under it).
    if (!word.isEmpty()) deleteController();
    m_searchWord = word;
    setShowSuggest(false);
    if (!word.isEmpty()) {
        QStringList list = m_historyList;
        list.removeAll(word);
        list.prepend(word);
        setHistory(list);
    }
    Q_EMIT searchWordChanged();
}

void SearchMainController::textEdited(const QString &text) {
    if (text != m_inputText) {
        m_inputText = text;
        Q_EMIT inputTextChanged();
    }
    if (text.isEmpty()) {
        setSuggestions({});
        return;
    }
    setShowSuggest(true);
    spawn(getSuggest(text));
}

void SearchMainController::clearText() {
    setSearchWord(QString());
    if (!m_inputText.isEmpty()) {
        m_inputText.clear();
        Q_EMIT inputTextChanged();
    }
    setSuggestions({});
}

void SearchMainController::clearHistory() { setHistory({}); }

void SearchMainController::removeHistoryWord(const QString &word) {
    QStringList list = m_historyList;
    list.removeAll(word);
    setHistory(list);
}

QCoro::Task<void> SearchMainController::getSuggest(QString text) {
    QPointer<SearchMainController> self(this);
    HttpResult result;
    try {
        // Quiet: the field asks on every keystroke, and a failing suggestion service must not toast
        // once per letter typed.
        result = co_await API::getSuggestData(text, false);
    } catch (const std::exception &) {
        co_return; // silent: the suggestions shown stay
    }
    if (!self || !result.ok()) co_return;
    const std::optional<QStringList> names = API::suggestNames(result.response->data);
    if (!names) co_return; // not the expected shape
    self->setSuggestions(*names);
}

void SearchMainController::deleteController() {
    ControllerRegistry &registry = ControllerRegistry::instance();
    if (registry.isRegistered<SearchListViewController>()) registry.remove<SearchListViewController>();
}
