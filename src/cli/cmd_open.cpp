// mivo-cli open VOD_ID [--source API] [--play INDEX] [--wait SECONDS]: the detail page without a
// window. The page's controller loads the video as opening the page does (history, favourite,
// restored episode, the search for the same video on every displayed source, the switch to a
// matched line when the video's own line has no episodes), and once every source has answered or
// timed out (at most SECONDS, 12 by default) the page's state is printed as one JSON object. With
// --play the episode at INDEX is then played on a headless player and the address and title handed
// to it are added as "played".

#include "cli/catalogue_support.h"

#include "core/runtime/controller_registry.h"
#include "features/download/down_load_controller.h"
#include "features/setting/setting_controller.h"
#include "features/favorite_list/browser_history_controller.h"
#include "features/favorite_list/favorite_list_controller.h"
#include "features/video_detail/video_detail_controller.h"
#include "player/player_boxes.h"

#include <QElapsedTimer>
#include <QPointer>

#include <chrono>

namespace {

using namespace std::chrono_literals;

Json state(const VideoDetailController &c) {
    Json lines = Json::array();
    for (const MatchedLine &line : c.sourceList()->lines()) {
        Json l = Json::object();
        l["source"] = json::str(line.source.api);
        l["vodName"] = json::str(line.vodName);
        l["updateText"] = json::str(line.updateText);
        l["episodes"] = cli::jsonArray(line.episodes);
        lines.push_back(std::move(l));
    }
    Json out = Json::object();
    out["vodName"] = json::str(c.detailModel() ? c.detailModel()->vod_name : QString());
    out["searchWord"] = json::str(c.searchWord());
    out["videoCount"] = c.videoCount();
    out["playIndex"] = c.playIndex();
    out["currentTitle"] = json::str(c.currentTitle());
    out["isReverse"] = c.isReverse();
    out["isAutoNext"] = c.isAutoNext();
    out["isFavorite"] = c.isFavorite();
    out["isForceUpdate"] = c.isForceUpdate();
    out["timeSections"] = timeSectionsJson(c.timeSections());
    out["playList"] = cli::jsonArray(c.playList());
    out["sourceList"] = std::move(lines);
    return out;
}

QCoro::Task<int> open(CliArgs &args) {
    QElapsedTimer clock;
    clock.start();
    co_await cli::ensureScripts();
    const VideoHostSource source = cli::sourceOption(args);
    const QString playText = args.option(QStringLiteral("play"));
    const QString waitText = args.option(QStringLiteral("wait"), QStringLiteral("12"));
    bool ok = false;
    const double waitSeconds = waitText.toDouble(&ok);
    if (!ok || waitSeconds < 0) throw CliError(QStringLiteral("--wait must be a number of seconds ≥ 0, not \"%1\"").arg(waitText));
    const std::optional<int> playIndex =
        playText.isEmpty() ? std::nullopt : std::optional<int>(cli::parseIndex(playText, QStringLiteral("--play INDEX")));
    const QString vodId = args.at(0, QStringLiteral("VOD_ID"));

    // The player follows the user's ad-filter setting and prefers a finished download, as in the app.
    SettingController::installPlayerSettings();
    DownLoadController::installPlayerLookup();
    // The favourites are read, not checked for updates.
    getOrPutController<FavoriteListController>([] { return new FavoriteListController(false); });
    getOrPutController<BrowserHistoryController>();
    cli::ToastCapture toasts;
    auto &registry = ControllerRegistry::instance();
    auto *c = registry.put(new VideoDetailController(source, vodId));
    QPointer<VideoDetailController> page(c);

    while (page && !page->isLoadFinished()) co_await delay(10ms);
    if (!page || !page->detailModel()) throw toasts.failure(QStringLiteral("获取数据失败"));
    const qint64 deadline = qint64(waitSeconds * 1000);
    while (page && page->pendingSearches() > 0 && clock.elapsed() < deadline) co_await delay(10ms);
    if (!page) throw CliError(QStringLiteral("the page closed"));

    int code = 0;
    QString refusal;
    Json out;
    if (playIndex) {
        if (*playIndex >= page->playList().size())
            throw CliError(QStringLiteral("--play %1 is out of range: the play list has %2 episodes").arg(*playIndex).arg(page->playList().size()));
        const QString before = toasts.lastToast();
        toasts.clearLast();
        const bool played = co_await page->playVideo(*playIndex);
        if (!page) throw CliError(QStringLiteral("the page closed"));
        out = state(*page);
        if (played) {
            Json p = Json::object();
            p["url"] = json::str(page->playerAdapter()->openedAddress());
            p["title"] = json::str(page->playerAdapter()->title());
            out["played"] = std::move(p);
        } else {
            code = 1;
            refusal = toasts.lastToast().isEmpty() ? before : toasts.lastToast();
        }
    } else {
        out = state(*page);
    }
    cli::print(out);
    co_await page->playerAdapter()->release();
    registry.remove<VideoDetailController>();
    if (code != 0) throw CliError(refusal.isEmpty() ? QStringLiteral("playback refused") : refusal);
    co_return 0;
}

const CliRegistration registration(
    QStringLiteral("open"),
    QStringLiteral("  open VOD_ID [--source API] [--play INDEX] [--wait SECONDS]\n"
                   "                                    the detail page's state without a window"),
    open);

} // namespace
