// mivo-cli hls ... and mivo-cli proxy: the ad filter's playlist rewriting and the local proxy.

#include "cli/cli.h"

#include "core/hls/parser_m3u8.h"
#include "core/proxy/local_serve.h"
#include "core/runtime/deployment.h"

#include "core/runtime/async.h"
#include <QSocketNotifier>

#include <cstdio>

namespace {

QCoro::Task<int> hls(CliArgs &args) {
    // rewrite is the only subcommand; any other word throws.
    const QString sub = args.at(0, QStringLiteral("subcommand (rewrite)"));
    if (sub != QLatin1String("rewrite")) throw CliError(QStringLiteral("unknown hls subcommand \"%1\"").arg(sub));
    const QString url = args.at(1, QStringLiteral("URL"));
    const M3u8Result result = co_await ParserM3u8::parserM3u8(url);
    // Without a parsed media playlist there is nothing to rewrite, so the command fails naming the
    // URL.
    if (!result.playlist) throw CliError(QStringLiteral("no media playlist could be read from %1").arg(url));
    // The playlist is rebuilt from the parsed result and its text, and a newline is appended
    // before the bytes are written raw to stdout rather than as JSON.
    const QByteArray text = ParserM3u8::createM3u8Text(*result.playlist, *result.text).toUtf8() + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    co_return 0;
}

QCoro::Task<int> proxy(CliArgs &args) {
    const QString bind = args.option(QStringLiteral("bind"));
    // --bind replaces proxyBindAddress in a copy of the current deployment, which is set back
    // before the server starts, and the failure message reads the same value.
    if (!bind.isEmpty()) {
        Deployment d = Deployment::current();
        d.proxyBindAddress = bind;
        Deployment::setCurrent(d);
    }
    // The notifier is held for the whole command and awaited at the end.
    const std::unique_ptr<QSocketNotifier> terminated = cli::catchTermination();

    LocalServe &serve = LocalServe::instance();
    if (!co_await serve.startADFilterLocalServe()) {
        const QString where = Deployment::current().proxyBindAddress;
        throw CliError(QStringLiteral("cannot start the proxy on %1 port %2")
                           .arg(where.isEmpty() ? QStringLiteral("the LAN address") : where, QString::number(LocalServe::port)));
    }
    // The one place the proxy root (with its token) is printed: the user asked for it.
    const QByteArray line = serve.adLocalServeUrl().toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    // The flush makes the root address visible at once to a reader on a pipe, since the command
    // then waits.
    std::fflush(stdout);

    // The command waits here until a termination signal arrives, then closes the server before
    // returning 0.
    co_await nextSignal(terminated.get(), &QSocketNotifier::activated);
    co_await serve.closeADFilterLocalServe();
    co_return 0;
}

const CliRegistration
    hlsCommand(QStringLiteral("hls"),
               QStringLiteral("  hls rewrite URL                   the ad-filtered playlist the proxy would serve for URL"), hls);
const CliRegistration
    proxyCommand(QStringLiteral("proxy"),
                 QStringLiteral("  proxy [--bind ADDR]               run the ad-filter proxy, print its root address, serve\n"
                                "                                    until SIGINT or SIGTERM"),
                 proxy);

} // namespace
