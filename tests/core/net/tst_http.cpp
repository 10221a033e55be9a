// The shared HTTP client against the demo site: status and region rules with the toasts callers
// show, typed failures alike for requests and downloads, GET forcing, decoding by content type,
// the empty user-agent on the wire, query encoding, timeouts, and the scheme check on the first
// address and on every redirect.

#include "support/demo_site.h"
#include "support/recording_server.h"
#include "support/test_env.h"

#include "catalogue/failure_toast.h"
#include "core/net/download_manager.h"
#include "core/net/http.h"
#include "core/runtime/errors.h"
#include "core/runtime/toast.h"

#include <QCoroTask>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace {

// Blocks on the task with QCoro::waitFor, which runs a nested event loop, so the demo site and the
// client keep working while each test reads an HttpResult synchronously.
HttpResult run(QCoro::Task<HttpResult> task) { return QCoro::waitFor(std::move(task)); }

// Keeps only history records whose kind is "toast", so other kinds of record never count. The
// fixture clears the history first, so the list holds only what the current test raised.
QStringList toastTexts() {
    QStringList out;
    for (const auto &r : Toast::instance()->history())
        if (r.kind == QLatin1String("toast")) out << r.text;
    return out;
}

// The request as the demo site saw it.
Json echo(std::optional<HttpOptions> options = {}, HttpQuery query = {}, bool forceGet = false) {
    // With forceGet the call goes through get, which sends GET whatever options.method says;
    // otherwise request sends the options' own method. Either way the result is the JSON the echo
    // endpoint built from what it received.
    const QString url = DemoSite::shared().url("/test/echo");
    const HttpResult r = run(forceGet ? Http::share().get(url, false, options, query)
                                      : Http::share().request(url, false, options, query));
    // A failed request is reported here but still returns a null Json, so the caller's checks fail
    // on the value instead of crashing.
    EXPECT_TRUE(r.ok()) << (r.error ? r.error->message.toStdString() : "");
    return r.ok() ? r.response->data : Json();
}

// Clearing the toast history before every test keeps toasts raised by earlier tests out of
// toastTexts.
class HttpTest : public ::testing::Test {
protected:
    void SetUp() override { Toast::instance()->clearHistory(); }
};

} // namespace

TEST_F(HttpTest, StatusOutsideTwoHundredsFailsWithTheToastRules) {
    struct Case {
        int status;
        bool toasts;
        bool regionToast; // the region message instead of the failure's own text
    };
    // 403 with toasts shows the region message; 500 and 404 with toasts show the error's own text;
    // any case without toasts shows nothing at all.
    for (const Case c : {Case{403, true, true}, Case{403, false, false}, Case{500, true, false}, Case{500, false, false},
                         Case{404, true, false}}) {
        SCOPED_TRACE(::testing::Message() << c.status << (c.toasts ? " with toasts" : " without toasts"));
        Toast::instance()->clearHistory();
        const HttpResult r = run(Http::share().get(DemoSite::shared().url("/test/status/%1").arg(c.status), c.toasts));
        ASSERT_FALSE(r.response);
        ASSERT_TRUE(r.error);
        EXPECT_EQ(r.error->kind, HttpErrorKind::httpStatus);
        EXPECT_EQ(r.error->statusCode, c.status);
        EXPECT_TRUE(r.error->message.contains(QString::number(c.status))) << r.error->message.toStdString();
        // The client never raises a toast itself; only withFailureToast below adds one, which is
        // why this check comes before that call.
        EXPECT_TRUE(toastTexts().isEmpty()); // the client itself shows nothing
        // The caller shows what the result carries.
        withFailureToast(r);
        // Taken as a reference, so after withFailureToast has run, last() is the toast it just
        // added.
        const auto &history = Toast::instance()->history();
        // Without toasts the result carries an empty toastText, so withFailureToast adds nothing
        // and the rest of the case is skipped.
        if (!c.toasts) {
            EXPECT_TRUE(r.toastText().isEmpty());
            EXPECT_TRUE(toastTexts().isEmpty());
            continue;
        }
        ASSERT_EQ(toastTexts().size(), 1);
        // Example: a 403 with toasts shows Http::forbiddenMessage even though its error message
        // names the status; a 500 shows the message itself.
        EXPECT_EQ(history.last().text, c.regionToast ? Http::forbiddenMessage : r.error->message);
        EXPECT_EQ(history.last().milliseconds, 2000);
    }
    EXPECT_EQ(Http::forbiddenMessage, QStringLiteral("当前源禁止您网络所在的地区访问，请换源～"));
}

TEST_F(HttpTest, TheRegionTextFollowsTheStatusCodeNotTheMessage) {
    // A refused address whose text holds "403" shows its own message.
    const HttpResult refused = run(Http::share().get(QStringLiteral("ftp://127.0.0.1/403.m3u8"), true));
    // The ftp address is refused before any connection is made; "403" appears only in its path,
    // and statusCode stays 0.
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->kind, HttpErrorKind::refusedAddress);
    EXPECT_TRUE(refused.error->message.contains("403"));
    EXPECT_EQ(refused.toastText(), refused.error->message);

    struct Case {
        HttpError error;
        QString shown;
    };
    // An empty message with status 403 still yields the region text. A timeout whose text contains
    // "403" keeps its own text. A network error with an empty message yields empty text and
    // therefore no toast.
    const Case cases[] = {
        {{HttpErrorKind::httpStatus, "请求失败：服务器返回 403 Forbidden", 403}, Http::forbiddenMessage},
        {{HttpErrorKind::httpStatus, "", 403}, Http::forbiddenMessage},
        {{HttpErrorKind::timeout, "接收超时（403 毫秒）", 0}, "接收超时（403 毫秒）"},
        {{HttpErrorKind::httpStatus, "请求失败：服务器返回 404", 404}, "请求失败：服务器返回 404"},
        {{HttpErrorKind::network, "", 0}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error.message.toStdString());
        EXPECT_EQ(c.error.userText(), c.shown);
        Toast::instance()->clearHistory();
        // The result is built directly with no response and with true in its last field. The
        // expected lists show that an empty user text still adds no toast.
        withFailureToast(HttpResult{std::nullopt, c.error, true});
        EXPECT_EQ(toastTexts(), c.shown.isEmpty() ? QStringList{} : QStringList{c.shown});
    }
}

TEST_F(HttpTest, FailuresAreTypedAlikeForRequestsAndDownloads) {
    // Binding to port zero and then closing the socket yields a local port where nothing is
    // listening, so connecting to it is refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QString closedPort = QStringLiteral("http://127.0.0.1:%1/x").arg(probe.serverPort());
    probe.close(); // nothing listens there now: connection refused
    // Every request to this server gets a 302 pointing back at it, so both paths follow hops until
    // they reach Http::maxRedirects.
    RecordingServer loop("", "Location: /again\r\n", "302 Found"); // redirects to itself without end
    HttpOptions quick;
    // 200 ms against a 3000 ms delayed answer, so the timeout case always ends by timeout.
    quick.receiveTimeout = 200ms;
    const DemoSite &site = DemoSite::shared();

    struct Case {
        const char *what;
        QString url;
        HttpOptions options;
        HttpErrorKind kind;
        int status;
    };
    const Case cases[] = {
        {"403", site.url("/test/status/403"), {}, HttpErrorKind::httpStatus, 403},
        {"404", site.url("/test/status/404"), {}, HttpErrorKind::httpStatus, 404},
        {"refused address", "file:///etc/hostname", {}, HttpErrorKind::refusedAddress, 0},
        {"refused redirect", site.url("/test/redirect?to=file%3A%2F%2F%2Fetc%2Fhostname"), {}, HttpErrorKind::refusedAddress, 0},
        {"too many redirects", loop.base() + "/start", {}, HttpErrorKind::tooManyRedirects, 302},
        {"timeout", site.url("/test/delay?ms=3000"), quick, HttpErrorKind::timeout, 0},
        {"connection refused", closedPort, {}, HttpErrorKind::network, 0},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const HttpResult r = run(Http::share().get(c.url, false, c.options));
        ASSERT_TRUE(r.error);
        EXPECT_EQ(r.error->kind, c.kind);
        EXPECT_EQ(r.error->statusCode, c.status);
        // userText swaps in the region message only when the status is 403; every other failure
        // shows its own message.
        EXPECT_EQ(r.error->userText(), c.status == 403 ? Http::forbiddenMessage : r.error->message);

        std::optional<HttpError> failed;
        bool otherEvent = false;
        DownloadHandlers handlers;
        handlers.failed = [&](const HttpError &e) { failed = e; };
        // Both non-failure events share one lambda; if either fires, the wait ends and the ASSERT
        // on failed below catches it.
        handlers.succeeded = handlers.paused = [&] { otherEvent = true; };
        // The flag after the options forces a fresh transfer, and these options carry the short
        // receive timeout into the download too.
        DownloadManager::instance().download(c.url, dir.path(), "x.ts", handlers, c.options, true);
        ASSERT_TRUE(waitUntil([&] { return failed || otherEvent; }, 10000));
        // Forgetting the task after each case leaves the manager holding no task for the next
        // case.
        DownloadManager::instance().forget(c.url);
        ASSERT_TRUE(failed);
        // One request path: the same failure, text included.
        EXPECT_EQ(failed->kind, r.error->kind);
        EXPECT_EQ(failed->statusCode, r.error->statusCode);
        EXPECT_EQ(failed->message, r.error->message);
    }
    // Each path sends the first request plus maxRedirects follow-ups before giving up; the request
    // and the download make 2 × (maxRedirects + 1) heads in total.
    EXPECT_EQ(loop.heads.size(), 2 * (Http::maxRedirects + 1)); // each path gave up after the same hops
    // Every case ran with toasts off, and the download path raises none of its own either.
    EXPECT_TRUE(toastTexts().isEmpty());
}

TEST_F(HttpTest, ConnectionFailureGivesAnErrorWithoutStatus) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close(); // nothing listens there now: connection refused
    // Toasts are on, yet none appears until withFailureToast runs; it then shows the network
    // error's own message.
    const HttpResult r = run(Http::share().get(QStringLiteral("http://127.0.0.1:%1/x").arg(port), true));
    ASSERT_TRUE(r.error);
    EXPECT_FALSE(r.response);
    EXPECT_EQ(r.error->statusCode, 0);
    EXPECT_EQ(r.error->kind, HttpErrorKind::network);
    EXPECT_TRUE(toastTexts().isEmpty());
    withFailureToast(r);
    EXPECT_EQ(toastTexts(), QStringList{r.error->message});
}

TEST_F(HttpTest, GetForcesGetAndRequestUsesTheOptionsMethod) {
    HttpOptions post;
    post.method = QStringLiteral("POST");
    EXPECT_EQ(echo(post, {}, /*forceGet=*/true)["method"], "GET");
    EXPECT_EQ(echo(post)["method"], "POST");
    EXPECT_EQ(echo(HttpOptions{})["method"], "GET");
    EXPECT_EQ(echo()["method"], "GET");
    // checkOptions yields GET both for no options and for options that ask for POST.
    EXPECT_EQ(Http::checkOptions(std::nullopt).method, QStringLiteral("GET"));
    EXPECT_EQ(Http::checkOptions(post).method, QStringLiteral("GET"));
}

TEST_F(HttpTest, DataIsDecodedJsonOrTheBodyText) {
    // The /test/json answer is decoded into a JSON object.
    const HttpResult json = run(Http::share().get(DemoSite::shared().url("/test/json")));
    ASSERT_TRUE(json.ok());
    EXPECT_TRUE(json.response->data.is_object()) << json.response->data.dump();
    EXPECT_EQ(json.response->statusCode, 200);

    const HttpResult text = run(Http::share().get(DemoSite::shared().url("/test/text")));
    ASSERT_TRUE(text.ok());
    // A text answer becomes a JSON string equal to the body decoded as UTF-8.
    ASSERT_TRUE(text.response->data.is_string());
    EXPECT_EQ(json::toQString(text.response->data.get<std::string>()), QString::fromUtf8(text.response->body));
    EXPECT_TRUE(text.response->body.startsWith("这是"));

    // A JSON-looking body served as text stays text.
    const HttpResult bad = run(Http::share().get(DemoSite::shared().url("/vod/badjson/api.php/provide/vod")));
    // Decoding follows the content type, not the body's shape: this body is served as text, so it
    // stays a string.
    ASSERT_TRUE(bad.ok());
    EXPECT_TRUE(bad.response->data.is_string());
}

TEST_F(HttpTest, UserAgentIsSentEmptyUnlessTheOptionsReplaceIt) {
    const Json plain = echo();
    // The header must be present with an empty value, not left out; the echo endpoint reports
    // header names in lower case.
    ASSERT_TRUE(plain["headers"].contains("user-agent")) << plain.dump();
    EXPECT_EQ(plain["headers"]["user-agent"], "");

    HttpOptions named;
    // A User-Agent in the options replaces the empty default, and any other headers are added
    // beside it.
    named.headers = {{QStringLiteral("User-Agent"), QStringLiteral("mivo-test")}, {QStringLiteral("X-Extra"), QStringLiteral("1")}};
    const Json replaced = echo(named, {}, true);
    EXPECT_EQ(replaced["headers"]["user-agent"], "mivo-test");
    EXPECT_EQ(replaced["headers"]["x-extra"], "1");
}

TEST_F(HttpTest, AnswersLeaveNoCookiesForLaterRequests) {
    // This server sets a cookie on every answer. If the client stored cookies, the second request
    // would send one.
    RecordingServer server("{}", "Set-Cookie: session=abc; Path=/\r\n");
    ASSERT_TRUE(run(Http::share().get(server.base() + "/first")).ok());
    HttpOptions withCookie;
    withCookie.headers = {{QStringLiteral("Cookie"), QStringLiteral("mine=1")}};
    ASSERT_TRUE(run(Http::share().get(server.base() + "/second")).ok());
    ASSERT_TRUE(run(Http::share().get(server.base() + "/third", true, withCookie)).ok());
    ASSERT_EQ(server.heads.size(), 3);
    EXPECT_FALSE(server.heads[1].toLower().contains("cookie")) << server.heads[1].toStdString();
    // The caller's Cookie header is either followed by CRLF or is the last line of the head, so
    // both forms count.
    EXPECT_TRUE(server.heads[2].contains("Cookie: mine=1\r\n") || server.heads[2].endsWith("Cookie: mine=1"))
        << server.heads[2].toStdString();
}

TEST_F(HttpTest, QueryValuesArriveUnchanged) {
    // An empty value must still arrive as a present key, and reserved characters such as +, &, =
    // and # must come through as plain value text.
    const HttpQuery query{{QStringLiteral("ac"), QStringLiteral("detail")},
                          {QStringLiteral("t"), QString()},
                          {QStringLiteral("wd"), QStringLiteral("长夜 a+b&c=d#e\"f")}};
    const Json q = echo(std::nullopt, query, true)["query"];
    EXPECT_EQ(q["ac"], "detail");
    ASSERT_TRUE(q.contains("t"));
    EXPECT_EQ(q["t"], "");
    EXPECT_EQ(q["wd"], "长夜 a+b&c=d#e\"f");
}

TEST_F(HttpTest, OnlyHttpAndHttpsAreFetchedAlsoAfterRedirects) {
    const QString redirect = DemoSite::shared().url("/test/redirect?to=");
    for (const QString &target : {QStringLiteral("file:///etc/hostname"), QStringLiteral("qrc:/assets/deployment.json"),
                                 QStringLiteral("data:text/plain,hello"), QStringLiteral("ftp://127.0.0.1/x")}) {
        SCOPED_TRACE(target.toStdString());
        const HttpResult direct = run(Http::share().get(target, false));
        EXPECT_FALSE(direct.response);
        ASSERT_TRUE(direct.error);
        const HttpResult viaRedirect =
            run(Http::share().get(redirect + QString::fromLatin1(QUrl::toPercentEncoding(target)), false));
        EXPECT_FALSE(viaRedirect.response);
        ASSERT_TRUE(viaRedirect.error);
        // Refused before anything is fetched from there: the failure names the refused address.
        EXPECT_TRUE(viaRedirect.error->message.contains(target)) << viaRedirect.error->message.toStdString();
    }
    // An http redirect is still followed.
    const HttpResult followed =
        run(Http::share().get(redirect + QString::fromLatin1(QUrl::toPercentEncoding(DemoSite::shared().url("/test/json"))), false));
    ASSERT_TRUE(followed.ok());
    // The extra output (status, final URL, body and content type) only helps diagnose a failure.
    EXPECT_TRUE(followed.response->data.is_object()) << followed.response->statusCode << " " << followed.response->url.toString().toStdString() << " [" << followed.response->body.toStdString() << "] " << followed.response->header("content-type").toStdString();
    // response->url is the address after the redirect, not the address first asked for.
    EXPECT_EQ(followed.response->url.path(), "/test/json");

    struct Address {
        const char *url;
        bool allowed;
    };
    // The scheme is matched regardless of case. An http address with no host, an empty string and
    // javascript: addresses are all refused.
    for (const Address a : {Address{"http://127.0.0.1:1/x", true}, Address{"HTTPS://example.invalid/", true},
                            Address{"file:///etc/hostname", false}, Address{"qrc:/x", false}, Address{"data:,x", false},
                            Address{"http:///nohost", false}, Address{"", false}, Address{"javascript:alert(1)", false}})
        EXPECT_EQ(Http::isAllowedUrl(QString::fromLatin1(a.url)), a.allowed) << a.url;
}

TEST_F(HttpTest, TimeoutsEndASlowAnswer) {
    HttpOptions quick;
    // Only the receive timeout of 200 ms is short enough to trip against the 3000 ms delay, and
    // the message names that value.
    quick.sendTimeout = 1s;
    quick.receiveTimeout = 200ms;
    const HttpResult late = run(Http::share().get(DemoSite::shared().url("/test/delay?ms=3000"), true, quick));
    ASSERT_TRUE(late.error);
    EXPECT_FALSE(late.response);
    EXPECT_EQ(late.error->kind, HttpErrorKind::timeout);
    EXPECT_EQ(late.error->message, QStringLiteral("接收超时（200 毫秒）"));
    EXPECT_TRUE(toastTexts().isEmpty());
    withFailureToast(late);
    EXPECT_EQ(toastTexts(), QStringList{late.error->message});

    HttpOptions patient;
    patient.sendTimeout = 5s;
    patient.receiveTimeout = 5s;
    // With 5 s limits, a 100 ms answer finishes in time.
    const HttpResult inTime = run(Http::share().get(DemoSite::shared().url("/test/delay?ms=100"), true, patient));
    EXPECT_TRUE(inTime.ok());
}

// Many requests to one host at once: more than the client sends at the same time to a host, so
// some wait in its queue. Each request's time-outs count from the moment it leaves that queue:
// a host that answers every request in time passes them all, and one that answers none in time
// fails every one by its time-out (the waiting ones too, none is left hanging).
TEST_F(HttpTest, TimeoutsCountFromWhenTheRequestLeavesTheHostQueue) {
    const struct {
        const char *what;
        int requests;
        int delayMs;
        std::chrono::milliseconds timeout;
        int expectOk;
    } cases[] = {
        {"answers in time", 150, 300, 1s, 150},
        {"never in time", 150, 5000, 300ms, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        HttpOptions options;
        options.sendTimeout = c.timeout;
        options.receiveTimeout = c.timeout;
        int ok = 0, timedOut = 0, other = 0;
        // Each coroutine adds its outcome to the shared counters; the waitUntil below is what
        // drives them to completion.
        auto one = [&](QString url) -> QCoro::Task<void> {
            const HttpResult r = co_await Http::share().get(url, false, options);
            if (r.ok())
                ++ok;
            else if (r.error->kind == HttpErrorKind::timeout)
                ++timedOut;
            else
                ++other;
        };
        // The vector holds every task until all of them have reported.
        std::vector<QCoro::Task<void>> running;
        for (int i = 0; i < c.requests; ++i)
            running.push_back(one(DemoSite::shared().url(QStringLiteral("/test/delay?ms=%1&n=%2").arg(c.delayMs).arg(i))));
        // The sum of the three counters reaches the request count only once every request has
        // ended, including the ones that waited in the queue.
        ASSERT_TRUE(waitUntil([&] { return ok + timedOut + other == c.requests; }, 30000))
            << ok << " ok, " << timedOut << " timed out, " << other << " other";
        EXPECT_EQ(ok, c.expectOk);
        EXPECT_EQ(timedOut, c.requests - c.expectOk);
        EXPECT_EQ(other, 0);
    }
}

// A site that answers with an endless body: a request that reads its answer whole fails once the
// body passes the limit, instead of holding it all in memory.
TEST_F(HttpTest, AWholeBodyPastTheLimitFailsInsteadOfFillingMemory) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    qint64 sent = 0;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        QTcpSocket *socket = server.nextPendingConnection();
        auto feed = [socket, &sent] {
            // Another 1 MiB is queued only while less than 1 MiB is waiting to be written, and
            // bytesWritten calls this again, so the server's own buffer stays small however long
            // the client keeps reading.
            if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < (1 << 20)) {
                socket->write(QByteArray(1 << 20, 'x'));
                sent += 1 << 20;
            }
        };
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, feed] {
            socket->readAll();
            // The header is written once per read, announcing a Content-Length far larger than the
            // server ever sends, so the client cannot end the body by length.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 1099511627776\r\n\r\n");
            feed();
        });
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, feed);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    });
    std::optional<HttpResult> result;
    auto fetch = [&]() -> QCoro::Task<void> {
        // The call runs inside a coroutine so the test's event loop keeps serving the socket while
        // the client reads.
        result = co_await Http::share().get(QStringLiteral("http://127.0.0.1:%1/endless").arg(server.serverPort()), false);
    };
    QCoro::Task<void> running = fetch();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 60000)) << sent << " bytes sent";
    ASSERT_TRUE(result->error);
    EXPECT_EQ(result->error->kind, HttpErrorKind::tooLarge) << result->error->message.toStdString();
    // The server had sent more than the limit before the client stopped, so the failure comes from
    // the size check, not from the connection closing early.
    EXPECT_GT(sent, RequestPath::maxWholeBody);
}

TEST(HttpOptionsFromMap, ReadsMethodAndHeadersAndRejectsWrongKinds) {
    // A null Json gives no options at all.
    EXPECT_FALSE(Http::optFromMap(Json()).has_value());
    const auto o = Http::optFromMap(Json::parse(R"({"method":"POST","headers":{"Referer":"http://x/","n":2},"responseType":"json"})"));
    ASSERT_TRUE(o);
    EXPECT_EQ(o->method, QStringLiteral("POST"));
    // Non-string header values are turned into text, so the number 2 arrives as "2".
    const QList<QPair<QString, QString>> expected{{"Referer", "http://x/"}, {"n", "2"}};
    EXPECT_EQ(o->headers, expected);
    // The responseType key in the map is not carried into the options.
    EXPECT_FALSE(o->responseType.has_value());
    // An object without a method leaves method unset; unlike checkOptions, this does not fill in
    // GET.
    EXPECT_FALSE(Http::optFromMap(Json::object())->method.has_value());
    // A method that is not a string, headers that are not an object, or a top level that is not an
    // object all throw JsonKindError.
    for (const char *bad : {R"({"method":1})", R"({"headers":"x"})", R"([1])"})
        EXPECT_THROW(Http::optFromMap(Json::parse(bad)), JsonKindError) << bad;
}
