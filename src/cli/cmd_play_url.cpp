// mivo-cli play-url URL [--source API]: the playable address a script source gives for an episode's
// play address: its getVideoPlayUrl result object, printed as JSON. The exit code is 0 when the
// result's "error" is the text "null", else 1.

#include "cli/catalogue_support.h"

#include "script/web_api_controller.h"

namespace {

QCoro::Task<int> playUrl(CliArgs &args) {
    co_await cli::ensureScripts();
    const VideoHostSource source = cli::sourceOption(args);
    const QString url = args.at(0, QStringLiteral("URL"));
    if (!source.isScript()) throw CliError(QStringLiteral("\"%1\" is not a script source").arg(source.api));
    const Json result = co_await WebApiController::forInstance(source.instanceName())->getVideoPlayUrl(url);
    cli::print(result);
    auto error = result.find("error");
    co_return error != result.end() && *error == "null" ? 0 : 1;
}

const CliRegistration registration(
    QStringLiteral("play-url"),
    QStringLiteral("  play-url URL [--source API]       a script source's playable address for URL"),
    playUrl);

} // namespace
