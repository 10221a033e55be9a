#pragma once
// mivo-cli: the client's controllers without a window. Each command group registers itself from
// its own file; results are JSON on standard output, errors one line on standard error.

#include "core/json/json.h"
#include "core/runtime/async.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

class QSocketNotifier;

// A command line after the global options: positional words and --options with their values.
class CliArgs {
public:
    CliArgs(QStringList words) : m_words(std::move(words)) {}
    // Removes and returns an option's value ("--page 2"); `fallback` when the option is absent.
    QString option(const QString &name, const QString &fallback = {});
    // Removes a flag ("--first"); true when it was given.
    bool flag(const QString &name);
    // The positional word at index (after options were taken), or throws a usage error.
    QString at(int index, const QString &what) const;
    QString value(int index, const QString &fallback = {}) const { return index < m_words.size() ? m_words[index] : fallback; }
    int size() const { return int(m_words.size()); }
    const QStringList &words() const { return m_words; }

private:
    QStringList m_words;
};

// A failure the CLI reports as one line on standard error.
struct CliError : std::runtime_error {
    explicit CliError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

using CliHandler = std::function<QCoro::Task<int>(CliArgs &)>;

struct CliCommand {
    QString group;     // first word, e.g. "sources"
    QString usage;     // one line per subcommand
    CliHandler handler;
};

// Registers a command group at static-initialisation time.
struct CliRegistration {
    CliRegistration(QString group, QString usage, CliHandler handler);
};

namespace cli {
// Prints a JSON value on standard output (indented); `printLine` prints it compactly on one line.
void print(const Json &value);
void printLine(const Json &value);
// A list of records (anything with toJson()) as a JSON array, in order.
template <class T> Json jsonArray(const QList<T> &list) {
    Json out = Json::array();
    for (const T &item : list) out.push_back(item.toJson());
    return out;
}
// Brings up the controllers every command builds on (settings, sources).
void ensureHome();
// Launches the script engine (base scripts, "req" bridge); commands that reach script sources
// await it first, as the app's start-up does.
QCoro::Task<void> ensureScripts();
int parseIndex(const QString &text, const QString &what);
// Catches SIGINT and SIGTERM from now on; the notifier is activated by the first that arrives.
std::unique_ptr<QSocketNotifier> catchTermination();
} // namespace cli
