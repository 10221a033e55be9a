// mivo-cli play-url URL [--source API]: the playable address a script source gives for an episode's
// play address (its getVideoPlayUrl result object, printed as JSON).

#include "cli/cli.h"

#include "base/controller_registry.h"
#include "js/web_api_controller.h"
#include "modules/home/home_controller.h"

namespace {

QCoro::Task<int> playUrl(CliArgs &args) {
    cli::ensureHome();
    co_await cli::ensureScripts();
    const QString api = args.option(QStringLiteral("source"));
    const QString url = args.at(0, QStringLiteral("URL"));
    VideoHostSource source = HomeController::currentSource();
    if (!api.isEmpty()) {
        const auto &list = getOrPutController<HomeController>()->sources();
        auto it = std::find_if(list.begin(), list.end(), [&](const VideoHostSource &s) { return s.api == api; });
        if (it == list.end()) throw CliError(QStringLiteral("no source with api \"%1\"").arg(api));
        source = *it;
    }
    if (!source.isScript()) throw CliError(QStringLiteral("\"%1\" is not a script source").arg(source.api));
    const Json result = co_await WebApiController::forInstance(source.instanceName())->getVideoPlayUrl(url);
    cli::print(result);
    co_return 0;
}

const CliRegistration registration(
    QStringLiteral("play-url"),
    QStringLiteral("  play-url URL [--source API]       a script source's playable address for URL"),
    playUrl);

} // namespace
