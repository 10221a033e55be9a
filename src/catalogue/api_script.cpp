// The script-source side of the catalogue facade: the source's script object is called through the
// WebApiController of its instance name, and the script result object becomes the page records.
// A result whose "error" is not the text "null" (JSON null included) gives nothing. Errors of the
// call itself (the script throws or rejects, its result is not an object, its object was never
// defined, it was stopped for running too long) and result members of the wrong kind are thrown to
// the caller.

#include "catalogue/api.h"

#include "script/web_api_controller.h"

namespace {

bool succeeded(const Json &result) {
    auto error = result.find("error");
    return error != result.end() && error->is_string() && error->get_ref<const std::string &>() == "null";
}

Json member(const Json &result, const char *key) {
    auto it = result.find(key);
    return it == result.end() ? Json() : *it;
}

} // namespace

QCoro::Task<std::optional<BigDataModel>> API::scriptIndexData(VideoHostSource source) {
    Json result = co_await WebApiController::forInstance(source.instanceName())->getClassList(source.webSite);
    if (!succeeded(result)) co_return std::nullopt;
    result["class"] = member(result, "data");
    std::optional<BigDataModel> page = BigDataModel::fromJson(result);
    co_return page;
}

QCoro::Task<std::optional<QList<VideoDetailModel>>> API::scriptListDetailData(QString typeId, int page,
                                                                             VideoHostSource source) {
    Json result = co_await WebApiController::forInstance(source.instanceName())->getVideoList(typeId, page);
    if (!succeeded(result)) co_return std::nullopt;
    result["list"] = member(result, "data");
    std::optional<QList<VideoDetailModel>> list = BigDataModel::fromJson(result).list;
    co_return list;
}

QCoro::Task<std::optional<BigDataModel>> API::scriptSearchData(QString searchWord, int page, VideoHostSource source) {
    Json result = co_await WebApiController::forInstance(source.instanceName())->searchVideo(searchWord, page);
    if (!succeeded(result)) co_return std::nullopt;
    result["list"] = member(result, "data");
    std::optional<BigDataModel> data = BigDataModel::fromJson(result);
    co_return data;
}

QCoro::Task<std::optional<VideoDetailModel>> API::scriptDetailData(QString vodId, VideoHostSource source) {
    const Json result = co_await WebApiController::forInstance(source.instanceName())->getVideoDetail(vodId);
    if (!succeeded(result)) co_return std::nullopt;
    std::optional<VideoDetailModel> video = VideoDetailModel::fromJson(member(result, "data"));
    video->host = std::move(source);
    co_return video;
}
