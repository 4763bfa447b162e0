#pragma once

#include <stdint.h>

#include <atomic>

#include <utils/Timers.h>

namespace android {

// Lets a repeated log line through at most once per interval and counts the occurrences in
// between, so that a client repeating a refused call cannot flood the log. Thread-safe.
class LogRateLimit {
  public:
    explicit LogRateLimit(int64_t intervalNs) : mIntervalNs(intervalNs) {}

    // Counts one occurrence; true when it is to be logged, with *count the occurrences since the
    // last logged one (this one included).
    bool allow(uint32_t* count) {
        const int64_t now = systemTime(SYSTEM_TIME_MONOTONIC);
        const uint32_t seen = ++mPending;
        int64_t last = mLastNs.load();
        if (mLogged.load() && now - last < mIntervalNs) {
            return false;
        }
        if (!mLastNs.compare_exchange_strong(last, now)) {
            return false;
        }
        mLogged = true;
        mPending -= seen;
        *count = seen;
        return true;
    }

  private:
    const int64_t mIntervalNs;
    std::atomic<uint32_t> mPending{0};
    std::atomic<int64_t> mLastNs{0};
    std::atomic<bool> mLogged{false};
};

}  // namespace android
