/*
 * Every request is appended to a bounded history, then either handed to the attached presenter or,
 * without one, printed to standard error. Toasts are rows of a list model that expire by timer,
 * and the busy panel is plain state behind hudChanged. Alerts and input dialogs are coroutines:
 * each emits a request with a fresh id and waits for the matching signal, which the presenter
 * sends through finishAlert or finishInput.
 */
#include "core/runtime/toast.h"

#include "core/runtime/async.h"
#include "core/runtime/router.h"
#include <QTimer>

#include <cstdio>

QVariant ToastListModel::data(const QModelIndex &index, int role) const {
    // A row past the end, such as an index kept after its toast expired, reads as no value.
    if (!index.isValid() || index.row() >= m_items.size()) return {};
    const Item &i = m_items[index.row()];
    return role == MessageRole ? QVariant(i.message) : role == AlignmentRole ? QVariant(i.alignment) : QVariant();
}

void ToastListModel::add(const QString &message, int alignment, int milliseconds) {
    const int id = m_next++;
    beginInsertRows({}, int(m_items.size()), int(m_items.size()));
    m_items.append({id, message, alignment});
    endInsertRows();
    // The timer finds its toast by id rather than by row, because earlier toasts may already have
    // left and shifted the rows. For example, with ids 1, 2 and 3 shown, once 1 expires, id 3 sits
    // at row 1.
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, this, [this, id] {
        for (int row = 0; row < m_items.size(); ++row) {
            if (m_items[row].id != id) continue;
            beginRemoveRows({}, row, row);
            m_items.removeAt(row);
            endRemoveRows();
            return;
        }
    });
}

Toast *Toast::instance() {
    static Toast *toast = new Toast();
    return toast;
}

void Toast::record(const QString &kind, const QString &text, int ms, const QString &tag) {
    m_history.append({kind, text, ms, tag});
    // Only the newest 200 records are kept: the 201st drops the oldest.
    if (m_history.size() > 200) m_history.removeFirst();
    // Records with empty text, such as input or present, print nothing.
    if (!m_presenter && !text.isEmpty()) {
        const QByteArray line = text.toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
    }
}

void Toast::showToast(const QString &message, Alignment alignment, std::optional<double> seconds) {
    if (message.isEmpty()) return;
    // For example, 1.5 seconds gives 1500 ms, and no value gives 2000.
    const int ms = seconds ? int(*seconds * 1000) : 2000;
    Toast *t = instance();
    t->record(QStringLiteral("toast"), message, ms);
    // The model row is added only with a presenter, but toastRequested is emitted either way.
    if (t->m_presenter) t->m_toasts.add(message, int(alignment), ms);
    Q_EMIT t->toastRequested(message, int(alignment), ms);
}

void Toast::showTopToast(const QString &message, std::optional<double> seconds) { showToast(message, TopCenter, seconds); }

void Toast::showHud(const QString &text, const QString &tag) {
    Toast *t = instance();
    t->record(QStringLiteral("hud"), text, 0, tag);
    t->m_hudText = text;
    t->m_hudTag = tag;
    t->m_hudShown = true;
    Q_EMIT t->hudChanged();
}

void Toast::dismiss(const QString &tag) {
    Toast *t = instance();
    // Appended directly rather than through record, so a dismiss never prints.
    t->m_history.append({QStringLiteral("dismiss"), QString(), 0, tag});
    // An empty tag closes any shown panel, while a non-empty one must match. Only when no panel
    // closes does the request go on to the router's overlays.
    if (t->m_hudShown && (tag.isEmpty() || tag == t->m_hudTag)) {
        t->m_hudShown = false;
        Q_EMIT t->hudChanged();
        return;
    }
    Router::instance()->dismissOverlay(tag);
}

QCoro::Task<std::optional<int>> Toast::showAlert(const QStringList &buttons, const QString &title) {
    Toast *t = instance();
    t->record(QStringLiteral("alert"), title);
    if (!t->m_presenter) co_return std::nullopt;
    // One counter serves alerts and input dialogs, so a finish signal can match only its own
    // dialog.
    const int id = t->m_nextId++;
    QPointer<Toast> guard(t);
    Q_EMIT t->alertRequested(id, buttons, title);
    // Finish signals for other ids are skipped. The wait ends when the Toast is gone or the wait
    // gives no result, and a negative index means no button was pressed.
    while (guard) {
        const auto result = co_await nextSignal(t, &Toast::alertFinished);
        if (!result) break;
        const auto [doneId, index] = *result;
        if (doneId == id) co_return index < 0 ? std::nullopt : std::optional<int>(index);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> Toast::showInputDialog() {
    Toast *t = instance();
    t->record(QStringLiteral("input"), QString());
    if (!t->m_presenter) co_return std::nullopt;
    const int id = t->m_nextId++;
    Q_EMIT t->inputRequested(id);
    for (;;) {
        const auto result = co_await nextSignal(t, &Toast::inputFinished);
        if (!result) co_return std::nullopt;
        const auto [doneId, accepted, text] = *result;
        if (doneId == id) co_return accepted ? std::optional<QString>(text) : std::nullopt;
    }
}

void Toast::showPresent(const QVariant &component, const QString &tag) {
    record(QStringLiteral("present"), QString(), 0, tag);
    Q_EMIT presentRequested(component, tag);
}

void Toast::showCommonPresent(const QVariant &component, const QVariantMap &options) {
    record(QStringLiteral("commonPresent"), options.value(QStringLiteral("leftTitle")).toString(), 0,
           options.value(QStringLiteral("tag")).toString());
    Q_EMIT commonPresentRequested(component, options);
}

void Toast::attachPresenter(QObject *presenter) {
    m_presenter = presenter;
    // Once the presenter is destroyed, later requests print again instead of being drawn.
    if (presenter) connect(presenter, &QObject::destroyed, this, [this] { m_presenter = nullptr; });
}

void Toast::finishAlert(int id, int index) { Q_EMIT alertFinished(id, index); }
void Toast::finishInput(int id, bool accepted, const QString &text) { Q_EMIT inputFinished(id, accepted, text); }
