/*
 * Runs mivo-cli. The global options set up the deployment, the data directory and the store; then
 * the first remaining word picks a command that a CliRegistration object in another file put into
 * the command map before main ran. The chosen handler is a coroutine started inside the Qt event
 * loop, and its return value becomes the exit code through QCoreApplication::exit. CliArgs takes
 * options and flags out of its word list, so a handler reads them before its positional words.
 * Controllers are removed after the loop ends and before the process leaves.
 */
#include "app/records/record_types.h"
#include "cli/cli.h"

#include "core/runtime/app_paths.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/deployment.h"
#include "core/runtime/errors.h"
#include "core/runtime/memory_tuning.h"
#include "core/runtime/process_exit.h"
#include "core/store/f_strorage.h"
#include "features/home/home_controller.h"
#include "script/jsruntime_controller.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <map>

namespace {
// A function-local static, so the static CliRegistration objects in other files find the map built
// whatever their initialisation order; std::map makes usage() list the commands sorted by name.
std::map<QString, CliCommand> &commands() {
    static std::map<QString, CliCommand> map;
    return map;
}

void usage() {
    QString text = QStringLiteral("usage: mivo-cli [--data-dir DIR] [--deployment FILE] COMMAND ...\n\ncommands:\n");
    for (const auto &[name, cmd] : commands()) text += cmd.usage + u'\n';
    std::fputs(text.toUtf8().constData(), stderr);
}

void fail(const QString &message) {
    std::fputs(("mivo-cli: " + message + "\n").toUtf8().constData(), stderr);
    std::fflush(stderr);
}

// Any std::exception from the lookup or the handler becomes one line on standard error and exit
// code 1. Standard output is flushed before exit so that printed JSON is not lost.
QCoro::Task<void> runCommand(CliArgs args) {
    int code = 0;
    try {
        const QString group = args.at(0, QStringLiteral("COMMAND"));
        auto it = commands().find(group);
        if (it == commands().end()) throw CliError(QStringLiteral("unknown command \"%1\" (mivo-cli --help lists them)").arg(group));
        // The handler gets the words from its subcommand on; for "sources list", index 0 is
        // "list".
        CliArgs rest(args.words().mid(1));
        code = co_await it->second.handler(rest);
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
        code = 1;
    }
    std::fflush(stdout);
    // This ends app.exec() in main, which returns this code.
    QCoreApplication::exit(code);
}
} // namespace

CliRegistration::CliRegistration(QString group, QString usage, CliHandler handler) {
    commands()[group] = CliCommand{group, std::move(usage), std::move(handler)};
}

QString CliArgs::option(const QString &name, const QString &fallback) {
    // Only the first occurrence is taken, and the option and its value are removed. [import,
    // --add, all, f.json] gives "all" and leaves [import, f.json].
    const qsizetype i = m_words.indexOf(QStringLiteral("--") + name);
    if (i < 0) return fallback;
    if (i + 1 >= m_words.size()) throw CliError(QStringLiteral("--%1 needs a value").arg(name));
    const QString v = m_words[i + 1];
    m_words.remove(i, 2);
    return v;
}

// Every occurrence is removed; the result is true if there was at least one.
bool CliArgs::flag(const QString &name) { return m_words.removeAll(QStringLiteral("--") + name) > 0; }

QString CliArgs::at(int index, const QString &what) const {
    if (index >= m_words.size()) throw CliError(QStringLiteral("missing %1").arg(what));
    return m_words[index];
}

namespace cli {
void print(const Json &value) {
    // The dump is indented by two spaces and keeps non-ASCII text as it is; invalid UTF-8 is
    // replaced instead of throwing.
    const std::string s = value.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    std::fwrite(s.data(), 1, s.size(), stdout);
    std::fflush(stdout);
}
void printLine(const Json &value) {
    const QByteArray s = json::dump(value) + '\n';
    std::fwrite(s.constData(), 1, size_t(s.size()), stdout);
    std::fflush(stdout);
}
void ensureHome() { getOrPutController<HomeController>(); }
QCoro::Task<void> ensureScripts() { co_await getOrPutController<JSRuntimeController>()->launchJSRuntime(); }
int parseIndex(const QString &text, const QString &what) {
    bool ok = false;
    const int v = text.toInt(&ok);
    // toInt refuses "" and "1.5", so these are refused along with negatives such as "-1".
    if (!ok || v < 0) throw CliError(QStringLiteral("%1 must be a whole number ≥ 0, not \"%2\"").arg(what, text));
    return v;
}
} // namespace cli

int main(int argc, char *argv[]) {
    tuneMemoryAllocator();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mivo_video"));
    QCoreApplication::setOrganizationName(QStringLiteral("mivo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MIVO_VERSION));

    QStringList words = app.arguments().mid(1);
    // With no words at all, the usage is printed and the exit code is 2; --help or -h anywhere
    // gives exit code 0.
    if (words.isEmpty() || words.contains(QStringLiteral("--help")) || words.contains(QStringLiteral("-h"))) {
        usage();
        return words.isEmpty() ? 2 : 0;
    }
    try {
        CliArgs global(words);
        // Both global options are taken out before the command is looked up, so they may stand
        // anywhere among the words.
        const QString dataDir = global.option(QStringLiteral("data-dir"));
        const QString deployment = global.option(QStringLiteral("deployment"));
        Deployment::initialise(deployment);
        FDatabase::instance().setDefaultDirectory(AppPaths::initialise(dataDir));
        // A damaged store file replaced by a fresh one is told once, on standard error.
        FDatabase::instance().setDamageNotice([](const QString &asideFile) {
            std::fputs((FDatabase::damageNoticeText(asideFile) + u'\n').toUtf8().constData(), stderr);
            std::fflush(stderr);
        });
        registerRecordTypes();
        words = global.words();
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
        return 1;
    }
    // The command starts only once the event loop runs, because handlers co_await signals and
    // replies that need it. The words are captured by value.
    QTimer::singleShot(0, &app, [words] { runCommand(CliArgs(words)); });
    const int code = app.exec();
    // Controllers are removed while `app` still exists, before leaveProcess ends the process with
    // the handler's code.
    ControllerRegistry::instance().removeAll();
    leaveProcess(code);
}
