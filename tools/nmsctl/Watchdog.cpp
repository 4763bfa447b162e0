/*
 * Runs one thread that sleeps on a condition variable and ends the process when an armed deadline
 * passes. arm(), disarm() and the destructor change the shared state under mMutex and then notify,
 * so that the thread looks at it again.
 */
#include "tools/nmsctl/Watchdog.h"

#include <unistd.h>

#include "tools/nmsctl/Messages.h"

namespace nmsctl {

// mThread is declared last, so the mutex and the flags exist before run() uses them.
Watchdog::Watchdog() : mThread([this] { run(); }) {}

Watchdog::~Watchdog() {
    {
        std::lock_guard<std::mutex> guard(mMutex);
        mQuit = true;
    }
    mChanged.notify_all();
    mThread.join();
}

void Watchdog::arm(std::chrono::milliseconds limit, const std::string& message) {
    {
        std::lock_guard<std::mutex> guard(mMutex);
        mArmed = true;
        mDeadline = std::chrono::steady_clock::now() + limit;
        mMessage = message;
    }
    mChanged.notify_all();
}

void Watchdog::disarm() {
    {
        std::lock_guard<std::mutex> guard(mMutex);
        mArmed = false;
    }
    mChanged.notify_all();
}

void Watchdog::run() {
    std::unique_lock<std::mutex> guard(mMutex);
    while (!mQuit) {
        if (!mArmed) {
            mChanged.wait(guard);
            continue;
        }
        // An early wake-up, a disarm() or a deadline moved by another arm() fails these checks,
        // and the loop waits again.
        if (mChanged.wait_until(guard, mDeadline) == std::cv_status::timeout && mArmed &&
            std::chrono::steady_clock::now() >= mDeadline) {
            printError(2, mMessage);
            // The main thread is stuck in a call: leave without running any destructor.
            _exit(2);
        }
    }
}

}  // namespace nmsctl
