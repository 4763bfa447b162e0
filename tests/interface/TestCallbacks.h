#pragma once

#include <pthread.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include <vendor/nuvora/hardware/nms/1.0/INmsCallbacks.h>

namespace nms_test {

// Records the buffers it receives and the threads they arrive on.
class TestCallbacks : public ::vendor::nuvora::hardware::nms::V1_0::INmsCallbacks {
  public:
    // Runs first in every update, when set before the callbacks are registered or while no
    // update can arrive.
    std::function<void(const ::android::hardware::hidl_vec<uint8_t>&)> onUpdate;

    ::android::hardware::Return<void> onNpeParamUpdate(
            const ::android::hardware::hidl_vec<uint8_t>& buffer) override {
        if (onUpdate) {
            onUpdate(buffer);
        }
        std::lock_guard<std::mutex> lock(mLock);
        mBuffers.push_back(buffer);
        mThreads.push_back(pthread_self());
        mChanged.notify_all();
        return ::android::hardware::Void();
    }

    std::vector<std::vector<uint8_t>> buffers() {
        std::lock_guard<std::mutex> lock(mLock);
        return mBuffers;
    }

    std::vector<pthread_t> threads() {
        std::lock_guard<std::mutex> lock(mLock);
        return mThreads;
    }

  private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<std::vector<uint8_t>> mBuffers;
    std::vector<pthread_t> mThreads;
};

}  // namespace nms_test
