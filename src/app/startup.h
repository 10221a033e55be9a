#pragma once
// The client's start-up sequence: each step in its fixed order, each finished before the next. A
// failing step ends start-up (the error is printed) and no window is shown.

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

class QQmlApplicationEngine;

struct StartupOptions {
    QString dataDir;
    QString deploymentFile;
    QString playUrl;
    QString playTitle;
};

class Startup {
public:
    explicit Startup(StartupOptions options);
    QCoro::Task<void> run();
    QQmlApplicationEngine *engine() const { return m_engine.get(); }
    ~Startup();

private:
    void initialiseStore();
    void runRoot();
    void reportFirstFrame();
    // Shows the notice of a damaged store file as soon as the interface can.
    void showDamageNotice();

    // Seconds the notice of a damaged store file stays up.
    static constexpr double kDamageNoticeSeconds = 6.0;

    StartupOptions m_options;
    // The notice of a damaged store file replaced before the interface was up.
    QString m_damageNotice;
    // Destroyed with the start-up object, before the application object (the window's render
    // thread must stop while the application still exists).
    std::unique_ptr<QQmlApplicationEngine> m_engine;
};
