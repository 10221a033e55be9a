#pragma once
// Takes Escape (and a remote's Back) away from an embedded web page while it has the keys: the
// engine accepts every key event it is sent, so the client's own handlers never see them. The key
// is caught on the window, before delivery, and reported as `released`.

#include <QPointer>
#include <QQuickItem>

class WebPageKeys : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *page READ page WRITE setPage NOTIFY pageChanged)
public:
    explicit WebPageKeys(QQuickItem *parent = nullptr);
    QQuickItem *page() const { return m_page; }
    void setPage(QQuickItem *page);

Q_SIGNALS:
    void pageChanged();
    // Escape or Back was pressed while the page had the keys.
    void released();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    QPointer<QQuickItem> m_page;
    QPointer<QQuickWindow> m_window;
};
