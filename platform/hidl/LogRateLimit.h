#pragma once

#include <stdint.h>

#include <atomic>

#include <log/log.h>
#include <utils/Timers.h>

namespace android {

// Lets a repeated log line through at most once per interval and counts the occurrences in
// between, so that a peer repeating a refused or malformed call cannot flood the log.
// Thread-safe.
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

// Logs at most once a second from this call site; a line let through after others were held
// back is followed by one that counts them. For lines a peer can cause with every call.
#define NMS_LOG_LIMITED(priority, ...)                                                        \
    do {                                                                                       \
        static ::android::LogRateLimit nmsLogLimit_(1000000000);                               \
        uint32_t nmsLogCount_ = 0;                                                             \
        if (nmsLogLimit_.allow(&nmsLogCount_)) {                                               \
            LOG_PRI(priority, LOG_TAG, __VA_ARGS__);                                           \
            if (nmsLogCount_ > 1) {                                                            \
                LOG_PRI(priority, LOG_TAG, "(%u more like the line above left out since it "   \
                        "was last logged)", nmsLogCount_ - 1);                                 \
            }                                                                                  \
        }                                                                                      \
    } while (0)
#define ALOGE_LIMITED(...) NMS_LOG_LIMITED(ANDROID_LOG_ERROR, __VA_ARGS__)
#define ALOGW_LIMITED(...) NMS_LOG_LIMITED(ANDROID_LOG_WARN, __VA_ARGS__)
#define ALOGI_LIMITED(...) NMS_LOG_LIMITED(ANDROID_LOG_INFO, __VA_ARGS__)
#define ALOGD_LIMITED(...) NMS_LOG_LIMITED(ANDROID_LOG_DEBUG, __VA_ARGS__)
