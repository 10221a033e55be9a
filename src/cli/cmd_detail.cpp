// mivo-cli detail VOD_ID: one video with its episodes.

#include "cli/catalogue_support.h"

#include "catalogue/api.h"
#include "features/video_detail/single_video_model.h"

namespace {

QCoro::Task<int> detail(CliArgs &args) {
    co_await cli::ensureScripts(); // script sources need the engine and its base scripts
    const VideoHostSource source = cli::sourceOption(args);
    // The source option is taken before VOD_ID is read, so its words do not shift the positional
    // index.
    const QString vodId = args.at(0, QStringLiteral("VOD_ID"));
    cli::ToastCapture toasts;
    const auto video = co_await API::getDetailData(vodId, source);
    if (!video) throw toasts.failure(QStringLiteral("could not load video \"%1\" from %2").arg(vodId, source.api));
    Json out = video->toJson();
    Json episodes = Json::array();
    // Episodes are built from the returned video's own host and play line, and added under an
    // "episodes" key beside the video's fields.
    for (const SingleVideoModel &e : getPlaySource(video->host, video->vod_play_url, video->vod_name))
        episodes.push_back(e.toJson());
    out["episodes"] = std::move(episodes);
    cli::print(out);
    co_return 0;
}

// Registered at static initialisation under "detail".
const CliRegistration registration(
    QStringLiteral("detail"),
    QStringLiteral("  detail VOD_ID [--source API]      a video and the episodes of its play line"),
    detail);

} // namespace
