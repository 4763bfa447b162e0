#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace nmsctl {

// Bounds the waits of a client that must never hang: while armed, the process ends with exit
// status 2 and the armed message (an error, as printError writes it) when the deadline passes.
class Watchdog {
  public:
    Watchdog();
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    void arm(std::chrono::milliseconds limit, const std::string& message);
    void disarm();

  private:
    void run();

    std::mutex mMutex;
    std::condition_variable mChanged;
    // Guarded by mMutex.
    bool mArmed = false;
    bool mQuit = false;
    std::chrono::steady_clock::time_point mDeadline;
    std::string mMessage;
    std::thread mThread;
};

}  // namespace nmsctl
