#pragma once
// The catalogue facade: categories, category pages, search, details and suggestions for any
// source. Plain sources are asked over HTTP with the collection-site query keys; script sources
// are called through their script object. Every catalogue call resolves to an absent result on a
// network failure or on an answer that is not a page record; the user learns of it through the
// toast rules of Http.

#include "catalogue/big_data.h"
#include "core/net/http.h"

#include <QCoroTask>

#include <optional>

// One page of search results, or why there is none.
struct SearchOutcome {
    std::optional<BigDataModel> page;
    QString error; // the failure's text when there is no page
};

class API {
public:
    // Categories (and the latest videos) of a source.
    static QCoro::Task<std::optional<BigDataModel>> getIndexData(VideoHostSource source);
    // One page of a category; typeId "" is the latest tab.
    static QCoro::Task<std::optional<QList<VideoDetailModel>>> getListDetailData(QString typeId, int page,
                                                                                VideoHostSource source);
    // One page of search results with the reason of a failure; never toasts, never throws.
    static QCoro::Task<SearchOutcome> searchPage(QString searchWord, int page, VideoHostSource source,
                                                 std::optional<HttpOptions> options = {});
    // One page of search results; never toasts. `options` carry the caller's timeouts.
    static QCoro::Task<std::optional<BigDataModel>> getSearchData(QString searchWord, int page, VideoHostSource source,
                                                                  std::optional<HttpOptions> options = {});
    // The full record of one video, with `host` set to `source`.
    static QCoro::Task<std::optional<VideoDetailModel>> getDetailData(QString vodId, VideoHostSource source,
                                                                      bool isShowErrorToast = true,
                                                                      std::optional<HttpOptions> options = {});
    // The suggestion service's answer for the typed text, unchanged.
    static QCoro::Task<HttpResult> getSuggestData(QString text, bool isShowErrorToast = true);
    // The names of a suggestion answer ({"data": [{"name": ...}]}, "data" absent or null giving
    // none); nullopt for any other shape.
    static std::optional<QStringList> suggestNames(const Json &answer);

private:
    // ---- script sources: implemented in api_script.cpp over the source's WebApiController ----
    static QCoro::Task<std::optional<BigDataModel>> scriptIndexData(VideoHostSource source);
    static QCoro::Task<std::optional<QList<VideoDetailModel>>> scriptListDetailData(QString typeId, int page,
                                                                                   VideoHostSource source);
    static QCoro::Task<std::optional<BigDataModel>> scriptSearchData(QString searchWord, int page,
                                                                     VideoHostSource source);
    static QCoro::Task<std::optional<VideoDetailModel>> scriptDetailData(QString vodId, VideoHostSource source);
};
