#include "features/video_sources/add_source_controller.h"

#include "catalogue/big_data.h"
#include "catalogue/video_host_source.h"
#include "core/net/http.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/errors.h"
#include "core/runtime/event_bus.h"
#include "core/runtime/router.h"
#include "core/runtime/toast.h"
#include "features/home/home_controller.h"
#include "features/live/live_controller.h"

#include <QPointer>

void AddSourceController::onClose() {
    setName(QString());
    setAddress(QString());
    EventBus::instance().off(addOneVideoSourceEvent);
}

void AddSourceController::setName(const QString &name) {
    if (name == m_name) return;
    m_name = name;
    Q_EMIT nameChanged();
}

void AddSourceController::setAddress(const QString &address) {
    if (address == m_address) return;
    m_address = address;
    Q_EMIT addressChanged();
}

void AddSourceController::setInsertFirst(bool first) {
    if (first == m_insertFirst) return;
    m_insertFirst = first;
    Q_EMIT isInsertFirstChanged();
}

// A test answer passes when it reads as a page of results with at least one category.
static bool hasCategories(const HttpResult &r) {
    if (!r.ok() || !r.response->hasData()) return false;
    try {
        return !BigDataModel::fromJson(r.response->data).classes.isEmpty();
    } catch (const MivoError &) {
        return false; // not such a JSON object
    }
}

QCoro::Task<bool> AddSourceController::saveSource() {
    // The fields take line breaks; blanks around a pasted name or address are not part of it.
    const QString name = m_name.trimmed();
    const QString address = m_address.trimmed();
    if (name.isEmpty() || address.isEmpty()) {
        Toast::showTopToast(QStringLiteral("请输入完整信息"));
        co_return false;
    }
    const bool insertFirst = m_insertFirst;
    if (!m_isVideo) {
        getOrPutController<LiveController>()->addSource(name, address, insertFirst);
        Toast::showTopToast(QStringLiteral("添加成功！"));
        Router::instance()->pop();
        co_return true;
    }

    QPointer<AddSourceController> self(this);
    Toast::showHud(QStringLiteral("资源测试中..."));
    const HttpResult r = co_await Http::share().get(address, false);
    // The busy panel closes before any outcome is shown.
    Toast::dismiss();
    if (!hasCategories(r)) {
        Toast::showTopToast(QStringLiteral("资源测试失败，添加失败～"));
        co_return false;
    }
    VideoHostSource source;
    source.api = address;
    source.name = name;
    source.isShow = true;
    getOrPutController<HomeController>()->addSource(source, insertFirst);
    Toast::showTopToast(QStringLiteral("资源测试成功，添加成功！"));
    // Back to the previous screen, unless the add screen was already left during the test.
    if (self) Router::instance()->pop();
    co_return true;
}
