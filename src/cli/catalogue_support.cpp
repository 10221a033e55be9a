/*
 * Helpers for the catalogue commands: turning --source and --page into a source and a page number,
 * and catching client toasts so that a failure can be reported with the message the client would
 * have shown.
 */
#include "cli/catalogue_support.h"

#include "core/runtime/controller_registry.h"
#include "core/runtime/toast.h"
#include "features/home/home_controller.h"

namespace cli {

VideoHostSource sourceOption(CliArgs &args) {
    ensureHome();
    const QString api = args.option(QStringLiteral("source"));
    if (api.isEmpty()) return HomeController::currentSource();
    const auto &list = getOrPutController<HomeController>()->sources();
    // The first of the user's sources whose api equals the option exactly is used.
    auto it = std::find_if(list.begin(), list.end(), [&](const VideoHostSource &s) { return s.api == api; });
    if (it == list.end()) throw CliError(QStringLiteral("no source with api \"%1\" (mivo-cli sources list shows them)").arg(api));
    return *it;
}

int pageOption(CliArgs &args) {
    const QString text = args.option(QStringLiteral("page"), QStringLiteral("1"));
    bool ok = false;
    // toInt rejects text like "2.5" or "two"; "03" passes as 3, and "0" fails the range check.
    const int page = text.toInt(&ok);
    if (!ok || page < 1) throw CliError(QStringLiteral("--page must be a whole number ≥ 1, not \"%1\"").arg(text));
    return page;
}

ToastCapture::ToastCapture() {
    Toast::instance()->attachPresenter(&m_sink);
    QObject::connect(Toast::instance(), &Toast::toastRequested, &m_sink,
                     [this](const QString &message) { m_lastToast = message; });
}

CliError ToastCapture::failure(const QString &what) const {
    return CliError(m_lastToast.isEmpty() ? what : QStringLiteral("%1: %2").arg(what, m_lastToast));
}

} // namespace cli
