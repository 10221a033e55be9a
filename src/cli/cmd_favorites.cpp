// mivo-cli favorites ... / history ...: the favourites and the browsing history as their
// controllers keep them.

#include "cli/catalogue_support.h"

#include "catalogue/api.h"
#include "core/runtime/controller_registry.h"
#include "features/favorite_list/browser_history_controller.h"
#include "features/favorite_list/favorite_list_controller.h"

#include <chrono>

namespace {

using namespace std::chrono_literals;

// The video named on the command line, as an identity only (no request).
VideoDetailModel named(CliArgs &args) {
    VideoDetailModel v;
    v.host = cli::sourceOption(args);
    // Argument 0 is the subcommand word, so the video id is positional argument 1.
    v.vod_id = args.at(1, QStringLiteral("VOD_ID"));
    // The model carries only host and vod_id, with every other field left at its default, so the
    // remove subcommands can pass it on without any request to the source.
    return v;
}

// The video's detail from its source, as the detail page has it; a one-line failure otherwise.
QCoro::Task<VideoDetailModel> fetched(CliArgs &args) {
    co_await cli::ensureScripts();
    const VideoHostSource source = cli::sourceOption(args);
    const QString vodId = args.at(1, QStringLiteral("VOD_ID"));
    // The capture is set up before getDetailData runs, so toasts raised while loading are within
    // its scope when failure() builds the error for an empty result.
    cli::ToastCapture toasts;
    const auto video = co_await API::getDetailData(vodId, source);
    // An empty optional from getDetailData is the failure case; the fallback text names the id and
    // source.api, as in: could not load video "123" from someapi.
    if (!video) throw toasts.failure(QStringLiteral("could not load video \"%1\" from %2").arg(vodId, source.api));
    co_return *video;
}

// One update pass, printed as its answers arrive; the start-up pass is not run.
QCoro::Task<int> check(FavoriteListController *c) {
    co_await cli::ensureScripts();
    // sink is the connection's context object, so the connection is dropped when check returns and
    // sink is destroyed; later updateChecked signals print nothing.
    QObject sink;
    // The entry is looked up by index in favoriteList() when the signal arrives, so vodId and
    // source describe whatever sits at that position then.
    QObject::connect(c, &FavoriteListController::updateChecked, &sink, [c](int index, const std::optional<VideoDetailModel> &video) {
        const VideoDetailModel &entry = c->favoriteList().at(index);
        Json line = Json::object();
        line["index"] = index;
        line["vodId"] = json::str(entry.vod_id);
        line["source"] = json::str(entry.host.api);
        // A missing video becomes "failed" with null vodTime and vodRemarks; otherwise the freshly
        // fetched values are printed.
        line["state"] = video ? "updated" : "failed";
        line["vodTime"] = video ? json::str(video->vod_time) : Json();
        line["vodRemarks"] = video ? json::str(video->vod_remarks) : Json();
        cli::printLine(line);
    });
    // The connection is made before checkUpdate is called, so an answer emitted during the call is
    // not missed.
    c->checkUpdate();
    while (!c->isCheckComplete()) co_await delay(10ms);
    // Reached once isCheckComplete() turns true (polled every 10 ms), so the counts line comes
    // after every per-entry line.
    Json counts = Json::object();
    counts["updateCount"] = c->updateCount();
    counts["failCount"] = c->failCount();
    cli::printLine(counts);
    // The exit code is 0 even when entries failed; failures show only in failCount.
    co_return 0;
}

QCoro::Task<int> favorites(CliArgs &args) {
    cli::ensureHome();
    // The lambda builds a controller only when none is registered yet; otherwise the registered
    // one is reused as it is.
    auto *c = getOrPutController<FavoriteListController>([] { return new FavoriteListController(false); });
    // Any other word reaches the final branch and throws, naming it, as in: unknown subcommand
    // "favorites foo".
    const QString sub = args.at(0, QStringLiteral("subcommand (list, add, remove, check)"));
    if (sub == QLatin1String("list")) {
        cli::print(cli::jsonArray(c->favoriteList()));
    } else if (sub == QLatin1String("add")) {
        // A failed fetch throws before add is called, so the list is left as it was.
        c->add(co_await fetched(args));
        cli::print(cli::jsonArray(c->favoriteList()));
    } else if (sub == QLatin1String("remove")) {
        c->remove(named(args));
        cli::print(cli::jsonArray(c->favoriteList()));
    } else if (sub == QLatin1String("check")) {
        // check prints its own JSON lines and counts, so no list follows.
        co_return co_await check(c);
    } else {
        throw CliError(QStringLiteral("unknown subcommand \"favorites %1\"").arg(sub));
    }
    co_return 0;
}

QCoro::Task<int> history(CliArgs &args) {
    cli::ensureHome();
    // Unlike the favourites controller, this one is built by the default factory with no argument.
    auto *h = getOrPutController<BrowserHistoryController>();
    const QString sub = args.at(0, QStringLiteral("subcommand (list, add, remove)"));
    if (sub == QLatin1String("list")) {
        cli::print(cli::jsonArray(h->browseHistoryList()));
    } else if (sub == QLatin1String("add")) {
        // The list is printed whether or not addHistory stored the visit.
        h->addHistory(co_await fetched(args));
        cli::print(cli::jsonArray(h->browseHistoryList()));
    } else if (sub == QLatin1String("remove")) {
        h->removeHistory(named(args));
        cli::print(cli::jsonArray(h->browseHistoryList()));
    } else {
        throw CliError(QStringLiteral("unknown subcommand \"history %1\"").arg(sub));
    }
    co_return 0;
}

// Each CliRegistration pairs a command word with its help lines and its handler.
const CliRegistration favoritesRegistration(
    QStringLiteral("favorites"),
    QStringLiteral("  favorites list                    the favourites, newest first (update times null until checked)\n"
                   "  favorites add VOD_ID [--source API]\n"
                   "                                    fetch the video and add it (or move it to the front)\n"
                   "  favorites remove VOD_ID [--source API]\n"
                   "                                    remove it (nothing is fetched)\n"
                   "  favorites check                   one update pass: a JSON line per answer, then the counts"),
    favorites);
const CliRegistration historyRegistration(
    QStringLiteral("history"),
    QStringLiteral("  history list                      the browsing history, newest first\n"
                   "  history add VOD_ID [--source API] fetch the video and record a visit (unless the setting is off)\n"
                   "  history remove VOD_ID [--source API]"),
    history);

} // namespace
