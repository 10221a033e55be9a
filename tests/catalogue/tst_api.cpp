// The catalogue facade for plain sources: the exact queries it sends, the records it returns from
// the demo site, and clean failures (absent results, toasts only where asked) for refused, slow and
// malformed sources.

#include "support/demo_site.h"
#include "support/recording_server.h"
#include "support/test_env.h"

#include "catalogue/api.h"
#include "core/runtime/toast.h"

#include <QCoroTask>

using namespace std::chrono_literals;

namespace {

// Blocks on a coroutine task with a nested event loop and returns its value, so the tests can call
// the asynchronous facade in line.
template <class T> T run(QCoro::Task<T> task) { return QCoro::waitFor(std::move(task)); }

// A source pointing at one path on the shared demo site, with the path also used as its name.
VideoHostSource plain(const QString &path) {
    VideoHostSource s;
    s.name = path;
    s.api = DemoSite::shared().url(path);
    return s;
}

int toastCount() {
    int n = 0;
    // Only history entries of kind "toast" are counted; entries of other kinds are ignored.
    for (const auto &r : Toast::instance()->history()) n += r.kind == QLatin1String("toast");
    return n;
}

class ApiTest : public ::testing::Test {
protected:
    // Each test installs the demo site as the deployment. The TestEnv member is constructed with
    // the fixture, before SetUp runs.
    void SetUp() override { DemoSite::shared().useAsDeployment(); }
    TestEnv env;
};

} // namespace

TEST_F(ApiTest, PlainQueriesUseTheCollectionSiteKeysInOrder) {
    RecordingServer server;
    VideoHostSource source;
    source.api = server.base() + "/api.php/provide/vod";
    // The index query sends the bare path with no query string.
    run(API::getIndexData(source));
    // An empty category still sends the key, as "t=" with no value, rather than dropping it.
    run(API::getListDetailData(QString(), 1, source)); // the latest tab
    run(API::getListDetailData(QStringLiteral("12"), 3, source));
    // The search text is percent-encoded as UTF-8, with space as %20, quote as %22 and ampersand
    // as %26, so the ampersand cannot split the query.
    run(API::getSearchData(QStringLiteral("长夜 \"A&B\""), 2, source));
    run(API::getDetailData(QStringLiteral("1001"), source));
    const QString path = QStringLiteral("/api.php/provide/vod");
    const QStringList expected{
        path,
        path + "?ac=detail&t=&pg=1",
        path + "?ac=detail&t=12&pg=3",
        path + "?ac=detail&wd=%E9%95%BF%E5%A4%9C%20%22A%26B%22&pg=2",
        path + "?ac=detail&ids=1001",
    };
    // Comparing whole lists checks both the order of the requests and that no extra request was
    // sent.
    EXPECT_EQ(server.targets(), expected);
}

TEST_F(ApiTest, IndexListSearchAndDetailFromTheDemoSite) {
    const VideoHostSource a = plain("/vod/a/api.php/provide/vod");
    const auto index = run(API::getIndexData(a));
    ASSERT_TRUE(index);
    EXPECT_FALSE(index->classes.isEmpty());
    EXPECT_FALSE(index->list.isEmpty());

    const auto latest = run(API::getListDetailData(QString(), 1, a));
    ASSERT_TRUE(latest);
    EXPECT_FALSE(latest->isEmpty());
    for (int page : {3, 4}) {
        const auto list = run(API::getListDetailData(QStringLiteral("1"), page, a));
        ASSERT_TRUE(list) << page;
        // Category 1 has 20 entries on page 3 and none on page 4. The empty page must still be a
        // present result, not an absent one.
        EXPECT_EQ(list->size(), page == 3 ? 20 : 0) << "an empty page is a present, empty list";
    }

    const auto found = run(API::getSearchData(QStringLiteral("长夜"), 1, a));
    ASSERT_TRUE(found);
    EXPECT_GT(found->total, 0);
    ASSERT_FALSE(found->list.isEmpty());
    for (const auto &v : found->list) EXPECT_TRUE(v.vod_name.contains(QStringLiteral("长夜"))) << v.vod_name.toStdString();

    const auto detail = run(API::getDetailData(found->list.first().vod_id, a));
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->vod_id, found->list.first().vod_id);
    // The detail record's host is the source that was passed in.
    EXPECT_EQ(detail->host, a) << "the caller's source becomes the host";
    EXPECT_FALSE(detail->vod_play_url.isEmpty());

    // A source without categories still yields an index, with an empty class list and no toast.
    const auto noCategories = run(API::getIndexData(plain("/vod/nocat/api.php/provide/vod")));
    ASSERT_TRUE(noCategories);
    EXPECT_TRUE(noCategories->classes.isEmpty());
    EXPECT_EQ(toastCount(), 0);
}

TEST_F(ApiTest, DetailWithAnEmptyListIsAbsent) {
    // An id the site does not know gives an empty list, which the facade reports as absent, and no
    // toast is shown.
    EXPECT_FALSE(run(API::getDetailData(QStringLiteral("999999"), plain("/vod/a/api.php/provide/vod"))));
    EXPECT_EQ(toastCount(), 0);
}

TEST_F(ApiTest, RefusedSourceToastsOnlyWhereTheCallAsks) {
    const VideoHostSource forbidden = plain("/vod/forbidden/api.php/provide/vod");
    struct Case {
        const char *what;
        std::function<bool()> call; // true when the result is present
        bool toasts;
    };
    // Every call goes to the refusing source. Search never toasts, and detail toasts unless its
    // third argument is false.
    const Case cases[] = {
        {"index", [&] { return run(API::getIndexData(forbidden)).has_value(); }, true},
        {"list", [&] { return run(API::getListDetailData("1", 1, forbidden)).has_value(); }, true},
        {"search", [&] { return run(API::getSearchData("长夜", 1, forbidden)).has_value(); }, false},
        {"detail", [&] { return run(API::getDetailData("1", forbidden)).has_value(); }, true},
        {"detail without toasts", [&] { return run(API::getDetailData("1", forbidden, false)).has_value(); }, false},
    };
    for (const Case &c : cases) {
        // History is cleared for each case, so the count covers only that call.
        Toast::instance()->clearHistory();
        EXPECT_FALSE(c.call()) << c.what;
        // Stopping here when the count is wrong keeps the check below from calling last() on an
        // empty history.
        ASSERT_EQ(toastCount(), c.toasts ? 1 : 0) << c.what;
        if (c.toasts) {
            EXPECT_EQ(Toast::instance()->history().last().text, Http::forbiddenMessage) << c.what;
        }
    }
}

TEST_F(ApiTest, MalformedAnswersFailCleanly) {
    for (const char *name : {"badjson", "wrongkinds", "empty"}) {
        // Failures are tagged with the endpoint name, because every broken endpoint must make all
        // four queries absent.
        SCOPED_TRACE(name);
        const VideoHostSource s = plain(QStringLiteral("/vod/%1/api.php/provide/vod").arg(QLatin1String(name)));
        EXPECT_FALSE(run(API::getIndexData(s)));
        EXPECT_FALSE(run(API::getListDetailData("1", 1, s)));
        EXPECT_FALSE(run(API::getSearchData("长夜", 1, s)));
        EXPECT_FALSE(run(API::getDetailData("1", s)));
    }
}

TEST_F(ApiTest, SearchTimeoutsEndASlowSource) {
    HttpOptions options;
    // Both timeouts are set to 300 ms, far below the slow source's delay, so the first search
    // gives up.
    options.sendTimeout = 300ms;
    options.receiveTimeout = 300ms;
    // The slow source does answer (after 3 s); only the timeout makes this absent.
    EXPECT_FALSE(run(API::getSearchData("长夜", 1, plain("/vod/slow/api.php/provide/vod"), options)));
    // With default options the same search waits long enough to succeed.
    EXPECT_TRUE(run(API::getSearchData("长夜", 1, plain("/vod/slow/api.php/provide/vod"))));
    // Neither the timed-out search nor the slow one raises a toast.
    EXPECT_EQ(toastCount(), 0);
}

TEST_F(ApiTest, SuggestionsComeFromTheDeployedService) {
    // The query goes to the suggestion service named by the deployment, not to any video source.
    const HttpResult r = run(API::getSuggestData(QStringLiteral("长夜")));
    ASSERT_TRUE(r.ok());
    const Json &data = r.response->data["data"];
    ASSERT_TRUE(data.is_array());
    ASSERT_FALSE(data.empty());
    // Every suggestion's name must contain the query; find compares the UTF-8 bytes held in
    // std::string.
    for (const Json &item : data) EXPECT_NE(item["name"].get<std::string>().find("长夜"), std::string::npos);
}
