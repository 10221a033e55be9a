#pragma once
// The one way the client talks to the user: toasts, the busy panel, the choice dialog, slide-up
// panels and the source-list link dialog. This facade holds the requests; the QML presenter layer
// draws them. Without a presenter (the CLI, tests) each message is written to standard error.

#include "core/runtime/async.h"

#include <QAbstractListModel>
#include <QJSValue>
#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// The toasts on screen, each removed when its time is up (wall-clock timers: the interface's
// animation clock can run ahead of real time).
class ToastListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by Toast")
public:
    enum Role { MessageRole = Qt::UserRole + 1, AlignmentRole };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_items.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override { return {{MessageRole, "message"}, {AlignmentRole, "alignment"}}; }
    void add(const QString &message, int alignment, int milliseconds);

private:
    struct Item {
        int id;
        QString message;
        int alignment;
    };
    QList<Item> m_items;
    int m_next = 1;
};

class Toast : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(ToastListModel *toasts READ toasts CONSTANT)
    // The busy panel: shown, its text and its tag.
    Q_PROPERTY(bool hudShown READ hudShown NOTIFY hudChanged)
    Q_PROPERTY(QString hudText READ hudText NOTIFY hudChanged)
public:
    enum Alignment { TopCenter, Center, BottomCenter, CenterRight };
    Q_ENUM(Alignment)

    struct Record {
        QString kind; // "toast", "hud", "alert", "present", "commonPresent", "input", "dismiss"
        QString text;
        int milliseconds = 0;
        QString tag;
    };

    static Toast *instance();
    static Toast *create(QQmlEngine *, QJSEngine *) {
        QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
        return instance();
    }

    // Shows message for seconds (2 when not given); an empty message shows nothing.
    static void showToast(const QString &message, Alignment alignment = TopCenter, std::optional<double> seconds = {});
    static void showTopToast(const QString &message, std::optional<double> seconds = {});
    // One busy panel at a time: a second one replaces the first.
    static void showHud(const QString &text, const QString &tag = {});
    // Closes the busy panel when it is shown (and has that tag), else the newest overlay of the
    // navigation stack (Router) with that tag; without a tag the newest one.
    static void dismiss(const QString &tag = {});
    // The index of the pressed button, or nothing when closed by the back action.
    static QCoro::Task<std::optional<int>> showAlert(const QStringList &buttons, const QString &title);
    // The entered text after "确定"; nothing after "取消", a tap outside or back.
    static QCoro::Task<std::optional<QString>> showInputDialog();

    // Panels built from a QML component (called from views); `tag` names the panel for dismiss.
    Q_INVOKABLE void showPresent(const QVariant &component, const QString &tag = {});
    // options: alignment, heightScale (0.78), widthScale (1.0), leftTitle, topRightView, tag,
    // useSystem (true), onDismiss (a function).
    Q_INVOKABLE void showCommonPresent(const QVariant &component, const QVariantMap &options = {});

    // QML access to the static operations.
    Q_INVOKABLE void toast(const QString &message, double seconds = -1) { showTopToast(message, seconds < 0 ? std::nullopt : std::optional<double>(seconds)); }
    Q_INVOKABLE void toastAt(const QString &message, Alignment alignment, double seconds = -1) {
        showToast(message, alignment, seconds < 0 ? std::nullopt : std::optional<double>(seconds));
    }
    Q_INVOKABLE void hud(const QString &text, const QString &tag = {}) { showHud(text, tag); }
    Q_INVOKABLE void close(const QString &tag = {}) { dismiss(tag); }

    // The presenter layer registers itself; requests are then drawn instead of printed.
    Q_INVOKABLE void attachPresenter(QObject *presenter);
    bool hasPresenter() const { return m_presenter != nullptr; }
    // The presenter reports the end of a dialog.
    Q_INVOKABLE void finishAlert(int id, int index);
    Q_INVOKABLE void finishInput(int id, bool accepted, const QString &text);

    ToastListModel *toasts() { return &m_toasts; }
    bool hudShown() const { return m_hudShown; }
    const QString &hudText() const { return m_hudText; }

    // What was shown in this run (newest last), for diagnostics and tests.
    const QList<Record> &history() const { return m_history; }
    void clearHistory() { m_history.clear(); }

Q_SIGNALS:
    void toastRequested(const QString &message, int alignment, int milliseconds);
    void hudChanged();
    void alertRequested(int id, const QStringList &buttons, const QString &title);
    void inputRequested(int id);
    void presentRequested(const QVariant &component, const QString &tag);
    void commonPresentRequested(const QVariant &component, const QVariantMap &options);
    void alertFinished(int id, int index);
    void inputFinished(int id, bool accepted, const QString &text);

private:
    Toast() = default;
    void record(const QString &kind, const QString &text, int ms = 0, const QString &tag = {});
    QObject *m_presenter = nullptr;
    bool m_hudShown = false;
    QString m_hudText;
    QString m_hudTag;
    ToastListModel m_toasts{this};
    QList<Record> m_history;
    int m_nextId = 1;
};
