// The search controllers on the real store and the demo site: the history's order rules and its
// box, suggestions while typing, and the results of every displayed source (sections in the order
// of first non-empty answers, totals, paging of 20/19, refresh in place, failing and empty sources
// left out, and the status of every source).

#include "support/demo_site.h"
#include "support/test_env.h"

#include "core/runtime/controller_registry.h"
#include "core/runtime/deployment.h"
#include "core/runtime/toast.h"
#include "features/home/home_controller.h"
#include "features/search/search_boxes.h"
#include "features/search/search_list_view_controller.h"
#include "features/search/search_main_controller.h"

#include <QSignalSpy>

namespace {

VideoHostSource plain(const QString &name, const QString &api) {
    VideoHostSource s;
    s.name = name;
    s.api = api;
    return s;
}

QString vod(const QString &key) { return DemoSite::shared().url(QStringLiteral("/vod/%1/api.php/provide/vod").arg(key)); }

QStringList names(const QList<VideoHostSource> &list) {
    QStringList out;
    for (const auto &s : list) out << s.name.value_or(QString());
    return out;
}

class SearchTest : public StoreTest {
protected:
    void SetUp() override { DemoSite::shared().useAsDeployment(); }
    SearchMainController *main() {
        ControllerRegistry::instance().remove<SearchMainController>();
        return getOrPutController<SearchMainController>();
    }
    // Searches `word` on exactly these sources and waits until every one has answered.
    SearchListViewController *search(const QList<VideoHostSource> &sources, const QString &word) {
        auto *home = getOrPutController<HomeController>();
        home->setSources(sources);
        home->saveSources(); // the displayed list follows
        ControllerRegistry::instance().remove<SearchListViewController>();
        auto *c = getOrPutController<SearchListViewController>([word] { return new SearchListViewController(word); });
        EXPECT_TRUE(waitUntil([c] { return c->statusLine().startsWith(QStringLiteral("%1/%1 ").arg(c->statuses().size())); }, 15000))
            << c->statusLine().toStdString();
        return c;
    }
};

TEST_F(SearchTest, HistoryOrderAndItsBox) {
    auto *m = main();
    m->setSearchWord(QStringLiteral("b"));
    m->setSearchWord(QStringLiteral("a"));
    EXPECT_EQ(m->historyList(), (QStringList{"a", "b"}));
    m->setSearchWord(QStringLiteral("b"));
    m->setSearchWord(QStringLiteral("c"));
    EXPECT_EQ(m->historyList(), (QStringList{"c", "b", "a"}));
    // An empty submit starts nothing and keeps the history; the same word again changes nothing.
    m->setSearchWord(QString());
    m->setSearchWord(QString());
    EXPECT_EQ(m->historyList(), (QStringList{"c", "b", "a"}));
    // Kept in the box and read back.
    EXPECT_EQ(FStrorage::searchBox().get(QStringLiteral("list"), Json()), Json::parse(R"(["c","b","a"])"));
    m = main();
    EXPECT_EQ(m->historyList(), (QStringList{"c", "b", "a"}));
    m->removeHistoryWord(QStringLiteral("b"));
    EXPECT_EQ(main()->historyList(), (QStringList{"c", "a"}));
    main()->clearHistory();
    EXPECT_EQ(main()->historyList(), QStringList());
}

TEST_F(SearchTest, SuggestionsWhileTypingHideOnSubmitAndOnCancel) {
    auto *m = main();
    m->textEdited(QStringLiteral("长"));
    EXPECT_TRUE(m->isShowSuggest());
    ASSERT_TRUE(waitUntil([m] { return !m->suggestList().isEmpty(); }));
    for (const QString &s : m->suggestList()) EXPECT_TRUE(s.contains(QStringLiteral("长"))) << s.toStdString();
    // Submitting hides them and starts a search; going back to no word keeps them hidden.
    m->setSearchWord(QStringLiteral("长夜"));
    EXPECT_FALSE(m->isShowSuggest());
    m->setSearchWord(QString());
    EXPECT_FALSE(m->isShowSuggest());
    // Clearing the field clears the suggestions.
    m->clearText();
    EXPECT_TRUE(m->suggestList().isEmpty());
    EXPECT_EQ(m->inputText(), QString());
}

TEST_F(SearchTest, FailingSuggestionsAreSilentAndKeepTheLastOnes) {
    auto *m = main();
    m->textEdited(QStringLiteral("长"));
    ASSERT_TRUE(waitUntil([m] { return !m->suggestList().isEmpty(); }));
    const QStringList shown = m->suggestList();
    // The service now answers 404, then garbage: every keystroke fails.
    Deployment d = Deployment::current();
    const Deployment saved = d;
    Toast::instance()->clearHistory();
    for (const QString &path : {QStringLiteral("/no-such-suggest"), QStringLiteral("/hostile-json/deep")}) {
        d.suggestUrl = DemoSite::shared().url(path);
        Deployment::setCurrent(d);
        QCoro::waitFor(m->getSuggest(QStringLiteral("长夜")));
        EXPECT_EQ(m->suggestList(), shown) << path.toStdString();
    }
    Deployment::setCurrent(saved);
    EXPECT_TRUE(Toast::instance()->history().isEmpty());
}

TEST_F(SearchTest, SectionsInAnswerOrderWithTotalsStatusAndPaging) {
    // Three sources serving the same catalogue answer after 400, 50 and 200 ms; a dead one and one
    // that answers an empty page of HTML fail.
    const QList<VideoHostSource> sources{plain("慢", vod("delay400-1")), plain("快", vod("delay50-2")), plain("中", vod("delay200-3")),
                                         plain("死", QStringLiteral("http://127.0.0.1:1/api.php/provide/vod")), plain("空", vod("empty"))};
    auto *c = search(sources, QStringLiteral("长夜"));
    EXPECT_EQ(names(c->resultSources()), (QStringList{"快", "中", "慢"}));
    const SearchListConfigModel *fast = c->config(vod("delay50-2"));
    ASSERT_TRUE(fast);
    EXPECT_FALSE(fast->videoList.isEmpty());
    EXPECT_EQ(fast->totalText, QStringLiteral("(%1)").arg(fast->videoList.size()));
    for (const auto &v : fast->videoList) EXPECT_EQ(v.host.api, vod("delay50-2"));
    EXPECT_EQ(c->statusLine(), QStringLiteral("5/5 个源已响应 · 3 个有结果 · 2 个失败"));
    QStringList panel;
    for (const QVariant &r : c->statusRows()) panel << r.toMap().value("name").toString() + u':' + r.toMap().value("state").toString().section(u'：', 0, 0);
    EXPECT_EQ(panel, (QStringList{"慢:" + QString::number(c->config(vod("delay400-1"))->videoList.size()) + " 条结果",
                                  "快:" + QString::number(fast->videoList.size()) + " 条结果",
                                  "中:" + QString::number(c->config(vod("delay200-3"))->videoList.size()) + " 条结果", "死:失败", "空:失败"}));
    for (const SearchSourceStatus &s : c->statuses()) {
        if (s.source.name == QStringLiteral("死") || s.source.name == QStringLiteral("空")) {
            EXPECT_EQ(s.state, SearchSourceStatus::State::failed);
            EXPECT_FALSE(s.reason.isEmpty());
        } else {
            EXPECT_EQ(s.state, SearchSourceStatus::State::found);
        }
        EXPECT_GE(s.ms, 0);
    }
    // A page of fewer than 20 ends paging.
    EXPECT_EQ(fast->canLoadMore, fast->videoList.size() >= 20);

    // A word nobody has: every source answers, none gets a section.
    c = search({plain("甲", vod("a")), plain("乙", vod("b"))}, QStringLiteral("没有这个词"));
    EXPECT_TRUE(c->resultSources().isEmpty());
    EXPECT_EQ(c->statusLine(), QStringLiteral("2/2 个源已响应 · 0 个有结果"));
    for (const SearchSourceStatus &s : c->statuses()) EXPECT_EQ(s.state, SearchSourceStatus::State::empty);
}

TEST_F(SearchTest, RowsPageOnTheirOwnAndRefreshInPlace) {
    auto *c = search({plain("分页", vod("paged")), plain("甲", vod("a"))}, QStringLiteral("行动"));
    const QString api = vod("paged");
    ASSERT_EQ(names(c->resultSources()).size(), 2);
    const QStringList order = names(c->resultSources());
    auto next = [&](bool refresh) { QCoro::waitFor(c->getOneSourceData(plain("分页", api), refresh)); };
    // The view's row follows the record.
    VideoListModel *row = c->rowModel(api);
    EXPECT_EQ(row->count(), 20);
    const int at = int(order.indexOf(QStringLiteral("分页")));
    SearchSectionModel *sections = c->sections();
    ASSERT_EQ(sections->rowCount(), 2);
    EXPECT_EQ(sections->sections().at(at).totalText, QStringLiteral("(59)"));
    EXPECT_EQ(sections->sections().at(at).name, QStringLiteral("分页"));
    // Sections on screen are only ever updated in place.
    QSignalSpy resets(sections, &QAbstractItemModel::modelReset);
    QSignalSpy removed(sections, &QAbstractItemModel::rowsRemoved);
    // Pages of 20 keep load-more open, a page of 19 ends it.
    EXPECT_EQ(c->config(api)->videoList.size(), 20);
    EXPECT_TRUE(c->config(api)->canLoadMore);
    EXPECT_EQ(c->config(api)->totalText, QStringLiteral("(59)"));
    next(false);
    EXPECT_EQ(c->config(api)->videoList.size(), 40);
    EXPECT_TRUE(c->config(api)->canLoadMore);
    next(false);
    EXPECT_EQ(c->config(api)->videoList.size(), 59);
    EXPECT_FALSE(c->config(api)->canLoadMore);
    EXPECT_EQ(c->config(api)->videoList.last().vod_id, QStringLiteral("p3-18"));
    EXPECT_EQ(row->count(), 59);
    EXPECT_FALSE(c->canLoadMore(api));
    // Pulling the row reloads page 1 in its place.
    next(true);
    EXPECT_EQ(c->config(api)->videoList.size(), 20);
    EXPECT_EQ(c->config(api)->videoList.first().vod_id, QStringLiteral("p1-0"));
    EXPECT_EQ(row->count(), 20);
    EXPECT_TRUE(c->config(api)->canLoadMore);
    EXPECT_EQ(names(c->resultSources()), order);
    EXPECT_EQ(sections->sections().at(at).api, api);
    EXPECT_FALSE(sections->sections().at(at).refreshing);
    EXPECT_EQ(resets.size() + removed.size(), 0);
}

} // namespace
