// mivo-cli download ...: the download queues, adding an episode, running the queue, paths.

#include "cli/cli.h"

#include "core/net/download_manager.h"
#include "core/runtime/controller_registry.h"
#include "features/download/down_load_controller.h"

#include "core/runtime/async.h"
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// SIGINT and SIGTERM reach the event loop through a pipe (a signal handler may only write()).
int g_signalPipe[2] = {-1, -1};

// Only write() is called here, since it may be used from a signal handler. The byte wakes the
// notifier in runQueue, and a failed write is ignored.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &byte, 1);
}

// The home controllers and the download manager are set up before the controller is first created,
// in that order.
DownLoadController *controller() {
    cli::ensureHome();
    DownloadManager::initialise();
    return getOrPutController<DownLoadController>();
}

// The task's JSON, plus its state as text.
Json taskJson(const TaskInfo &task) {
    Json j = task.toJson();
    j["state"] = json::str(task.stateName());
    return j;
}

// The running set, the waiting list and the address-to-name map of all downloads, as three keys of
// one object.
Json listJson(const DownLoadController *c) {
    Json out = Json::object();
    Json load = Json::array();
    for (const TaskInfoPtr &t : c->videoLoadSet()) load.push_back(taskJson(*t));
    Json wait = Json::array();
    for (const TaskInfoPtr &t : c->videoWaitList()) wait.push_back(taskJson(*t));
    Json map = Json::object();
    for (const auto &[url, name] : c->allLoadMap()) map[json::toStd(url)] = json::str(name);
    out["videoLoadSet"] = std::move(load);
    out["videoWaitList"] = std::move(wait);
    out["allLoadMap"] = std::move(map);
    return out;
}

// The queue counts as busy while a task runs or one is queued in the wait state; unstarted, paused
// or failed tasks in the list do not keep it going.
bool busy(const DownLoadController *c) {
    if (!c->videoLoadSet().isEmpty()) return true;
    const auto &list = c->videoWaitList();
    return std::any_of(list.begin(), list.end(), [](const TaskInfoPtr &t) { return t->state == TaskInfoState::wait; });
}

// Progress goes to standard error and is flushed at once, which keeps standard output free for the
// final JSON.
void progressLine(const QString &line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

// Runs the queue until nothing is running or waiting, with a line per finished segment on standard
// error. SIGINT or SIGTERM pauses the running tasks (their current segment goes back to their
// list) and ends the run. Returns the exit code: 0 when no task ended in error.
QCoro::Task<int> runQueue(DownLoadController *c) {
    // This object owns every connection made here, so they all end when runQueue returns.
    QObject context;
    QObject::connect(c, &DownLoadController::segmentFinished, &context, [c](const QString &url, const QString &file, int remaining) {
        const TaskInfoPtr t = c->findTask(url);
        const QString name = t ? t->name : url;
        // The count is all minus remaining: with 120 segments and 20 remaining, the line ends
        // "(100/120)". A task that is no longer found is printed under its url.
        const int all = t ? t->allCount : 0;
        // One substitution of all four: a name holding "%2" stays as it is.
        progressLine(QStringLiteral("%1: %2 (%3/%4)").arg(name, file, QString::number(all - remaining), QString::number(all)));
    });
    QObject::connect(c, &DownLoadController::taskFinished, &context, [](const QString &url) {
        progressLine(QStringLiteral("finished: %1").arg(url));
    });
    QObject::connect(c, &DownLoadController::taskFailed, &context, [](const QString &url, const QString &file) {
        progressLine(QStringLiteral("failed: %1 at %2").arg(url, file));
    });

    // The pipe must exist before the handler is installed, since the handler writes to it.
    if (::pipe(g_signalPipe) != 0) throw CliError(QStringLiteral("cannot create the signal pipe"));
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    bool interrupted = false;
    QObject::connect(&notifier, &QSocketNotifier::activated, &context, [c, &interrupted] {
        interrupted = true;
        // The running set is copied first because pausing a task changes it while the loop runs.
        const QList<TaskInfoPtr> running = c->videoLoadSet();
        for (const TaskInfoPtr &t : running) c->pasuseLoadTask(t);
    });
    // The handler replaces the default action of both signals, so Ctrl-C pauses the downloads
    // instead of killing the process.
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);

    while (busy(c)) co_await nextSignal(c, &DownLoadController::videoLoadSetChanged, std::chrono::milliseconds(500));
    // A pause returns the segment when its transfer has stopped: the paused events come next.
    if (interrupted) co_await delay(std::chrono::milliseconds(100));

    // The final lists are printed even after an interrupt.
    cli::print(listJson(c));
    const auto &list = c->videoWaitList();
    // The status is 130 for either signal; otherwise it is 1 when any task in the wait list ended
    // in error.
    if (interrupted) co_return 130;
    co_return std::any_of(list.begin(), list.end(), [](const TaskInfoPtr &t) { return t->state == TaskInfoState::error; }) ? 1 : 0;
}

QCoro::Task<int> download(CliArgs &args) {
    const QString sub = args.at(0, QStringLiteral("subcommand (add, list, start, pause, delete, run, path)"));
    DownLoadController *c = controller();
    if (sub == QLatin1String("add")) {
        const QString video = args.option(QStringLiteral("video"));
        const QString episode = args.option(QStringLiteral("episode"));
        const QString url = args.at(1, QStringLiteral("URL"));
        // Options are removed first, then both are checked; the URL is at index 1 after "add".
        if (video.isEmpty() || episode.isEmpty()) throw CliError(QStringLiteral("download add needs --video NAME and --episode TITLE"));
        // As the episode list: an address already known is not added again.
        if (c->allLoadValue(url)) throw CliError(QStringLiteral("已添加..."));
        SingleVideoModel model{video, episode, url};
        const TaskInfoPtr task = co_await c->addLoadVideoSource(std::move(model));
        // A null task means the controller could not create the download.
        if (!task) throw CliError(QStringLiteral("the download could not be created: %1").arg(url));
        cli::print(taskJson(*task));
        co_return 0;
    }
    if (sub == QLatin1String("list")) {
        cli::print(listJson(c));
        co_return 0;
    }
    if (sub == QLatin1String("run")) {
        // Every unfinished task starts as the start button starts it.
        const QList<TaskInfoPtr> tasks = c->videoWaitList();
        // Tasks that are unstarted, paused or in error are moved to wait, and tasks in any other
        // state keep theirs; startLoadMax is then called and the queue runs until it is idle.
        for (const TaskInfoPtr &t : tasks)
            if (t->state == TaskInfoState::unStart || t->state == TaskInfoState::pause || t->state == TaskInfoState::error)
                t->state = TaskInfoState::wait;
        c->startLoadMax();
        co_return co_await runQueue(c);
    }
    // Only the remaining subcommands take a URL; list and run are handled before it is required.
    const QString url = args.at(1, QStringLiteral("URL"));
    if (sub == QLatin1String("start")) {
        if (!c->startTask(url)) throw CliError(QStringLiteral("no unfinished download of %1").arg(url));
        co_return co_await runQueue(c);
    }
    if (sub == QLatin1String("pause")) {
        if (!c->pauseTask(url)) throw CliError(QStringLiteral("no unfinished download of %1").arg(url));
        cli::print(taskJson(*c->findTask(url)));
        co_return 0;
    }
    if (sub == QLatin1String("delete")) {
        const std::optional<QString> name = c->allLoadValue(url);
        const TaskInfoPtr task = c->findTask(url);
        if (!task && !name) throw CliError(QStringLiteral("no download of %1").arg(url));
        // A queued task's own name is preferred over the name in the download map when picking the
        // folder.
        const QString folderName = task ? task->name : *name;
        // The task leaves the queue before its files are removed.
        if (task) c->removeTaskInfo(task);
        // Also for a task: the folder is gone when this returns.
        co_await c->removeVideoData(folderName, url);
        cli::print(listJson(c));
        co_return 0;
    }
    if (sub == QLatin1String("path")) {
        const std::optional<QString> path = co_await c->getLocalVideoPathByUrl(url);
        cli::print(path ? json::str(*path) : Json(nullptr));
        // When there is no local playlist, null is printed and the exit status is 1.
        co_return path ? 0 : 1;
    }
    throw CliError(QStringLiteral("unknown download subcommand \"%1\"").arg(sub));
}

const CliRegistration registration(
    QStringLiteral("download"),
    QStringLiteral("  download add URL --video NAME --episode TITLE\n"
                   "                                    create the download of an episode's playlist\n"
                   "  download list                     the running and waiting tasks and the map of downloads\n"
                   "  download run                      start every unfinished task and run the queue to its end\n"
                   "                                    (SIGINT or SIGTERM pauses the running tasks and stops)\n"
                   "  download start URL                start one task and run the queue to its end\n"
                   "  download pause URL                pause a task\n"
                   "  download delete URL               delete a task or a finished download with its files\n"
                   "  download path URL                 the local playlist of a finished download"),
    download);

} // namespace
