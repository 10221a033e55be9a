#pragma once
// The client's start-up sequence: each step in its fixed order, each finished before the next. A
// failing step ends start-up (the error is printed) and no window is shown.

#include <QCoro/QCoroTask>
#include <QString>

class QQmlApplicationEngine;

struct StartupOptions {
    QString dataDir;
    QString deploymentFile;
    QString playUrl;
    QString playTitle;
};

class Startup {
public:
    explicit Startup(StartupOptions options) : m_options(std::move(options)) {}
    QCoro::Task<void> run();
    QQmlApplicationEngine *engine() const { return m_engine; }

private:
    void initialiseStore();
    void runRoot();
    void reportFirstFrame();

    StartupOptions m_options;
    QQmlApplicationEngine *m_engine = nullptr;
};
