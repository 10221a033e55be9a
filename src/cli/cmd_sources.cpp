// mivo-cli sources ...: the user's source list.

#include "cli/cli.h"

#include "core/runtime/controller_registry.h"
#include "core/runtime/errors.h"
#include "features/home/home_controller.h"
#include "features/video_sources/add_source_controller.h"
#include "features/video_sources/video_sources_controller.h"

#include "core/runtime/async.h"
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

// Each source becomes its own object, in list order; an empty list prints as [].
Json sourcesJson(const QList<VideoHostSource> &list) {
    Json arr = Json::array();
    for (const auto &s : list) arr.push_back(s.toJson());
    return arr;
}

// Every source of the user's list whose api is one of `apis`, in list order; an api that names no
// source is an error (nothing is changed then).
QList<VideoHostSource> sourcesWithApis(const HomeController *home, const QStringList &apis) {
    // Every api is checked before anything is collected, so one unknown api fails the whole call
    // and export or delete then acts on no source at all.
    for (const QString &api : apis) {
        const auto &list = home->sources();
        if (std::none_of(list.begin(), list.end(), [&](const VideoHostSource &s) { return s.api == api; }))
            throw CliError(QStringLiteral("no source with api \"%1\"").arg(api));
    }
    // Walking the user's list rather than `apis` keeps list order and adds each source once, even
    // when the same api is given twice.
    QList<VideoHostSource> out;
    for (const auto &s : home->sources())
        if (apis.contains(s.api)) out.append(s);
    return out;
}

// Import from a link (http or https) or a local file, wait for every check, optionally add all
// passed entries, and report the import list with its counters.
QCoro::Task<int> importSources(CliArgs &args) {
    // --add is read, and removed from the words, before FILE or URL is taken, so the option may
    // stand on either side of it; with "none" the entries are only checked.
    const QString mode = args.option(QStringLiteral("add"), QStringLiteral("none"));
    if (mode != QLatin1String("all") && mode != QLatin1String("none"))
        throw CliError(QStringLiteral("--add takes \"all\" or \"none\", not \"%1\"").arg(mode));
    const QString from = args.at(1, QStringLiteral("FILE or URL"));
    auto *controller = getOrPutController<VideoSourcesController>();
    // The scheme picks the route: http and https links go to the controller's fetch, and
    // everything else is read as a file.
    const QUrl url(from);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (!co_await controller->addGroupSources(from))
            throw CliError(QStringLiteral("the list at %1 could not be fetched or is not a JSON array of source objects").arg(from));
    } else {
        // A path, or a file: URL; any other scheme is neither.
        if (!scheme.isEmpty() && !url.isLocalFile() && !QFileInfo::exists(from))
            throw CliError(QStringLiteral("only http and https links and local files can be imported, not \"%1\"").arg(from));
        // A file: URL is turned into its local path. Any other text, including a string QUrl reads
        // as having a scheme but which names an existing file, is opened as given.
        QFile f(url.isLocalFile() ? url.toLocalFile() : from);
        if (!f.open(QIODevice::ReadOnly)) throw CliError(QStringLiteral("cannot read %1: %2").arg(from, f.errorString()));
        try {
            // A MivoError from parsing is rethrown as a CliError carrying the file name, so it
            // reaches the user as one line on standard error with exit code 1.
            controller->praserList(json::str(QString::fromUtf8(f.readAll())));
        } catch (const MivoError &e) {
            throw CliError(QStringLiteral("%1: %2").arg(from, e.message()));
        }
    }
    // The checks finish asynchronously, so this waits for checkCompleted when they are not done
    // yet; testing checkComplete first avoids waiting for a signal already sent. Without the wait,
    // the counters printed below could be incomplete.
    if (!controller->checkComplete()) co_await nextSignal(controller, &VideoSourcesController::checkCompleted);
    if (mode == QLatin1String("all")) {
        // addSouresChangeAllState is called only when addCount differs from successCount;
        // addSources follows in both cases.
        if (controller->addCount() != controller->successCount()) controller->addSouresChangeAllState();
        controller->addSources();
    }
    // Every entry of the import list is reported with its state name, whatever that state is.
    Json list = Json::array();
    for (const ImportEntry &e : controller->importList()->entries())
        list.push_back({{"source", e.source.toJson()}, {"state", json::str(videoSourceStateName(e.state))}});
    cli::print({{"importList", list},
                {"successCount", controller->successCount()},
                {"errorCount", controller->errorCount()},
                {"repeatCount", controller->repeatCount()},
                {"addCount", controller->addCount()}});
    co_return 0;
}

// The tested add of the add screen: the source is added only when its address answers with a page
// that has categories.
QCoro::Task<int> addTested(const QString &name, const QString &api, bool first) {
    // The factory, with its `true` argument, is used only when no AddSourceController exists yet.
    auto *controller = getOrPutController<AddSourceController>([] { return new AddSourceController(true); });
    controller->setName(name);
    controller->setAddress(api);
    controller->setInsertFirst(first);
    // A false answer means the address failed the test; nothing is added, and runCommand turns the
    // throw into exit code 1.
    if (!co_await controller->saveSource())
        throw CliError(QStringLiteral("not added: %1 did not answer with a page of categories").arg(api));
    // The new source is read back from the home list, at the end where setInsertFirst put it:
    // first with --first, otherwise last.
    const auto &list = getOrPutController<HomeController>()->sources();
    cli::print((first ? list.first() : list.last()).toJson());
    co_return 0;
}

QCoro::Task<int> sources(CliArgs &args) {
    // The home controller must exist before any subcommand reads or changes the source list.
    cli::ensureHome();
    auto *home = getOrPutController<HomeController>();
    const QString sub = args.at(0, QStringLiteral("subcommand (list, add, move, toggle, current, import, export, delete)"));
    if (sub == QLatin1String("list")) {
        cli::print(sourcesJson(home->sources()));
    } else if (sub == QLatin1String("import")) {
        // Import parses its own words: --add, and FILE or URL at index 1.
        co_return co_await importSources(args);
    } else if (sub == QLatin1String("export")) {
        const QString file = args.at(1, QStringLiteral("FILE"));
        // Every word after FILE is an api. With none, HomeController's displayed sources are
        // exported rather than the whole user list.
        const QStringList apis = args.words().mid(2);
        const QList<VideoHostSource> chosen = apis.isEmpty() ? HomeController::displaySourcesList() : sourcesWithApis(home, apis);
        auto *controller = getOrPutController<VideoSourcesController>();
        controller->setSelectedSources(chosen);
        // A false return from exportSources means the file was not written. The printed path is
        // made absolute.
        if (!controller->exportSources(file)) throw CliError(QStringLiteral("could not write %1").arg(file));
        cli::print({{"file", json::str(QFileInfo(file).absoluteFilePath())}, {"count", chosen.size()}});
    } else if (sub == QLatin1String("delete")) {
        // Here every word after the subcommand is an api; an unknown one throws before anything is
        // selected or deleted.
        const QStringList apis = args.words().mid(1);
        if (apis.isEmpty()) throw CliError(QStringLiteral("missing API"));
        auto *controller = getOrPutController<VideoSourcesController>();
        controller->setSelectedSources(sourcesWithApis(home, apis));
        controller->deleteSources();
        cli::print(sourcesJson(home->sources()));
    } else if (sub == QLatin1String("add")) {
        // Both flags are removed from the words before NAME and API are read, so they may appear
        // anywhere.
        const bool first = args.flag(QStringLiteral("first"));
        if (args.flag(QStringLiteral("test")))
            co_return co_await addTested(args.at(1, QStringLiteral("NAME")), args.at(2, QStringLiteral("API")), first);
        // The untested add stores the source as shown without contacting API; the printed object
        // is this local copy.
        VideoHostSource s;
        s.name = args.at(1, QStringLiteral("NAME"));
        s.api = args.at(2, QStringLiteral("API"));
        s.isShow = true;
        home->addSource(s, first);
        cli::print(s.toJson());
    } else if (sub == QLatin1String("move")) {
        // parseIndex already refuses negatives, so only the upper bound is checked here. With 3
        // sources, "move 2 0" passes and "move 0 3" fails on TO.
        const int from = cli::parseIndex(args.at(1, QStringLiteral("FROM")), QStringLiteral("FROM"));
        const int to = cli::parseIndex(args.at(2, QStringLiteral("TO")), QStringLiteral("TO"));
        const int count = int(home->sources().size());
        if (from >= count) throw CliError(QStringLiteral("FROM %1 is outside the list of %2 sources").arg(from).arg(count));
        if (to >= count) throw CliError(QStringLiteral("TO %1 is outside the list of %2 sources").arg(to).arg(count));
        // moveSource takes the target first, so the arguments are passed as (to, from), the
        // reverse of the command line.
        home->moveSource(to, from);
        cli::print(sourcesJson(home->sources()));
    } else if (sub == QLatin1String("toggle")) {
        home->toggleDisplaySource();
        cli::print(sourcesJson(home->sources()));
    } else if (sub == QLatin1String("current")) {
        // The word after "current" is optional. When given, the first source in list order with
        // that api becomes current; without it, the current source is only printed.
        if (args.size() > 1) {
            const QString api = args.at(1, QStringLiteral("API"));
            const auto &list = home->sources();
            auto it = std::find_if(list.begin(), list.end(), [&](const VideoHostSource &s) { return s.api == api; });
            if (it == list.end()) throw CliError(QStringLiteral("no source with api \"%1\"").arg(api));
            HomeController::setCurrentSource(*it);
        }
        cli::print(HomeController::currentSource().toJson());
    } else {
        throw CliError(QStringLiteral("unknown subcommand \"sources %1\"").arg(sub));
    }
    co_return 0;
}

const CliRegistration registration(
    QStringLiteral("sources"),
    QStringLiteral("  sources list                      the user's sources\n"
                   "  sources add NAME API [--first] [--test]\n"
                   "                                    add a source (at the front with --first); with --test\n"
                   "                                    only when API answers with a page of categories\n"
                   "  sources move FROM TO              move the source at FROM to TO\n"
                   "  sources toggle                    show hidden sources and hide shown ones\n"
                   "  sources current [API]             print (or choose) the current source\n"
                   "  sources import FILE|URL [--add all|none]\n"
                   "                                    import a JSON list of sources: drop duplicates, check\n"
                   "                                    every entry; --add all adds every entry that passed\n"
                   "  sources export FILE [API...]      write the given sources (default: the displayed ones)\n"
                   "                                    as a JSON file\n"
                   "  sources delete API...             delete sources and their scripts"),
    sources);

} // namespace
