// mivo-cli search WORD / suggest TEXT: search every displayed source at once, and suggestions.

#include "cli/catalogue_support.h"

#include "catalogue/api.h"
#include "core/runtime/extension_convert.h"
#include "core/runtime/controller_registry.h"
#include "features/home/home_controller.h"
#include "features/search/search_main_controller.h"

namespace {

using namespace std::chrono_literals;

// One source's answer, printed as one line the moment it arrives. True when the source answered.
QCoro::Task<bool> searchOne(QString word, int page, VideoHostSource source) {
    HttpOptions options;
    options.sendTimeout = 10s;
    options.receiveTimeout = 10s;
    std::optional<BigDataModel> result;
    try {
        result = co_await API::getSearchData(word, page, source, options);
    } catch (const std::exception &) {
        // A script source that fails to run counts as a failed source, like a network failure.
    }
    Json list = Json::array();
    if (result)
        for (VideoDetailModel video : result->list) {
            video.host = source; // as the search rows do: the video opens on the source that found it
            list.push_back(video.toJson());
        }
    Json line = Json::object();
    line["source"] = source.toJson();
    line["page"] = page;
    line["total"] = result ? result->total : 0;
    line["list"] = std::move(list);
    cli::printLine(line);
    co_return result.has_value();
}

QCoro::Task<int> search(CliArgs &args) {
    co_await cli::ensureScripts(); // script sources need the engine and its base scripts
    cli::ensureHome();
    const int page = cli::pageOption(args);
    const bool record = args.flag(QStringLiteral("history"));
    const QString word = args.at(0, QStringLiteral("WORD"));
    // As the search screen does when a word is submitted.
    if (record) getOrPutController<SearchMainController>()->setSearchWord(word);
    const QList<VideoHostSource> sources = HomeController::displaySourcesList();
    if (sources.isEmpty()) throw CliError(QStringLiteral("no displayed sources to search"));
    // All requests start here (tasks run until their first wait); each prints when it ends.
    std::vector<QCoro::Task<bool>> running;
    for (const VideoHostSource &s : sources) running.push_back(searchOne(word, page, s));
    int answered = 0;
    for (auto &task : running) answered += (co_await task) ? 1 : 0;
    if (answered == 0) throw CliError(QStringLiteral("no source answered the search for \"%1\"").arg(word));
    co_return 0;
}

QCoro::Task<int> searchHistory(CliArgs &) {
    Json list = Json::array();
    for (const QString &w : getOrPutController<SearchMainController>()->historyList()) list.push_back(json::str(w));
    cli::print(list);
    co_return 0;
}

QCoro::Task<int> suggest(CliArgs &args) {
    const QString text = args.at(0, QStringLiteral("TEXT"));
    cli::ToastCapture toasts;
    const HttpResult result = co_await API::getSuggestData(text);
    if (!result.ok()) throw toasts.failure(QStringLiteral("could not load suggestions for \"%1\"").arg(text));
    // The names of the answer's "data" list, as the search screen shows them.
    const std::optional<QStringList> list = API::suggestNames(result.response->data);
    if (!list) throw CliError(QStringLiteral("the suggestion service answered something other than {\"data\": [...]}"));
    Json names = Json::array();
    for (const QString &name : *list) names.push_back(json::str(name));
    cli::print(names);
    co_return 0;
}

const CliRegistration searchRegistration(
    QStringLiteral("search"),
    QStringLiteral("  search WORD [--page N] [--history]\n"
                   "                                    search every displayed source; one JSON line per source as it\n"
                   "                                    answers; --history records the word as the search screen does"),
    search);
const CliRegistration searchHistoryRegistration(
    QStringLiteral("search-history"),
    QStringLiteral("  search-history                    the search words, newest first"),
    searchHistory);
const CliRegistration suggestRegistration(
    QStringLiteral("suggest"),
    QStringLiteral("  suggest TEXT                      search suggestions for TEXT"),
    suggest);

} // namespace
