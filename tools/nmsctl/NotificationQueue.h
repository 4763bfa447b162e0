#pragma once

#include <stdint.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace nmsctl {

// What the client session hands to nmsctl's main thread, in arrival order: every buffer the
// service sends, and the service going away and coming back. Filled on the session's thread,
// which only queues, so the session is never held up by the printing.
class NotificationQueue {
  public:
    enum Kind { BUFFER, GONE, BACK };

    void push(Kind kind, std::vector<uint8_t> bytes = {});

    // The oldest item not yet taken, waiting at most timeout for one; false when none came.
    bool next(std::chrono::milliseconds timeout, Kind* kind, std::vector<uint8_t>* bytes);
    // Takes items until a buffer equals expected; false when none did within timeout or the
    // service went away first. The buffers taken before it go to passed when given.
    bool waitFor(const std::vector<uint8_t>& expected, std::chrono::milliseconds timeout,
                 std::vector<std::vector<uint8_t>>* passed = nullptr);

  private:
    struct Item {
        Kind kind;
        std::vector<uint8_t> bytes;
    };

    std::mutex mMutex;
    std::condition_variable mArrived;
    // Guarded by mMutex.
    std::deque<Item> mItems;
};

}  // namespace nmsctl
