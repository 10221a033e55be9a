// mivo-cli browse ...: the categories and category pages of a source.

#include "cli/catalogue_support.h"

#include "catalogue/api.h"

namespace {

QCoro::Task<int> browse(CliArgs &args) {
    co_await cli::ensureScripts(); // script sources need the engine and its base scripts
    const QString sub = args.at(0, QStringLiteral("subcommand (classes, list)"));
    if (sub == QLatin1String("classes")) {
        const VideoHostSource source = cli::sourceOption(args);
        // The capture is created just before the request, so only toasts from this call end up in
        // the failure message.
        cli::ToastCapture toasts;
        const auto page = co_await API::getIndexData(source);
        // When the load yields nothing, the error line carries the last captured toast after this
        // text.
        if (!page) throw toasts.failure(QStringLiteral("could not load the categories of %1").arg(source.api));
        cli::print(page->toMap());
    } else if (sub == QLatin1String("list")) {
        // Options are taken before positional words: option() removes them, so TYPE_ID sits at
        // index 1 (after "list") only once --source and --page are gone.
        const VideoHostSource source = cli::sourceOption(args);
        const int pageNumber = cli::pageOption(args);
        const QString typeId = args.at(1, QStringLiteral("TYPE_ID"));
        cli::ToastCapture toasts;
        const auto list = co_await API::getListDetailData(typeId, pageNumber, source);
        if (!list) throw toasts.failure(QStringLiteral("could not load page %1 of category \"%2\"").arg(pageNumber).arg(typeId));
        Json out = Json::array();
        // Each video is copied, so its host can be set without touching the returned list.
        for (VideoDetailModel video : *list) {
            video.host = source; // as the category grid does: the video opens on this source
            out.push_back(video.toJson());
        }
        cli::print(out);
    } else {
        throw CliError(QStringLiteral("unknown subcommand \"browse %1\"").arg(sub));
    }
    co_return 0;
}

// Registered during static initialisation; the usage text is shown under the "browse" group.
const CliRegistration registration(
    QStringLiteral("browse"),
    QStringLiteral("  browse classes [--source API]     the categories (and latest videos) of a source\n"
                   "  browse list TYPE_ID [--page N] [--source API]\n"
                   "                                    one page of a category (\"\" = the latest)"),
    browse);

} // namespace
