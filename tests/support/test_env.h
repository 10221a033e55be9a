#pragma once
// Shared test setup: a fresh data directory with the store opened in it, and a way to simulate a
// restart of the client (close everything, open again from the same files).

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <functional>

class TestEnv {
public:
    TestEnv();
    ~TestEnv();
    QString dir() const { return m_dir.path(); }
    // Closes every controller and the store and clears process-wide state, as at process end;
    // the next access opens the same files again, as a new run would.
    void restart();

private:
    QTemporaryDir m_dir;
};

// A test fixture owning a fresh TestEnv.
class StoreTest : public ::testing::Test {
protected:
    TestEnv env;
};

// Runs the event loop until `done` is true or `ms` pass; returns `done()`.
bool waitUntil(const std::function<bool()> &done, int ms = 5000);

// At the end of a test program, before the leak check at exit: the worker threads end, and this
// thread's OpenSSL state (the decryption tests' error queue) is let go. A thread still alive at
// exit keeps its per-thread library state where the leak check cannot see it.
void releaseThreadsBeforeExit();
