// mivo-cli settings ...: the settings record.

#include "cli/cli.h"

#include "core/runtime/controller_registry.h"
#include "features/setting/setting_controller.h"

namespace {

bool parseBool(const QString &key, const QString &v) {
    // Only the exact lowercase words are accepted; "True" or "1" throws, naming the key.
    if (v == QLatin1String("true")) return true;
    if (v == QLatin1String("false")) return false;
    throw CliError(QStringLiteral("%1 takes true or false, not \"%2\"").arg(key, v));
}

QCoro::Task<int> settings(CliArgs &args) {
    cli::ensureHome();
    const QString sub = args.at(0, QStringLiteral("subcommand (show, set)"));
    if (sub == QLatin1String("show")) {
        cli::print(getOrPutController<SettingController>()->setModel().toJson());
    } else if (sub == QLatin1String("set")) {
        const QString key = args.at(1, QStringLiteral("KEY"));
        const QString value = args.at(2, QStringLiteral("VALUE"));
        // Exactly one field of the update is assigned, chosen by KEY; the other fields keep the
        // defaults the SettingUpdate was built with.
        SettingUpdate u;
        if (key == QLatin1String("isFilterAd")) u.isFilterAd = parseBool(key, value);
        else if (key == QLatin1String("isMainSource")) u.isMainSource = parseBool(key, value);
        else if (key == QLatin1String("isSaveBrowserHistory")) u.isSaveBrowserHistory = parseBool(key, value);
        else if (key == QLatin1String("isShowTV")) u.isShowTV = parseBool(key, value);
        else if (key == QLatin1String("fastForwardTime")) {
            bool ok = false;
            // A value such as "30" stores 30; "abc" fails toInt, and "0" or "-5" fail the n <= 0
            // test.
            const int n = value.toInt(&ok);
            if (!ok || n <= 0) throw CliError(QStringLiteral("fastForwardTime takes a whole number of seconds > 0, not \"%1\"").arg(value));
            u.fastForwardTime = n;
        } else {
            throw CliError(QStringLiteral("unknown setting \"%1\" (isFilterAd, isMainSource, isSaveBrowserHistory, isShowTV, fastForwardTime)").arg(key));
        }
        // The change goes through the static updateSetting, and the record is then re-read from
        // the registered controller so the output shows what was stored.
        SettingController::updateSetting(u);
        cli::print(getOrPutController<SettingController>()->setModel().toJson());
    } else {
        // Any subcommand other than show or set throws, naming it.
        throw CliError(QStringLiteral("unknown subcommand \"settings %1\"").arg(sub));
    }
    co_return 0;
}

// The help lines list the keys that set accepts and the value each one takes.
const CliRegistration registration(QStringLiteral("settings"),
                                   QStringLiteral("  settings show                     the settings record\n"
                                                  "  settings set KEY VALUE            change isFilterAd, isMainSource, isSaveBrowserHistory,\n"
                                                  "                                    isShowTV (true/false) or fastForwardTime (seconds)"),
                                   settings);

} // namespace
