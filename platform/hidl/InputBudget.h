#pragma once

#include <stddef.h>

#include <functional>
#include <vector>

#include <utils/Mutex.h>

namespace android {
namespace hardware {

// The bytes the transport holds for frames that arrived in part or wait to be served, for the
// whole process. Readers take from it before they read; a connection that finds it exhausted
// stops reading until frames are served and the bytes come back, so a process's input memory
// stays bounded whatever its peers send.
class InputBudget {
  public:
    // Room for two frames of the largest size, so one can always pass.
    static constexpr size_t kProcessLimit = 2 * 1024 * 1024 + 64 * 1024;
    // Added to every held frame for its bookkeeping beyond its bytes.
    static constexpr size_t kFrameOverhead = 256;

    static InputBudget& process();

    explicit InputBudget(size_t limit) : mLimit(limit) {}

    // Frames up to this size count as small.
    static constexpr size_t kSmallFrame = 16 * 1024;

    // Takes bytes when they fit under the limit, or when nothing is held at all (so that a
    // frame larger than the free room still passes eventually), or always when forced. Large
    // frames leave an eighth of the limit to small ones: peers that start large frames and never
    // finish them cannot keep the small calls of other clients out.
    bool reserve(size_t bytes, bool forced);
    // Takes bytes that are held already, limit or not.
    void charge(size_t bytes);
    // Gives bytes back; wakes the connections that wait for room.
    void release(size_t bytes);
    // True when a reader that is not forced must not read.
    bool exhausted() const;
    // Calls wake once reserve(bytes) may succeed: at once when it may now, else after the next
    // release. wake runs on the thread pool, never inside this call's caller.
    void whenRoom(size_t bytes, std::function<void()> wake);
    size_t used() const;

  private:
    bool fitsLocked(size_t bytes) const REQUIRES(mLock);

    const size_t mLimit;
    mutable Mutex mLock;
    size_t mUsed GUARDED_BY(mLock) = 0;
    std::vector<std::function<void()>> mWaiting GUARDED_BY(mLock);
};

}  // namespace hardware
}  // namespace android
