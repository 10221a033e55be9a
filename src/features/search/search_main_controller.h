#pragma once
// The search screen's state: the submitted word, the search history (box "searchBox1", key "list",
// newest first, no limit), the text being typed and its suggestions. Submitting a word hides the
// suggestions, drops the previous word's results and moves the word to the front of the history.
// Every keystroke asks the suggestion service once; whichever answer arrives last is shown.

#include "core/runtime/controller.h"

#include <QCoroTask>
#include <QStringList>

class SearchMainController : public FController {
    Q_OBJECT
    Q_PROPERTY(QString searchWord READ searchWord WRITE setSearchWord NOTIFY searchWordChanged)
    Q_PROPERTY(bool isShowSuggest READ isShowSuggest NOTIFY isShowSuggestChanged)
    Q_PROPERTY(QStringList historyList READ historyList NOTIFY historyListChanged)
    Q_PROPERTY(QStringList suggestList READ suggestList NOTIFY suggestListChanged)
    Q_PROPERTY(QString inputText READ inputText NOTIFY inputTextChanged)
public:
    const QString &searchWord() const { return m_searchWord; }
    bool isShowSuggest() const { return m_isShowSuggest; }
    const QStringList &historyList() const { return m_historyList; }
    const QStringList &suggestList() const { return m_suggestList; }
    const QString &inputText() const { return m_inputText; }

    // Setting the word it holds changes nothing. A new non-empty word hides the suggestions, drops
    // the results of the previous word and goes to the front of the history.
    void setSearchWord(const QString &word);

    // The field's text changed: suggestions for a non-empty text, none for an empty one.
    Q_INVOKABLE void textEdited(const QString &text);
    // The clear button: no word, no text, no suggestions.
    Q_INVOKABLE void clearText();
    Q_INVOKABLE void clearHistory();
    Q_INVOKABLE void removeHistoryWord(const QString &word);

    // Asks the suggestion service for `text`; a failure keeps the suggestions shown.
    QCoro::Task<void> getSuggest(QString text);
    // Deletes the results of the previous word, if any.
    static void deleteController();

    void onInit() override;

Q_SIGNALS:
    void searchWordChanged();
    void isShowSuggestChanged();
    void historyListChanged();
    void suggestListChanged();
    void inputTextChanged();

private:
    void setHistory(const QStringList &list);
    void setShowSuggest(bool show);
    void setSuggestions(const QStringList &list);

    QString m_searchWord;
    bool m_isShowSuggest = false;
    QStringList m_historyList;
    QStringList m_suggestList;
    QString m_inputText;
};
