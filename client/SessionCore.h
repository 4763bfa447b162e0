#pragma once

#include <stddef.h>
#include <stdint.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <utils/StrongPointer.h>
#include <vendor/nuvora/hardware/nms/1.0/INms.h>

#include "client/Registration.h"
#include "client/SnapshotPublisher.h"
#include "nms/client/CallStatus.h"
#include "nms/client/SessionOptions.h"
#include "nms/client/SessionStatus.h"

namespace nms {
namespace client {

// What a Session is: the session's thread, its connection and registration, and the snapshots
// it publishes. The thread connects (finding the service with a bounded backoff, registering,
// fetching everything), then fetches after notifications, one fetch at a time, and connects
// again when the service dies.
class SessionCore {
  public:
    explicit SessionCore(SessionOptions options);
    ~SessionCore();
    SessionCore(const SessionCore&) = delete;
    SessionCore& operator=(const SessionCore&) = delete;

    CallStatus start();
    void stop();
    SessionStatus status() const;
    const std::string& socketPath() const { return mSocketPath; }
    SnapshotPublisher& publisher() { return mPublisher; }

    // The service while the session is connected to it, else null.
    ::android::sp<::vendor::nuvora::hardware::nms::V1_0::INms> service() const;

    // From the registration, on a thread of the RPC pool: a buffer the service sent.
    void onBuffer(const uint8_t* data, size_t size);
    // From the death recipient, on a thread of the RPC pool.
    void onServiceDied(const ::android::hardware::IBase* who);

  private:
    class DeathRecipient;

    void run();
    CallStatus connect();
    // Drops the connection after the service died or failed.
    void disconnect();
    // One getStoredParams and, when it copied, one published snapshot. everything: after a
    // (re)connection, whatever version the new service is at.
    CallStatus fetch(const ::android::sp<::vendor::nuvora::hardware::nms::V1_0::INms>& service,
                     bool everything);
    // Hands the buffers that arrived to onNotification; true when there were any.
    bool deliverNotifications();
    void setState(SessionStatus::State state, const std::string& error);
    void finishStart(const CallStatus& result);
    // Sleeps until the deadline or a stop; false on a stop.
    bool sleepUntil(std::chrono::steady_clock::time_point deadline);
    bool wanted(uint32_t device) const;

    const SessionOptions mOptions;
    const std::string mSocketDir;
    const std::string mSocketPath;
    SnapshotPublisher mPublisher;
    const ::android::sp<DeathRecipient> mRecipient;

    // The session's thread only, between start() and the thread's end.
    ::android::sp<Registration> mRegistration;
    int32_t mVersion = 0;
    uint32_t mGeneration = 0;
    std::vector<std::vector<uint8_t>> mUnreported;

    std::thread mThread;

    mutable std::mutex mLock;
    std::condition_variable mWake;
    // Guarded by mLock.
    bool mRunning = false;
    bool mStopping = false;
    bool mStartDone = false;
    CallStatus mStartResult;
    bool mPending = false;
    bool mDied = false;
    std::deque<std::vector<uint8_t>> mBuffers;
    uint64_t mDropped = 0;
    ::android::sp<::vendor::nuvora::hardware::nms::V1_0::INms> mService;
    // The proxy whose death the session waits for (the one it is connecting or connected to).
    const ::android::hardware::IBase* mWatched = nullptr;
    SessionStatus mStatus;
};

}  // namespace client
}  // namespace nms
