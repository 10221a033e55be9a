// The controller registry: create runs once, tags, hook order, screen binding; the event bus and
// the delayed action.

#include "support/test_env.h"

#include "base/after_run.h"
#include "base/controller_registry.h"
#include "base/event_bus.h"

#include <QElapsedTimer>

namespace {
// A shared log that every Probe hook appends to; tests that read it clear it first.
QStringList g_log;

class Probe : public FController {
    Q_OBJECT
public:
    explicit Probe(QString name = "p") : name(std::move(name)) {}
    // Each entry joins the instance name and the hook, so tests check both the hook order and
    // which instance ran it.
    void onInit() override { g_log << name + ":init"; }
    void onReady() override { g_log << name + ":ready"; }
    void onClose() override { g_log << name + ":close"; }
    QString name;
};
// A separate type named "o" shows that registrations are keyed by type: a registered Probe does
// not make Other registered.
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
    // The second untagged call returns the first instance without calling make again.
    Probe *b = getOrPutController<Probe>(make);
    EXPECT_EQ(a, b);
    EXPECT_EQ(created, 1);
    // Each tag is its own slot, so the two new tags call make twice more, taking created from 1 to
    // 3.
    Probe *t1 = getOrPutController<Probe>(make, "instanceA");
    Probe *t2 = getOrPutController<Probe>(make, "instanceB");
    EXPECT_NE(t1, t2);
    EXPECT_NE(t1, a);
    EXPECT_EQ(created, 3);
    EXPECT_FALSE(ControllerRegistry::instance().isRegistered<Other>());
    // Looking up a type that was never registered throws MivoError rather than returning null.
    EXPECT_THROW(ControllerRegistry::instance().find<Other>(), MivoError);
}

TEST(Registry, HooksRunInOrder) {
    TestEnv env;
    g_log.clear();
    getOrPutController<Probe>();
    // onInit runs during the put and onReady only later, so right after the call the log holds
    // just init.
    EXPECT_EQ(g_log, QStringList{"p:init"}) << "ready waits for the next frame";
    ASSERT_TRUE(waitUntil([] { return g_log.size() == 2; }));
    // Removal runs onClose at once, as the log checked on the next line shows.
    ControllerRegistry::instance().remove<Probe>();
    EXPECT_EQ(g_log, (QStringList{"p:init", "p:ready", "p:close"}));
}

TEST(Registry, ControllersLeaveWithTheirScreen) {
    TestEnv env;
    auto &r = ControllerRegistry::instance();
    r.setScreenBinding(true);
    // Registered before any route is pushed, so it is bound to no screen and outlives
    // routeRemoved.
    getOrPutController<Probe>([] { return new Probe("runtime"); }); // before any screen: lives for the run
    r.routePushed("/home#1");
    getOrPutController<Probe>([] { return new Probe("home"); }, "home");
    r.routePushed("/detail#2");
    getOrPutController<Other>();
    getOrPutController<Probe>([] { return new Probe("detail"); }, "detail");
    g_log.clear();
    // Removing the detail route closes only the controllers registered while it was the newest
    // route, newest first. The home-tagged Probe and the untagged runtime Probe stay registered.
    r.routeRemoved("/detail#2");
    EXPECT_EQ(g_log, (QStringList{"detail:close", "o:close"})) << "newest first";
    EXPECT_FALSE(r.isRegistered<Other>());
    EXPECT_TRUE(r.isRegistered<Probe>("home"));
    EXPECT_TRUE(r.isRegistered<Probe>());
    r.setScreenBinding(false);
}

TEST(EventBusAndAfterRun, OffClearsOnlyTheSourceEvent) {
    auto &bus = EventBus::instance();
    bus.off(); // never held the event: nothing happens
    EXPECT_FALSE(bus.hasEvent("addOneVideoSourceEvent"));
    int hits = 0;
    bus.on("addOneVideoSourceEvent", [&](const QVariant &) { ++hits; });
    bus.on("other", [&](const QVariant &) { ++hits; });
    // off with no argument removes only the listeners of addOneVideoSourceEvent. Firing both
    // events afterwards reaches just the "other" listener, so hits is 1, and the event stays known
    // with no listeners.
    bus.off();
    bus.fire("addOneVideoSourceEvent");
    bus.fire("other");
    EXPECT_EQ(hits, 1);
    EXPECT_TRUE(bus.hasEvent("addOneVideoSourceEvent"));
    EXPECT_EQ(bus.listenerCount("addOneVideoSourceEvent"), 0);

    QElapsedTimer t;
    t.start();
    qint64 ranAt = -1;
    afterRun([&] { ranAt = t.elapsed(); });
    // One pass of the event loop does not run the action. It comes about a second later, checked
    // with a 990 ms lower bound.
    QCoreApplication::processEvents();
    EXPECT_EQ(ranAt, -1);
    ASSERT_TRUE(waitUntil([&] { return ranAt >= 0; }, 3000));
    EXPECT_GE(ranAt, 990);
}

#include "tst_registry.moc"
