#pragma once

#include <stdint.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include <vendor/nuvora/hardware/nms/1.0/INmsCallbacks.h>

namespace nmsctl {

// The client callback of nmsctl: keeps every buffer the service sends, in arrival order, for
// the main thread to take. The handler only queues, so the service's fan-out is never held up.
class NotificationQueue : public ::vendor::nuvora::hardware::nms::V1_0::INmsCallbacks {
  public:
    ::android::hardware::Return<void> onNpeParamUpdate(
            const ::android::hardware::hidl_vec<uint8_t>& buffer) override;

    // The oldest buffer not yet taken, waiting at most timeout for one; false when none came.
    bool next(std::chrono::milliseconds timeout, std::vector<uint8_t>* out);
    // Takes buffers until one equals expected; false when none did within timeout.
    bool waitFor(const std::vector<uint8_t>& expected, std::chrono::milliseconds timeout);
    // Drops every buffer received so far.
    void clear();

  private:
    std::mutex mMutex;
    std::condition_variable mArrived;
    // Guarded by mMutex.
    std::deque<std::vector<uint8_t>> mBuffers;
};

}  // namespace nmsctl
