/*
 * Passes items from the pushing thread to the reading one through a deque under one mutex, with
 * waitFor() built on next(), so that both remove what they read.
 */
#include "tools/nmsctl/NotificationQueue.h"

#include <utility>

namespace nmsctl {

void NotificationQueue::push(Kind kind, std::vector<uint8_t> bytes) {
    {
        std::lock_guard<std::mutex> guard(mMutex);
        mItems.push_back({kind, std::move(bytes)});
    }
    // Notified after the lock is released, so a woken reader need not wait for it.
    mArrived.notify_all();
}

bool NotificationQueue::next(std::chrono::milliseconds timeout, Kind* kind,
                             std::vector<uint8_t>* bytes) {
    std::unique_lock<std::mutex> guard(mMutex);
    if (!mArrived.wait_for(guard, timeout, [this] { return !mItems.empty(); })) {
        return false;
    }
    *kind = mItems.front().kind;
    *bytes = std::move(mItems.front().bytes);
    mItems.pop_front();
    return true;
}

bool NotificationQueue::waitFor(const std::vector<uint8_t>& expected,
                                std::chrono::milliseconds timeout,
                                std::vector<std::vector<uint8_t>>* passed) {
    // The deadline is fixed once; other items arriving do not prolong the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Kind kind;
    std::vector<uint8_t> bytes;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
        // GONE is used up here, so a later next() does not see it again.
        if (left.count() <= 0 || !next(left, &kind, &bytes) || kind == GONE) {
            return false;
        }
        if (kind == BUFFER && bytes == expected) {
            return true;
        }
        // BACK items are dropped, even when passed is given.
        if (kind == BUFFER && passed != nullptr) {
            passed->push_back(std::move(bytes));
        }
    }
}

}  // namespace nmsctl
