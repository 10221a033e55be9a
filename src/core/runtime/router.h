#pragma once
// The navigation stack. Screens are pushed by route name; the QML StackView follows this stack.
// Every push gets a unique id that the controller registry binds new controllers to, so the
// controllers a screen created leave with it.

#include <QObject>
#include <QQmlEngine>
#include <QVariantMap>

class Router : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged)
    Q_PROPERTY(QString currentRoute READ currentRoute NOTIFY depthChanged)
public:
    static Router *instance();
    static Router *create(QQmlEngine *, QJSEngine *) {
        QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
        return instance();
    }

    // Pushes a screen; returns its id.
    Q_INVOKABLE QString push(const QString &route, const QVariantMap &properties = {});
    // Replaces the whole stack with one screen (the initial route).
    Q_INVOKABLE QString reset(const QString &route);
    // The back action: closes the newest overlay that takes back, else pops the top screen unless
    // it refuses back (the fullscreen player) or it is the last one. Returns whether it acted.
    Q_INVOKABLE bool back();
    Q_INVOKABLE bool pop();

    // Overlays that the back action closes first (dialogs in the stack, panels).
    Q_INVOKABLE void overlayOpened(QObject *overlay);
    Q_INVOKABLE void overlayClosed(QObject *overlay);
    // Asks the view to close the newest overlay whose "tag" property is `tag` (the newest of all
    // with an empty tag). Returns whether there was one.
    bool dismissOverlay(const QString &tag);
    int overlayCount() const { return int(m_overlays.size()); }
    // A screen that refuses the back action while shown.
    Q_INVOKABLE void setBackBlocked(const QString &id, bool blocked);

    // The view reports that a popped screen is gone; its controllers close then. Without a view
    // attached this happens at once.
    Q_INVOKABLE void screenRemoved(const QString &id);
    Q_INVOKABLE void attachView(QObject *view);

    int depth() const { return int(m_stack.size()); }
    QString currentRoute() const { return m_stack.isEmpty() ? QString() : m_stack.last().route; }
    QString currentId() const { return m_stack.isEmpty() ? QString() : m_stack.last().id; }
    QStringList routeStack() const;
    // Forgets the stack and overlays (a fresh run in tests); closes nothing.
    void clear();

Q_SIGNALS:
    void pushed(const QString &id, const QString &route, const QVariantMap &properties);
    void popped(const QString &id);
    void closeOverlay(QObject *overlay);
    void depthChanged();

private:
    Router() = default;
    struct Entry {
        QString id;
        QString route;
        bool backBlocked = false;
    };
    QList<Entry> m_stack;
    QList<QObject *> m_overlays;
    QObject *m_view = nullptr;
    int m_next = 1;
};
