#include "core/dlna/dlna_cast.h"

#include "core/runtime/async.h"

#include <QDeadlineTimer>
#include <QPointer>

namespace {
// (Built outside the coroutine: GCC 12 cannot keep QStringLiteral temporaries in a coroutine frame.)
using Arguments = QList<std::pair<QString, QString>>;
QString name(const char *text) { return QString::fromLatin1(text); }
Arguments setUriArguments(const QString &uri, const QString &title) {
    return {{name("CurrentURI"), dlna::sendableUri(uri)}, {name("CurrentURIMetaData"), dlna::didlLiteMetadata(uri, title)}};
}
Arguments playArguments() { return {{name("Speed"), name("1")}}; }

bool isBusy(const DlnaActionResult &info) { return dlna::transportBusy(info.out.value(QStringLiteral("CurrentTransportState"))); }
} // namespace

bool dlna::transportBusy(const QString &state) {
    return state == QLatin1String("PLAYING") || state == QLatin1String("TRANSITIONING");
}

DlnaActionResult dlna::actionFailure(bool controlError, int code, const QString &message) {
    DlnaActionResult result;
    if (controlError) {
        result.kind = DlnaActionResult::Fault;
        result.code = code;
        result.description = message;
    } else {
        result.kind = DlnaActionResult::NoAnswer;
    }
    return result;
}

QString DlnaActionResult::reason() const {
    if (kind == Fault) return QString::number(code) + u' ' + description;
    return QStringLiteral("设备无响应");
}

QCoro::Task<DlnaActionResult> dlnaCast(DlnaControlPoint &controlPoint, QString udn, QString uri, QString title,
                                       DlnaCastTimings timings) {
    QPointer<DlnaControlPoint> cp(&controlPoint);
    const QStringList stateOut(name("CurrentTransportState"));
    DlnaActionResult info = co_await cp->callAVTransport(udn, name("GetTransportInfo"), Arguments(), stateOut, timings.actionTimeout);
    // A renderer that does not answer at all will not take the address either; a fault here (an
    // incomplete AVTransport) leaves the decision to SetAVTransportURI.
    if (info.kind == DlnaActionResult::NoAnswer) co_return info;
    if (info.ok() && isBusy(info)) {
        if (!cp) co_return DlnaActionResult{};
        const DlnaActionResult stopped = co_await cp->callAVTransport(udn, name("Stop"), Arguments(), QStringList(), timings.actionTimeout);
        if (stopped.kind == DlnaActionResult::NoAnswer) co_return stopped;
        // Many TVs drop a new address that arrives while the old one still plays: wait until it
        // has stopped (most say so at once), asking again every stopPoll.
        const QDeadlineTimer deadline(timings.stopWait);
        for (;;) {
            if (!cp) co_return DlnaActionResult{};
            info = co_await cp->callAVTransport(udn, name("GetTransportInfo"), Arguments(), stateOut, timings.actionTimeout);
            if (!info.ok() || !isBusy(info) || deadline.hasExpired()) break;
            co_await delay(timings.stopPoll);
        }
    }
    if (!cp) co_return DlnaActionResult{};
    const DlnaActionResult set = co_await cp->callAVTransport(udn, name("SetAVTransportURI"), setUriArguments(uri, title),
                                                              QStringList(), timings.actionTimeout);
    if (!set.ok()) co_return set;
    if (!cp) co_return DlnaActionResult{};
    co_return co_await cp->callAVTransport(udn, name("Play"), playArguments(), QStringList(), timings.actionTimeout);
}
