// The script engine and the calls into script sources, on the real JavaScriptCore engine with the
// real base scripts (no network here; the "req" bridge is tested against the demo site elsewhere).

#include "script/script_test_support.h"

#include "core/runtime/async.h"
#include "core/runtime/controller_registry.h"
#include "script/jsruntime_controller.h"
#include "script/web_api_controller.h"

#include <QElapsedTimer>

#include <functional>
#include <QFile>
#include <QTemporaryDir>

using scripttest::errorOf;
using scripttest::finish;
using scripttest::storeScript;

namespace {

// Fixture for the engine tests. SetUp runs before each test and registers three host channels that
// scripts reach through sendMessage: "echo" answers at once with the message, "later" answers on a
// later loop turn, and "fail" throws. Registering them again in each test makes each test start
// with the same handlers.
class JsRuntimeTest : public StoreTest {
protected:
    void SetUp() override {
        // The shared controller is the same engine that WebApiController sources run in. Later
        // checks rely on this when they read a source's globals through eval (typeof hog, typeof
        // badLoad, typeof hacked).
        runtime = JSRuntimeController::shared();
        // Host handlers the test scripts talk to: one that answers at once with the message, one
        // that answers on a later loop turn, one that fails.
        runtime->registerChannel(QStringLiteral("echo"), [](const Json &m) -> QCoro::Task<Json> { co_return m; });
        // The 20 ms delay makes the reply arrive after the script's synchronous part has returned.
        // Tests use this channel to put a real await between a call and its result.
        runtime->registerChannel(QStringLiteral("later"), [](const Json &m) -> QCoro::Task<Json> {
            co_await delay(std::chrono::milliseconds(20));
            co_return m;
        });
        // The thrown MivoError becomes the handler task's error. Its message "handler says no" is
        // the text the script's promise is rejected with, as the channel and result-form tests
        // check.
        runtime->registerChannel(QStringLiteral("fail"), [](const Json &) -> QCoro::Task<Json> {
            throw MivoError(QStringLiteral("handler says no"));
            // This co_return is never reached. It is there because the lambda needs a co_ keyword
            // to be a coroutine that returns QCoro::Task<Json>.
            co_return Json();
        });
    }
    // Synchronous evaluation. A failed result records a test failure with the engine's text but
    // still returns that text, so the caller's comparison also shows what went wrong.
    QString eval(const QString &code) {
        auto r = runtime->evaluate(code);
        EXPECT_TRUE(r.ok) << r.text.toStdString();
        return r.text;
    }
    // Awaits the value of the evaluated code through finish, so promises settle on the event loop
    // first. The bytes are JSON: strings come back quoted and numbers bare, as the expectations
    // below show.
    QByteArray evalJson(const QString &code) { return finish(runtime->evaluateForJson(code)); }
    // Stores the code under the instance name, then asks for that instance's controller. Each test
    // script defines a global var with exactly the instance name, which is where the controller
    // looks for its methods.
    WebApiController *source(const QString &instance, const QString &code) {
        storeScript(instance, code);
        return WebApiController::forInstance(instance);
    }

    // Set in SetUp for each test and not owned by the fixture.
    JSRuntimeController *runtime = nullptr;
};

// The base scripts must give every global a source expects, and the cat helpers must build results
// and addresses.
TEST_F(JsRuntimeTest, BaseScriptsGiveTheSourceEnvironment) {
    EXPECT_TRUE(runtime->isLaunched());
    // All nine globals must be functions, including the host-provided ones, so join yields nine
    // "function" words.
    EXPECT_EQ(eval(QStringLiteral("[typeof req, typeof fetch, typeof XMLHttpRequest, typeof console.log, typeof setTimeout,"
                                  " typeof clearInterval, typeof sendMessage, typeof cat.ok, typeof queueMicrotask].join()")),
              QStringLiteral("function,function,function,function,function,function,function,function,function"));
    // Host functions behave as functions (bind, call).
    EXPECT_EQ(eval(QStringLiteral("typeof console.log.bind(console)")), QStringLiteral("function"));
    // A second launch changes nothing.
    runtime->launch();
    // cat.ok wraps the data with error set to the string "null" and merges the extra fields
    // (total) into the same object.
    EXPECT_EQ(eval(QStringLiteral("JSON.stringify(cat.ok([1], {total: 1}))")), QStringLiteral(R"({"error":"null","data":[1],"total":1})"));
    // The relative path is resolved against the directory /a/b/, and ".." climbs to /a/, giving
    // /a/d/e.m3u8. The base query "?x" is dropped.
    EXPECT_EQ(eval(QStringLiteral("cat.resolveUrl('http://h:1/a/b/c.html?x', '../d/e.m3u8')")), QStringLiteral("http://h:1/a/d/e.m3u8"));
    // New pairs are appended with "&" after the existing query. The space is encoded as %20, and a
    // null value (no) is left out.
    EXPECT_EQ(eval(QStringLiteral("cat.withQuery('http://h/p?a=1', {wd: 'x y', pg: 2, no: null})")), QStringLiteral("http://h/p?a=1&wd=x%20y&pg=2"));
}

// sendMessage sends a JSON text to a named host channel and returns a promise of the handler's
// parsed answer.
TEST_F(JsRuntimeTest, ChannelResolvesWithTheHandlersResultOrRejectsWithItsText) {
    // echo returns the message unchanged, so the parsed object comes back with its nested array
    // and null intact.
    EXPECT_EQ(evalJson(QStringLiteral("sendMessage('echo', JSON.stringify({a: [1, 'x'], b: null}))")), QByteArray(R"({"a":[1,"x"],"b":null})"));
    // The message text '"text"' parses to a JS string, so the script sees typeof "string" and not
    // an object.
    EXPECT_EQ(evalJson(QStringLiteral("sendMessage('later', '\"text\"').then(v => typeof v + ':' + v)")), QByteArray(R"("string:text")"));
    EXPECT_EQ(evalJson(QStringLiteral("sendMessage('fail', '{}').catch(e => 'rejected: ' + e)")), QByteArray(R"("rejected: handler says no")"));
    // A channel with no handler rejects with a text that names the channel.
    EXPECT_EQ(evalJson(QStringLiteral("sendMessage('nobody', '{}').catch(e => String(e))")), QByteArray(R"("no host handler for channel \"nobody\"")"));
    // A message that is not valid JSON makes the promise reject, so only the catch branch produces
    // "bad".
    EXPECT_EQ(evalJson(QStringLiteral("sendMessage('echo', '{not json').catch(e => 'bad')")), QByteArray(R"("bad")"));
    // Every request above has settled, resolved or rejected, so none is left tracked.
    EXPECT_EQ(runtime->pendingRequestCount(), 0);
}

// Timers are driven by the host event loop, not by the script engine alone.
TEST_F(JsRuntimeTest, TimersRunOnTheEventLoop) {
    // setTimeout resolves an await, with its extra arguments.
    EXPECT_EQ(evalJson(QStringLiteral("(async () => { const t0 = Date.now(); const v = await new Promise(r => setTimeout(r, 30, 'woke'));"
                                      " return v + (Date.now() - t0 >= 25); })()")),
              QByteArray(R"("woketrue")"));
    // A cleared timeout never runs; an interval runs until cleared.
    EXPECT_EQ(evalJson(QStringLiteral("new Promise(resolve => { let hits = 0; const t = setTimeout(() => hits += 100, 5); clearTimeout(t);"
                                      " const i = setInterval(() => { if (++hits === 3) { clearInterval(i); setTimeout(() => resolve(hits), 20); } }, 2); })")),
              QByteArray("3"));
    // The interval was cleared and the remaining timeouts have fired, so the count shows both
    // fired and cleared timers leave the table.
    EXPECT_EQ(runtime->activeTimerCount(), 0);
    // A timer callback that throws leaves the engine working.
    eval(QStringLiteral("setTimeout(() => { throw new Error('boom'); }, 0)"));
    // A later timer still resolves after a callback threw, so one failing callback does not stop
    // the timer machinery.
    EXPECT_EQ(evalJson(QStringLiteral("cat.sleep(10).then(() => 'after')")), QByteArray(R"("after")"));
    // A string callback is refused: evaluate reports not ok instead of running the text as code
    // later.
    EXPECT_FALSE(runtime->evaluate(QStringLiteral("setTimeout('code as text', 1)")).ok);
}

// The console sink receives each console call as a level and a text line.
TEST_F(JsRuntimeTest, ConsoleLinesReachTheHost) {
    QStringList lines;
    // The lambda captures lines by reference. It is valid here because evaluation is synchronous
    // and lines outlives the eval call.
    runtime->setConsoleSink([&](const QString &level, const QString &text) { lines << level + u'|' + text; });
    // Arguments are joined by single spaces, and objects and arrays appear in JSON form. An Error
    // appears as "Name: message", and null and undefined appear by name.
    eval(QStringLiteral("console.log('a', 1, {k: [true]}, [1, 2]); console.warn(new Error('bad')); console.error(null, undefined)"));
    EXPECT_EQ(lines, QStringList({QStringLiteral(R"(log|a 1 {"k":[true]} [1,2])"), QStringLiteral("warn|Error: bad"),
                                  QStringLiteral("error|null undefined")}));
}

// Markers are matched in pairs, left to right and case-sensitively. A marker, the text up to the
// next marker, and that marker are removed, while a last marker with no partner stays. For
// example, "a// ignore b// ignore c// ignore d" loses "// ignore b// ignore" and becomes "a c//
// ignore d". In the first case the newlines outside the markers stay, which leaves "A\n\nC".
TEST(IgnoreRegions, RemovedLeftToRightAndALoneMarkerStays) {
    struct Case {
        const char *stored;
        const char *loaded;
    } cases[] = {
        {"A\n// ignore\nB1\nB2\n// ignore\nC", "A\n\nC"},
        {"A // ignore B", "A // ignore B"},
        {"a// ignore b// ignore c// ignore d", "a c// ignore d"},
        {"a// ignore 1// ignore b// ignore 2// ignore c", "a b c"},
        {"x // IGNORE y // IGNORE z", "x // IGNORE y // IGNORE z"},
        {"// ignore// ignore", ""},
        {"no markers", "no markers"},
    };
    // The stored text is shown with each failure, so a failing case can be identified.
    for (const auto &c : cases)
        EXPECT_EQ(WebApiController::removeIgnoredRegions(QString::fromUtf8(c.stored)), QString::fromUtf8(c.loaded)) << c.stored;
}

// Removal happens when a stored script is loaded, before the text is evaluated.
TEST_F(JsRuntimeTest, StoredScriptLoadsWithoutItsIgnoredRegion) {
    // The ignored region would break the script (a syntax error) and redefine its result.
    auto *src = source(QStringLiteral("ignored"), QStringLiteral("var ignored = { async getClassList(p) { return {error: 'null', data: [{type_id: 'first'}]}; } };\n"
                                                                 "// ignore\nthis is not javascript {\nignored = null;\n// ignore\n"
                                                                 "ignored.getVideoList = async (p) => ({error: 'null', data: [{vod_id: 'last'}]});\n"));
    // The method defined before the region still works, which shows the syntax error inside the
    // region never reached the engine.
    EXPECT_EQ(finish(src->getClassList(QStringLiteral("http://x")))["data"][0]["type_id"], "first");
    // The assignment after the region works only because "ignored = null" was removed with the
    // region.
    EXPECT_EQ(finish(src->getVideoList(QStringLiteral("1"), 1))["data"][0]["vod_id"], "last");
}

// Each method gets one parameter object with exactly the keys url, page and searchWord, in that
// order. The 'later' round trip also sends that object through JSON.
TEST_F(JsRuntimeTest, CallsPassTheParameterObject) {
    auto *src = source(QStringLiteral("params"),
                       QStringLiteral("var params = {}; for (const m of ['getClassList', 'getVideoList', 'searchVideo', 'getVideoDetail', 'getVideoPlayUrl'])"
                                      " params[m] = async (p) => { const echoed = await sendMessage('later', JSON.stringify(p));"
                                      " return {error: 'null', data: [m, echoed.url, echoed.page, echoed.searchWord, Object.keys(p).join()]}; };"));
    // getClassList passes the address as url, page 1 and an empty searchWord.
    EXPECT_EQ(finish(src->getClassList(QStringLiteral("http://site/"))), Json::parse(R"({"error":"null","data":["getClassList","http://site/",1,"","url,page,searchWord"]})"));
    // getVideoList carries the class id in url and the requested page.
    EXPECT_EQ(finish(src->getVideoList(QStringLiteral("7"), 3))["data"], Json::parse(R"(["getVideoList","7",3,"","url,page,searchWord"])"));
    // searchVideo puts the word in searchWord and leaves url empty.
    EXPECT_EQ(finish(src->searchVideo(QStringLiteral("w"), 2))["data"], Json::parse(R"(["searchVideo","",2,"w","url,page,searchWord"])"));
    EXPECT_EQ(finish(src->getVideoDetail(QStringLiteral("42")))["data"], Json::parse(R"(["getVideoDetail","42",1,"","url,page,searchWord"])"));
    // A play id with "$" in it arrives unchanged.
    EXPECT_EQ(finish(src->getVideoPlayUrl(QStringLiteral("ep$1")))["data"], Json::parse(R"(["getVideoPlayUrl","ep$1",1,"","url,page,searchWord"])"));

    // Search words and addresses reach the script unchanged, whatever they hold.
    const QString words[] = {
        QStringLiteral("say \"hi\""), QStringLiteral(R"(back\slash \" \\ end\)"), QStringLiteral("line\nbreak\r\ttab"),
        QStringLiteral("'); globalThis.hacked = 1; ('"), QStringLiteral("\"}); globalThis.hacked = 1; ({\""),
        QStringLiteral("</script> ${x} `tick` %1 %2"), QStringLiteral("中文 \u2028 \u2029 \U0001F600"), QString(),
    };
    // Each word must come back equal after the JSON round trip. The words include quotes,
    // backslashes, control characters, U+2028/U+2029, template syntax and text shaped like code.
    // The empty word is swapped for "x" in getVideoDetail because an empty address returns an
    // empty map without a call, as the next test shows.
    for (const QString &w : words) {
        EXPECT_EQ(finish(src->searchVideo(w, 1))["data"][3], json::str(w)) << w.toStdString();
        EXPECT_EQ(finish(src->getVideoDetail(w.isEmpty() ? QStringLiteral("x") : w))["data"][1], json::str(w.isEmpty() ? QStringLiteral("x") : w));
    }
    // None of the code-shaped words ran, because the global they would set was never defined.
    EXPECT_EQ(eval(QStringLiteral("typeof hacked")), QStringLiteral("undefined"));
}

// The Proxy throws on any property read, so an empty map proves the method was never even looked
// up.
TEST_F(JsRuntimeTest, EmptyAddressesGiveAnEmptyMapWithoutACall) {
    auto *src = source(QStringLiteral("guards"), QStringLiteral("var guards = new Proxy({}, {get() { throw new Error('called'); }});"));
    // A missing address and an empty one are treated the same.
    EXPECT_EQ(finish(src->getClassList(std::nullopt)), Json::object());
    EXPECT_EQ(finish(src->getClassList(QString())), Json::object());
    EXPECT_EQ(finish(src->getVideoList(QString(), 2)), Json::object());
    EXPECT_EQ(finish(src->getVideoDetail(QString())), Json::object());
    EXPECT_EQ(finish(src->getVideoPlayUrl(std::nullopt)), Json::object());
    EXPECT_EQ(finish(src->getVideoPlayUrl(QString())), Json::object());
    // Search has no guard.
    EXPECT_NE(errorOf(src->searchVideo(QString(), 1)), QString());
}

// Runs each returned value through a fresh source and checks how the facade turns it into a map or
// an error.
TEST_F(JsRuntimeTest, ResultForms) {
    // Each script returns `value` from getClassList (after awaiting the host once).
    struct Case {
        // This is JavaScript source text spliced after "return" in the script.
        const char *value;
        // A non-empty value selects the success branch below.
        const char *result; // the call's map, or "" when the call must fail
        // Only a part of the failure text is checked, with contains.
        const char *error;  // text inside the failure
    } cases[] = {
        {R"({error: "null", data: [{type_id: 1}]})", R"({"error":"null","data":[{"type_id":1}]})", ""},
        // JSON null is not success, but it is a valid result object: the facade decides.
        {R"({error: null, data: []})", R"({"error":null,"data":[]})", ""},
        {R"(JSON.stringify({error: "null", data: [], total: 3}))", R"({"error":"null","data":[],"total":3})", ""},
        // Text is decoded once more, but only once.
        {R"(JSON.stringify(JSON.stringify({error: "null", data: 1})))", "", "not a JSON object"},
        {R"([1, 2])", "", "not a JSON object"},
        {R"(42)", "", "not a JSON object"},
        {R"('plain words')", "", "not JSON"},
        {R"(undefined)", "", "no JSON form"},
        {R"(() => 1)", "", "no JSON form"},
        {R"((() => { const o = {}; o.self = o; return o; })())", "", "no JSON form"},
        {R"(Promise.reject(new Error('site is down')))", "", "Error: site is down"},
        {R"((() => { throw new TypeError('bad page'); })())", "", "TypeError: bad page"},
        {R"(sendMessage('fail', '{}'))", "", "handler says no"},
    };
    // Gives each case its own instance name, form0, form1 and so on, so the stored scripts and
    // globals do not overwrite each other.
    int n = 0;
    for (const auto &c : cases) {
        const QString instance = QStringLiteral("form%1").arg(n++);
        // The await on 'later' makes every value come back through a promise job rather than
        // synchronously.
        auto *src = source(instance, QStringLiteral("var %1 = { async getClassList(p) { await sendMessage('later', '{}'); return %2; } };")
                                         .arg(instance, QString::fromUtf8(c.value)));
        // Example: the doubly stringified case decodes once into a string, which is not an object,
        // so it takes the failure branch and expects "not a JSON object".
        if (*c.result) {
            EXPECT_EQ(finish(src->getClassList(QStringLiteral("u"))), Json::parse(c.result)) << c.value;
        } else {
            const QString error = errorOf(src->getClassList(QStringLiteral("u")));
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << c.value << " gave: " << error.toStdString();
        }
    }
    // A method that is not async: a plain object result is taken as it is, a synchronous throw fails.
    auto *plain = source(QStringLiteral("plainResult"), QStringLiteral("var plainResult = { getVideoDetail(p) { return {error: 'null', data: {vod_id: p.url}}; },"
                                                                       " getVideoList(p) { throw new Error('sync'); } };"));
    // A plain, non-promise object from a method that is not async is accepted as it is.
    EXPECT_EQ(finish(plain->getVideoDetail(QStringLiteral("9")))["data"]["vod_id"], "9");
    // A synchronous throw becomes the task's error and carries the message.
    EXPECT_TRUE(errorOf(plain->getVideoList(QStringLiteral("1"), 1)).contains(QStringLiteral("sync")));
    // A method the object lacks.
    EXPECT_TRUE(errorOf(plain->searchVideo(QStringLiteral("x"), 1)).contains(QStringLiteral("TypeError")));
    // Failed calls also leave no pending host request behind.
    EXPECT_EQ(runtime->pendingRequestCount(), 0);
}

// Load failures are not reported at load time; they surface as errors on each call.
TEST_F(JsRuntimeTest, SourcesThatNeverDefineTheirObjectFailCleanly) {
    // No stored text at all: nothing loads and every call fails.
    auto *missing = WebApiController::forInstance(QStringLiteral("neverStored"));
    // Nothing ever declared the global, so looking it up throws ReferenceError.
    EXPECT_TRUE(errorOf(missing->getClassList(QStringLiteral("u"))).contains(QStringLiteral("ReferenceError")));
    // Text that throws while it is evaluated, and text that does not parse: swallowed at load.
    auto *throws = source(QStringLiteral("throwsAtLoad"), QStringLiteral("throw new Error('load failed'); var throwsAtLoad = {};"));
    // This text does not parse, so no part of it runs and its var is never declared.
    auto *broken = source(QStringLiteral("brokenText"), QStringLiteral("var brokenText = { getClassList( {"));
    // The var is hoisted before the throw, so the global exists but is undefined, and reading a
    // method from it gives TypeError.
    EXPECT_TRUE(errorOf(throws->getClassList(QStringLiteral("u"))).contains(QStringLiteral("TypeError")));
    // The broken text never declared its global, so the lookup gives ReferenceError.
    EXPECT_TRUE(errorOf(broken->getClassList(QStringLiteral("u"))).contains(QStringLiteral("ReferenceError")));
    // A name that is not a script name never becomes code.
    auto *odd = source(QStringLiteral("a;globalThis.hacked=1;a"), QStringLiteral("var a = {};"));
    // The instance name is checked before it is used, and a name that is not a plain script name
    // fails with "not the name".
    EXPECT_TRUE(errorOf(odd->getClassList(QStringLiteral("u"))).contains(QStringLiteral("not the name")));
    // The statement in the name never ran.
    EXPECT_EQ(eval(QStringLiteral("typeof hacked")), QStringLiteral("undefined"));
    // The engine still serves a good source.
    auto *good = source(QStringLiteral("goodOne"), QStringLiteral("var goodOne = { getClassList: async () => ({error: 'null', data: []}) };"));
    // The failures above left the engine able to load and call a new source.
    EXPECT_EQ(finish(good->getClassList(QStringLiteral("u")))["error"], "null");
}

// The runtime stops a call that exceeds its execution limit. Only that call fails, and other
// sources keep answering.
TEST_F(JsRuntimeTest, ARunawayScriptIsStoppedAndOnlyItsCallFails) {
    // A short limit keeps the endless loops below quick to stop.
    runtime->setExecutionTimeLimit(0.3);
    // Four ways to never finish: a loop in the call itself, a loop after an await, unbounded
    // recursion, and a loop inside a timer callback.
    auto *loop = source(QStringLiteral("spin"), QStringLiteral(
        "var spin = { getClassList(p) { while (true) {} },"
        " async getVideoList(p) { await sendMessage('later', '{}'); while (true) {} },"
        " async searchVideo(p) { await cat.sleep(5); const f = (n) => f(n + 1) + 1; return f(0); },"
        " getVideoDetail(p) { return new Promise(() => setTimeout(() => { for (;;) {} }, 1)); } };"));
    auto *other = source(QStringLiteral("calm"), QStringLiteral("var calm = { async getClassList(p) { await sendMessage('later', '{}'); return {error: 'null', data: [p.url]}; } };"));

    // Stopped in the call itself, inside a promise job after an await, and inside a timer.
    EXPECT_TRUE(errorOf(loop->getClassList(QStringLiteral("u"))).contains(QStringLiteral("stopped")));
    // After each stopped call, a different source in the same runtime still completes a host round
    // trip.
    EXPECT_EQ(finish(other->getClassList(QStringLiteral("next")))["data"][0], "next");
    EXPECT_TRUE(errorOf(loop->getVideoList(QStringLiteral("1"), 1)).contains(QStringLiteral("stopped")));
    EXPECT_EQ(finish(other->getClassList(QStringLiteral("again")))["data"][0], "again");
    EXPECT_TRUE(errorOf(loop->getVideoDetail(QStringLiteral("1"))).contains(QStringLiteral("stopped")));
    EXPECT_EQ(finish(other->getClassList(QStringLiteral("third")))["data"][0], "third");
    // Unbounded recursion ends in the engine's own RangeError.
    EXPECT_TRUE(errorOf(loop->searchVideo(QStringLiteral("x"), 1)).contains(QStringLiteral("RangeError")));
    // The engine still evaluates plain code after all of this.
    EXPECT_EQ(eval(QStringLiteral("1 + 1")), QStringLiteral("2"));
}

// Work that never ends but keeps yielding (promise jobs, intervals) is stopped by restarting the
// engine. Waiting calls are started again in the new engine.
TEST_F(JsRuntimeTest, EndlessPromiseJobsAndTimersAreStoppedAndTheEngineIsMadeAnew) {
    runtime->setExecutionTimeLimit(0.3);
    // The counter reads any earlier value, so it grows each time the text is evaluated in the same
    // engine and is 1 in a fresh one.
    auto *calm = source(QStringLiteral("calm"), QStringLiteral(
        "var loads = (globalThis.loads || 0) + 1;"
        "var calm = { async getClassList(p) { await sendMessage('later', '{}'); return {error: 'null', data: [p.url, loads]}; } };"));
    auto *spin = source(QStringLiteral("spinner"), QStringLiteral(
        "var spinner = {"
        " async searchVideo(p) { globalThis.junk = new Array(1e5).fill(p.searchWord); for (;;) await 0; },"
        " getVideoList(p) { const spin = () => Promise.resolve().then(spin); spin(); return new Promise(() => {}); },"
        " getVideoDetail(p) { return new Promise(() => setInterval(() => { const end = Date.now() + 20; while (Date.now() < end) {} }, 1)); },"
        " async getClassList(p) { return {error: 'null', data: ['still here']}; } };"));
    // Pairs a description for failure messages with a call that starts the spinning method.
    struct Case {
        const char *what;
        std::function<QCoro::Task<Json>()> call;
    };
    // Each call gets its own restart, so the loop below checks one restart per case.
    const Case cases[] = {
        {"an await in an endless loop", [&] { return spin->searchVideo(QStringLiteral("w"), 1); }},
        {"a promise that queues itself", [&] { return spin->getVideoList(QStringLiteral("u"), 1); }},
        {"an interval whose runs add up", [&] { return spin->getVideoDetail(QStringLiteral("u")); }},
    };
    // The same sources are reused across cases, so each case also shows the previous restart left
    // them usable.
    for (const Case &c : cases) {
        // Read before each case so that exactly one restart must be added per stopped call.
        const int restarts = runtime->restartCount();
        // Another source's call is waiting for its host answer when the engine goes: it starts
        // again in the new engine and answers.
        auto waiting = std::make_shared<scripttest::TaskState<Json>>();
        // drive starts the call without waiting for it, so it is parked on 'later' when the engine
        // is replaced.
        scripttest::drive(calm->getClassList(QStringLiteral("waiting")), waiting);
        EXPECT_TRUE(errorOf(c.call()).contains(QStringLiteral("stopped"))) << c.what;
        // Exactly one new engine per stopped call.
        EXPECT_EQ(runtime->restartCount(), restarts + 1) << c.what;
        // The parked call must finish on its own and must not fail, even though its engine was
        // replaced.
        ASSERT_TRUE(waitUntil([&] { return waiting->done; }, 10000)) << c.what;
        ASSERT_FALSE(waiting->error) << c.what;
        EXPECT_EQ(waiting->value->at("data")[0], "waiting") << c.what;
        // The sources were loaded again (the load counter starts over in the new engine), what the
        // stopped call built is gone, and nothing of it runs on.
        EXPECT_EQ(finish(calm->getClassList(QStringLiteral("after")))["data"], Json::parse(R"(["after", 1])")) << c.what;
        // The global set by the stopped searchVideo does not exist in the new engine.
        EXPECT_EQ(eval(QStringLiteral("typeof junk")), QStringLiteral("undefined")) << c.what;
        // The interval from getVideoDetail did not carry over.
        EXPECT_EQ(runtime->activeTimerCount(), 0) << c.what;
        // The stopped source was loaded again too, and its other methods still answer.
        EXPECT_EQ(finish(spin->getClassList(QStringLiteral("u")))["data"][0], "still here") << c.what;
    }
}

// The long time limit means only a memory bound can stop this call in time.
TEST_F(JsRuntimeTest, ACallThatKeepsTakingMemoryIsStoppedBeforeItsTimeIsUp) {
    // Set to 60 so the time limit cannot be what stops the call.
    runtime->setExecutionTimeLimit(60);
    auto *hog = source(QStringLiteral("hog"), QStringLiteral(
        "var hog = { async getClassList(p) { const keep = []; for (;;) { keep.push(new Array(1e6).fill(1.5)); await 0; } } };"));
    const int restarts = runtime->restartCount();
    // Each loop turn keeps a new large array and yields, and the failure text names memory.
    EXPECT_TRUE(errorOf(hog->getClassList(QStringLiteral("u"))).contains(QStringLiteral("memory")));
    // Memory exhaustion is handled by a restart, like the time limit.
    EXPECT_EQ(runtime->restartCount(), restarts + 1);
    // The source was loaded again in the new engine, so its global is an object.
    EXPECT_EQ(eval(QStringLiteral("typeof hog")), QStringLiteral("object"));
}

// Caps apply to live timers and to outstanding host requests.
TEST_F(JsRuntimeTest, TimersAndHostRequestsAtOnceAreBounded) {
    // Far-off timers past the limit throw; the ones made before it stay until cleared.
    EXPECT_EQ(evalJson(QStringLiteral("(() => { const ids = []; let refused = 0;"
                                      " for (let i = 0; i < 10050; i++) { try { ids.push(setTimeout(() => {}, 1e9)); } catch (e) { refused++; } }"
                                      " ids.forEach(clearTimeout); return [ids.length, refused]; })()")),
              QByteArray("[10000,50]"));
    // Example: 10050 attempts gave 10000 accepted and 50 refused, and clearing the 10000 empties
    // the table.
    EXPECT_EQ(runtime->activeTimerCount(), 0);
    // Messages past the limit are rejected at once; the others are answered.
    EXPECT_EQ(evalJson(QStringLiteral("Promise.all(Array.from({length: 1100}, () => sendMessage('later', '1').then(() => 'ok', e => String(e))))"
                                      ".then(r => [r.filter(x => x === 'ok').length, r.find(x => x !== 'ok')])")),
              QByteArray(R"x([1000,"too many host requests (at most 1000 at once)"])x"));
    // The 100 rejected and 1000 answered requests all settled, so none is left tracked.
    EXPECT_EQ(runtime->pendingRequestCount(), 0);
}

// The bad text starts an endless await loop at load time. That loop is stopped under the short
// limit, which forces a restart while the source is being loaded.
TEST_F(JsRuntimeTest, AScriptStoppedWhileLoadingIsLeftOutOfTheNewEngine) {
    runtime->setExecutionTimeLimit(0.3);
    auto *calm = source(QStringLiteral("calmLoad"), QStringLiteral("var calmLoad = { async getClassList(p) { return {error: 'null', data: [1]}; } };"));
    auto *bad = source(QStringLiteral("badLoad"), QStringLiteral("(async () => { for (;;) await 0; })(); var badLoad = { getClassList: async () => ({error: 'null', data: []}) };"));
    // At least one restart happened during the loads.
    EXPECT_GE(runtime->restartCount(), 1);
    // The well-behaved source was loaded into the new engine and answers.
    EXPECT_EQ(finish(calm->getClassList(QStringLiteral("u")))["data"][0], 1);
    EXPECT_NE(errorOf(bad->getClassList(QStringLiteral("u"))), QString());
    // The stopped script's global is not defined in the current engine.
    EXPECT_EQ(eval(QStringLiteral("typeof badLoad")), QStringLiteral("undefined"));
}

// A slow call must not hold up a fast one.
TEST_F(JsRuntimeTest, CallsInFlightSettleIndependently) {
    auto *a = source(QStringLiteral("slowA"), QStringLiteral("var slowA = { async getClassList(p) { await cat.sleep(60); return {error: 'null', data: ['a']}; } };"));
    auto *b = source(QStringLiteral("fastB"), QStringLiteral("var fastB = { async getClassList(p) { await cat.sleep(1); return {error: 'null', data: ['b']}; } };"));
    // Both calls are made before either is finished, and the timer starts after both.
    auto ta = a->getClassList(QStringLiteral("u"));
    auto tb = b->getClassList(QStringLiteral("u"));
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(finish(std::move(tb))["data"][0], "b");
    // b finished before a's 60 ms sleep could end, so b did not wait behind a.
    EXPECT_LT(t.elapsed(), 60);
    EXPECT_EQ(finish(std::move(ta))["data"][0], "a");
}

// Releasing the engine ends calls that are in flight and refuses new ones.
TEST_F(JsRuntimeTest, ReleasedEngineFailsWaitingAndLaterCalls) {
    // The promise never settles, so only release can end the call.
    auto *src = source(QStringLiteral("waits"), QStringLiteral("var waits = { getClassList: () => new Promise(() => {}) };"));
    auto state = std::make_shared<scripttest::TaskState<Json>>();
    scripttest::drive(src->getClassList(QStringLiteral("u")), state);
    // The call is still pending before release.
    EXPECT_FALSE(state->done);
    // release is called directly, with no event-loop turn before the checks below.
    runtime->release();
    // done is already true on the next line, so release failed the waiting call synchronously.
    ASSERT_TRUE(state->done);
    ASSERT_TRUE(state->error);
    // After release, both synchronous evaluation and JSON evaluation fail.
    EXPECT_FALSE(runtime->evaluate(QStringLiteral("1")).ok);
    EXPECT_NE(errorOf(runtime->evaluateForJson(QStringLiteral("1"))), QString());
}

// Launch needs every base script file, but tolerates a base script that throws, except the one
// that provides the fetch layer.
TEST(JsRuntimeLaunch, AMissingBaseScriptFailsTheLaunch) {
    // Provides the test environment for a controller built outside the fixture.
    TestEnv env;
    QTemporaryDir assets;
    // Only mivoCode.js is copied into the directory, so cat.js is missing.
    QFile::copy(QStringLiteral(":/assets/jsbox/core/mivoCode.js"), assets.filePath(QStringLiteral("mivoCode.js")));
    // This controller loads its base scripts from the temporary directory, not from the built-in
    // assets.
    JSRuntimeController runtime(assets.path());
    try {
        runtime.launch();
        FAIL() << "launch succeeded without cat.js";
    } catch (const MivoError &e) {
        // The error names the missing file by its path under jsbox/core.
        EXPECT_TRUE(e.message().contains(QStringLiteral("jsbox/core/cat.js"))) << e.what();
    }
    // A failed launch leaves the controller not launched.
    EXPECT_FALSE(runtime.isLaunched());
    // A base script that throws does not stop the launch.
    QFile cat(assets.filePath(QStringLiteral("cat.js")));
    ASSERT_TRUE(cat.open(QIODevice::WriteOnly));
    // cat.js now exists, but its text throws when evaluated.
    cat.write("throw new Error('broken helper');");
    cat.close();
    // The same controller can launch again after the earlier failure.
    runtime.launch();
    EXPECT_TRUE(runtime.isLaunched());
    // Base scripts that lose fetch and XMLHttpRequest fail it: every source would fail later.
    QFile core(assets.filePath(QStringLiteral("mivoCode.js")));
    // The copied file is made writable before it is truncated and rewritten.
    core.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_TRUE(core.open(QIODevice::WriteOnly | QIODevice::Truncate));
    core.write("throw new Error('broken core');");
    core.close();
    // A new controller, so launch starts from scratch with the broken mivoCode.js.
    JSRuntimeController broken(assets.path());
    // The launch throws because fetch and XMLHttpRequest are missing.
    EXPECT_THROW(broken.launch(), MivoError);
    EXPECT_FALSE(broken.isLaunched());
}

} // namespace
