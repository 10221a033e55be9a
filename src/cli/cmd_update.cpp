// mivo-cli update check: the update check without its dialog. mivo-cli cache size / cache clear:
// the network image cache on disk.

#include "cli/cli.h"

#include "core/net/image_cache.h"
#include "features/setting/setting_controller.h"

#include <QCoreApplication>

namespace {

QCoro::Task<int> update(CliArgs &args) {
    const QString sub = args.at(0, QStringLiteral("subcommand (check)"));
    if (sub != QLatin1String("check")) throw CliError(QStringLiteral("unknown subcommand \"update %1\"").arg(sub));
    // No manifest means the fetch failed; the command then exits 1 with this message on standard
    // error.
    const std::optional<UpdateManifest> manifest = co_await SettingController::fetchManifest(false);
    if (!manifest) throw CliError(QStringLiteral("检查更新失败~"));
    // The local version is the one main sets from MIVO_VERSION; isNewer compares it with the
    // manifest's version to fill "update".
    const QString local = QCoreApplication::applicationVersion();
    cli::print(Json{{"local", json::toStd(local)},
                    {"remote", json::toStd(manifest->version)},
                    {"update", UpdateManifest::isNewer(local, manifest->version)},
                    {"url", json::toStd(manifest->apk)}});
    co_return 0;
}

// The size is given as a raw byte count for scripts and as SettingController's formatted text for
// people.
Json cacheState() {
    const qint64 bytes = ImageCache::size();
    return Json{{"bytes", bytes}, {"text", json::toStd(SettingController::formatCacheSize(bytes))}};
}

QCoro::Task<int> cache(CliArgs &args) {
    const QString sub = args.at(0, QStringLiteral("subcommand (size, clear)"));
    if (sub == QLatin1String("size")) {
        cli::print(cacheState());
    } else if (sub == QLatin1String("clear")) {
        // A partial clear is an error that names the cache directory, and the size is then not
        // printed; after a full clear the new size is printed.
        if (!ImageCache::clear()) throw CliError(QStringLiteral("some cached images could not be removed from %1").arg(ImageCache::directory()));
        cli::print(cacheState());
    } else {
        throw CliError(QStringLiteral("unknown subcommand \"cache %1\"").arg(sub));
    }
    co_return 0;
}

const CliRegistration updateRegistration(QStringLiteral("update"),
                                         QStringLiteral("  update check                      {\"local\", \"remote\", \"update\", \"url\"} from the update manifest"),
                                         update);
const CliRegistration cacheRegistration(QStringLiteral("cache"),
                                        QStringLiteral("  cache size                        the image cache: {\"bytes\", \"text\"}\n"
                                                       "  cache clear                       empties the image cache, then prints its size"),
                                        cache);

} // namespace
