// The controller registry: create runs once, tags, hook order, screen binding; the event bus and
// the delayed action.

#include "support/test_env.h"

#include "core/runtime/after_run.h"
#include "core/runtime/async.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/event_bus.h"

#include <QElapsedTimer>
#include <QThread>

namespace {
QStringList g_log;

class Probe : public FController {
    Q_OBJECT
public:
    explicit Probe(QString name = "p") : name(std::move(name)) {}
    void onInit() override { g_log << name + ":init"; }
    void onReady() override { g_log << name + ":ready"; }
    void onClose() override { g_log << name + ":close"; }
    QString name;
};
class Emitter : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void ping(int value);
    void pair(int id, const QString &text);
};
class Other : public Probe {
    Q_OBJECT
public:
    Other() : Probe("o") {}
};
} // namespace

TEST(Registry, CreateRunsOnceAndTagsKeepInstancesApart) {
    TestEnv env;
    int created = 0;
    auto make = [&] {
        ++created;
        return new Probe();
    };
    Probe *a = getOrPutController<Probe>(make);
    Probe *b = getOrPutController<Probe>(make);
    EXPECT_EQ(a, b);
    EXPECT_EQ(created, 1);
    Probe *t1 = getOrPutController<Probe>(make, "instanceA");
    Probe *t2 = getOrPutController<Probe>(make, "instanceB");
    EXPECT_NE(t1, t2);
    EXPECT_NE(t1, a);
    EXPECT_EQ(created, 3);
    EXPECT_FALSE(ControllerRegistry::instance().isRegistered<Other>());
    EXPECT_THROW(ControllerRegistry::instance().find<Other>(), MivoError);
}

TEST(Registry, HooksRunInOrder) {
    TestEnv env;
    g_log.clear();
    getOrPutController<Probe>();
    EXPECT_EQ(g_log, QStringList{"p:init"}) << "ready waits for the next frame";
    ASSERT_TRUE(waitUntil([] { return g_log.size() == 2; }));
    ControllerRegistry::instance().remove<Probe>();
    EXPECT_EQ(g_log, (QStringList{"p:init", "p:ready", "p:close"}));
}

TEST(Registry, ControllersLeaveWithTheirScreen) {
    TestEnv env;
    auto &r = ControllerRegistry::instance();
    r.setScreenBinding(true);
    getOrPutController<Probe>([] { return new Probe("runtime"); }); // before any screen: lives for the run
    r.routePushed("/home#1");
    getOrPutController<Probe>([] { return new Probe("home"); }, "home");
    r.routePushed("/detail#2");
    getOrPutController<Other>();
    getOrPutController<Probe>([] { return new Probe("detail"); }, "detail");
    g_log.clear();
    r.routeRemoved("/detail#2");
    EXPECT_EQ(g_log, (QStringList{"detail:close", "o:close"})) << "newest first";
    EXPECT_FALSE(r.isRegistered<Other>());
    EXPECT_TRUE(r.isRegistered<Probe>("home"));
    EXPECT_TRUE(r.isRegistered<Probe>());
    r.setScreenBinding(false);
}

TEST(EventBusAndAfterRun, OffClearsOnlyTheSourceEvent) {
    auto &bus = EventBus::instance();
    bus.off("addOneVideoSourceEvent"); // never held the event: nothing happens
    EXPECT_FALSE(bus.hasEvent("addOneVideoSourceEvent"));
    int hits = 0;
    bus.on("addOneVideoSourceEvent", [&](const QVariant &) { ++hits; });
    bus.on("other", [&](const QVariant &) { ++hits; });
    bus.off("addOneVideoSourceEvent");
    bus.fire("addOneVideoSourceEvent");
    bus.fire("other");
    EXPECT_EQ(hits, 1);
    EXPECT_TRUE(bus.hasEvent("addOneVideoSourceEvent"));
    EXPECT_EQ(bus.listenerCount("addOneVideoSourceEvent"), 0);

    QElapsedTimer t;
    t.start();
    qint64 ranAt = -1;
    afterRun([&] { ranAt = t.elapsed(); });
    QCoreApplication::processEvents();
    EXPECT_EQ(ranAt, -1);
    ASSERT_TRUE(waitUntil([&] { return ranAt >= 0; }, 3000));
    EXPECT_GE(ranAt, 990);
}

// Waits for the next emission as a loop does: every await gets one value, whatever else was
// emitted meanwhile, and the coroutine resumes exactly once per await.
QCoro::Task<void> collect(Emitter *e, QList<std::optional<int>> *got, int count, std::optional<std::chrono::milliseconds> timeout) {
    while (got->size() < count) got->append(co_await nextSignal(e, &Emitter::ping, timeout));
}

TEST(NextSignal, OneValuePerAwaitWhateverRacesIt) {
    // Two emissions in one turn: the first is taken, the second ignored (it used to resume an
    // awaiter that had already finished).
    auto *e = new Emitter;
    QList<std::optional<int>> got;
    spawn(collect(e, &got, 2, std::nullopt));
    Q_EMIT e->ping(1);
    Q_EMIT e->ping(2);
    ASSERT_TRUE(waitUntil([&] { return got.size() == 1; }, 2000));
    QCoreApplication::processEvents();
    EXPECT_EQ(got, (QList<std::optional<int>>{1}));
    Q_EMIT e->ping(3);
    ASSERT_TRUE(waitUntil([&] { return got.size() == 2; }, 2000));
    EXPECT_EQ(got, (QList<std::optional<int>>{1, 3}));

    // An emission and its time-out due in the same turn: the emission came first and wins alone.
    got.clear();
    spawn(collect(e, &got, 1, std::chrono::milliseconds(1)));
    QThread::msleep(20);
    Q_EMIT e->ping(7);
    ASSERT_TRUE(waitUntil([&] { return !got.isEmpty(); }, 2000));
    QThread::msleep(20);
    QCoreApplication::processEvents();
    EXPECT_EQ(got, (QList<std::optional<int>>{7}));

    // The time-out first: no value, and a later emission changes nothing.
    got.clear();
    spawn(collect(e, &got, 1, std::chrono::milliseconds(5)));
    ASSERT_TRUE(waitUntil([&] { return !got.isEmpty(); }, 2000));
    Q_EMIT e->ping(8);
    QCoreApplication::processEvents();
    EXPECT_EQ(got, (QList<std::optional<int>>{std::nullopt}));

    // Several arguments come as a tuple; a destroyed sender ends the wait without a value.
    std::optional<std::tuple<int, QString>> pair;
    bool pairDone = false;
    spawn([](Emitter *e, auto *out, bool *done) -> QCoro::Task<void> {
        *out = co_await nextSignal(e, &Emitter::pair);
        *done = true;
    }(e, &pair, &pairDone));
    Q_EMIT e->pair(4, QStringLiteral("四"));
    ASSERT_TRUE(waitUntil([&] { return pairDone; }, 2000));
    EXPECT_EQ(pair, std::make_tuple(4, QStringLiteral("四")));

    got.clear();
    spawn(collect(e, &got, 1, std::nullopt));
    delete e;
    ASSERT_TRUE(waitUntil([&] { return !got.isEmpty(); }, 2000));
    EXPECT_EQ(got, (QList<std::optional<int>>{std::nullopt}));
}

#include "tst_registry.moc"
