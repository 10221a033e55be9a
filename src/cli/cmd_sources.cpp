// mivo-cli sources ...: the user's source list.

#include "cli/cli.h"

#include "modules/home/home_controller.h"
#include "base/controller_registry.h"

namespace {

Json sourcesJson(const QList<VideoHostSource> &list) {
    Json arr = Json::array();
    for (const auto &s : list) arr.push_back(s.toJson());
    return arr;
}

QCoro::Task<int> sources(CliArgs &args) {
    cli::ensureHome();
    auto *home = getOrPutController<HomeController>();
    const QString sub = args.at(0, QStringLiteral("subcommand (list, add, move, toggle, current)"));
    if (sub == QLatin1String("list")) {
        cli::print(sourcesJson(home->sources()));
    } else if (sub == QLatin1String("add")) {
        const bool first = args.flag(QStringLiteral("first"));
        VideoHostSource s;
        s.name = args.at(1, QStringLiteral("NAME"));
        s.api = args.at(2, QStringLiteral("API"));
        s.isShow = true;
        home->addSource(s, first);
        cli::print(s.toJson());
    } else if (sub == QLatin1String("move")) {
        const int from = cli::parseIndex(args.at(1, QStringLiteral("FROM")), QStringLiteral("FROM"));
        const int to = cli::parseIndex(args.at(2, QStringLiteral("TO")), QStringLiteral("TO"));
        const int count = int(home->sources().size());
        if (from >= count) throw CliError(QStringLiteral("FROM %1 is outside the list of %2 sources").arg(from).arg(count));
        if (to >= count) throw CliError(QStringLiteral("TO %1 is outside the list of %2 sources").arg(to).arg(count));
        home->moveSource(to, from);
        cli::print(sourcesJson(home->sources()));
    } else if (sub == QLatin1String("toggle")) {
        home->toggleDisplaySource();
        cli::print(sourcesJson(home->sources()));
    } else if (sub == QLatin1String("current")) {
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
                   "  sources add NAME API [--first]    add a source (at the front with --first)\n"
                   "  sources move FROM TO              move the source at FROM to TO\n"
                   "  sources toggle                    show hidden sources and hide shown ones\n"
                   "  sources current [API]             print (or choose) the current source"),
    sources);

} // namespace
