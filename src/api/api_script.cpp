// The script-source side of the catalogue facade. It calls the source's script object through its
// WebApiController; until the script runtime is part of the build, script sources fail here.

#include "api/api.h"

#include "base/errors.h"

namespace {
[[noreturn]] void unavailable() { throw MivoError(QStringLiteral("script sources are not available")); }
} // namespace

QCoro::Task<std::optional<BigDataModel>> API::scriptIndexData(VideoHostSource) {
    unavailable();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QList<VideoDetailModel>>> API::scriptListDetailData(QString, int, VideoHostSource) {
    unavailable();
    co_return std::nullopt;
}

QCoro::Task<std::optional<BigDataModel>> API::scriptSearchData(QString, int, VideoHostSource) {
    unavailable();
    co_return std::nullopt;
}

QCoro::Task<std::optional<VideoDetailModel>> API::scriptDetailData(QString, VideoHostSource) {
    unavailable();
    co_return std::nullopt;
}
