/*
 * Serves catalogue requests for plain and script sources. A script source goes to its script call.
 * A plain source gets an HTTP GET on `source.api` with the `ac=detail` query keys, and pageOf
 * turns the answer into a BigDataModel. The index, category, detail and suggestion calls pass
 * their result through withFailureToast. getSearchData and searchPage do not, so their failures
 * stay silent. searchPage also turns thrown errors into text instead of letting them escape.
 */
#include "catalogue/api.h"
#include "catalogue/failure_toast.h"

#include "core/runtime/deployment.h"
#include "core/runtime/extension_convert.h"
#include "core/runtime/error_zone.h"
#include "core/runtime/errors.h"

namespace {

const QString kDetail = QStringLiteral("detail");

// The page record of a successful plain answer. A failure, an answer without data, or data that is
// not a page record (not JSON, wrong kinds) gives nothing: one malformed site must not end the
// caller's operation.
std::optional<BigDataModel> pageOf(const HttpResult &result) {
    if (!result.ok() || !result.response->hasData()) return std::nullopt;
    try {
        return BigDataModel::fromJson(result.response->data);
    } catch (const JsonKindError &e) {
        // The log line is built only in debug-log builds; either way the malformed answer becomes
        // nullopt.
        if constexpr (MIVO_DEBUG_LOG) mivoPrint(QStringLiteral("API: malformed answer from %1: %2").arg(result.response->url.toString(), e.message()));
        return std::nullopt;
    }
}

} // namespace

QCoro::Task<std::optional<BigDataModel>> API::getIndexData(VideoHostSource source) {
    // Script sources never reach Http here, so no toast is shown on their behalf.
    if (source.isScript()) co_return co_await scriptIndexData(std::move(source));
    co_return pageOf(withFailureToast(co_await Http::share().get(source.api, true)));
}

QCoro::Task<std::optional<QList<VideoDetailModel>>> API::getListDetailData(QString typeId, int page,
                                                                          VideoHostSource source) {
    if (source.isScript()) co_return co_await scriptListDetailData(std::move(typeId), page, std::move(source));
    // For example, typeId "5" and page 2 give the query ac=detail&t=5&pg=2; typeId "" sends an
    // empty t.
    const HttpQuery query{{QStringLiteral("ac"), kDetail}, {QStringLiteral("t"), typeId}, {QStringLiteral("pg"), QString::number(page)}};
    auto data = pageOf(withFailureToast(co_await Http::share().get(source.api, true, std::nullopt, query)));
    // Only a failed or unreadable answer is nullopt; a page with no videos gives an empty list.
    if (!data) co_return std::nullopt;
    co_return std::move(data->list);
}

QCoro::Task<std::optional<BigDataModel>> API::getSearchData(QString searchWord, int page, VideoHostSource source,
                                                            std::optional<HttpOptions> options) {
    if (source.isScript()) co_return co_await scriptSearchData(std::move(searchWord), page, std::move(source));
    const HttpQuery query{{QStringLiteral("ac"), kDetail}, {QStringLiteral("wd"), searchWord}, {QStringLiteral("pg"), QString::number(page)}};
    // The toast flag is false and there is no withFailureToast, so a failed search shows nothing.
    co_return pageOf(co_await Http::share().get(source.api, false, std::move(options), query));
}

QCoro::Task<SearchOutcome> API::searchPage(QString searchWord, int page, VideoHostSource source,
                                           std::optional<HttpOptions> options) {
    SearchOutcome out;
    try {
        if (source.isScript()) {
            out.page = co_await scriptSearchData(std::move(searchWord), page, std::move(source));
            // A script that yields no page still gets a reason, which keeps `error` non-empty
            // whenever `page` is absent.
            if (!out.page) out.error = QStringLiteral("脚本没有返回结果");
            co_return out;
        }
        const HttpQuery query{{QStringLiteral("ac"), kDetail}, {QStringLiteral("wd"), searchWord}, {QStringLiteral("pg"), QString::number(page)}};
        const HttpResult result = co_await Http::share().get(source.api, false, std::move(options), query);
        out.page = pageOf(result);
        // The network failure's own message is preferred; an answer that arrived but is not a page
        // record gets the fixed text.
        if (!out.page) out.error = result.error ? result.error->message : QStringLiteral("应答不是搜索结果");
    } catch (const std::exception &e) {
        // The page is cleared so a thrown error never leaves a page alongside an error text.
        out.page.reset();
        out.error = QString::fromUtf8(e.what());
    }
    co_return out;
}

QCoro::Task<std::optional<VideoDetailModel>> API::getDetailData(QString vodId, VideoHostSource source,
                                                                bool isShowErrorToast, std::optional<HttpOptions> options) {
    if (source.isScript()) co_return co_await scriptDetailData(std::move(vodId), std::move(source));
    const HttpQuery query{{QStringLiteral("ac"), kDetail}, {QStringLiteral("ids"), vodId}};
    auto data = pageOf(withFailureToast(co_await Http::share().get(source.api, isShowErrorToast, std::move(options), query)));
    // A missing or empty list means no such video; only the first record is used.
    if (!data || data->list.isEmpty()) co_return std::nullopt;
    VideoDetailModel video = data->list.first();
    // The record carries its source so later calls know where to ask.
    video.host = std::move(source);
    co_return video;
}

std::optional<QStringList> API::suggestNames(const Json &answer) {
    if (!answer.is_object()) return std::nullopt;
    auto list = answer.find("data");
    // A missing or null "data" is a valid answer with no names, unlike a non-object answer or a
    // non-array "data".
    if (list == answer.end() || list->is_null()) return QStringList();
    if (!list->is_array()) return std::nullopt;
    QStringList names;
    for (const Json &item : *list)
        if (item.is_object()) names << toStringX(item.contains("name") ? item["name"] : Json());
    return names;
}

QCoro::Task<HttpResult> API::getSuggestData(QString text, bool isShowErrorToast) {
    const HttpQuery query{{QStringLiteral("key"), text}};
    // The suggestion service comes from the current deployment, and its answer is handed back
    // unparsed for suggestNames.
    co_return withFailureToast(co_await Http::share().get(Deployment::current().suggestUrl, isShowErrorToast, std::nullopt, query));
}
