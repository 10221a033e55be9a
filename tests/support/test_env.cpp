/*
 * Gives each test its own temporary data directory. Construction first clears anything an earlier
 * test left behind: controllers, pending deletions, the open store, source state and toast
 * history. It then points the paths and the store at the new directory and registers record types
 * and player settings. Restart and destruction run the same teardown.
 */
#include "support/test_env.h"

#include "app/records/record_types.h"

#include "core/runtime/app_paths.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/toast.h"
#include "core/store/f_strorage.h"
#include "features/home/home_controller.h"
#include "features/setting/setting_controller.h"

#include <openssl/crypto.h>

#include <QDeadlineTimer>
#include <QThread>
#include <QThreadPool>

static void closeRun() {
    ControllerRegistry::instance().removeAll();
    // Runs the deletions queued with deleteLater, including any that the removal above scheduled,
    // before the store is closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FDatabase::instance().close();
    SourceState::instance()->reset();
    Toast::instance()->clearHistory();
}

TestEnv::TestEnv() {
    closeRun();
    AppPaths::initialise(m_dir.path());
    FDatabase::instance().setDefaultDirectory(m_dir.path());
    registerRecordTypes();
    SettingController::installPlayerSettings();
}

TestEnv::~TestEnv() { closeRun(); }

void TestEnv::restart() {
    closeRun();
    // Unlike construction, only the store's directory is set again here.
    FDatabase::instance().setDefaultDirectory(m_dir.path());
}

bool waitUntil(const std::function<bool()> &done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents leaves deferred deletions pending, so they are flushed here on each pass.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

void releaseThreadsBeforeExit() {
    QThreadPool::globalInstance()->waitForDone();
    OPENSSL_thread_stop();
}
