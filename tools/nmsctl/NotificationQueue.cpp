#include "tools/nmsctl/NotificationQueue.h"

namespace nmsctl {

::android::hardware::Return<void> NotificationQueue::onNpeParamUpdate(
        const ::android::hardware::hidl_vec<uint8_t>& buffer) {
    {
        std::lock_guard<std::mutex> guard(mMutex);
        mBuffers.emplace_back(buffer.begin(), buffer.end());
    }
    mArrived.notify_all();
    return ::android::hardware::Void();
}

bool NotificationQueue::next(std::chrono::milliseconds timeout, std::vector<uint8_t>* out) {
    std::unique_lock<std::mutex> guard(mMutex);
    if (!mArrived.wait_for(guard, timeout, [this] { return !mBuffers.empty(); })) {
        return false;
    }
    *out = std::move(mBuffers.front());
    mBuffers.pop_front();
    return true;
}

bool NotificationQueue::waitFor(const std::vector<uint8_t>& expected,
                                std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::vector<uint8_t> buffer;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !next(left, &buffer)) {
            return false;
        }
        if (buffer == expected) {
            return true;
        }
    }
}

void NotificationQueue::clear() {
    std::lock_guard<std::mutex> guard(mMutex);
    mBuffers.clear();
}

}  // namespace nmsctl
