#pragma once

#include <atomic>

#include "nms/client/Snapshot.h"
#include "nms/client/detail/SnapshotCell.h"

namespace nms {
namespace client {

class Session;

// The audio thread's access to a session's snapshots. Make one per reading thread off the audio
// path (it registers a slot with the session, which allocates); then acquire() takes no lock,
// allocates nothing and makes no system call. The snapshot it returns stays valid until the
// next acquire() on this reader or the reader's destruction, whatever the session publishes
// meanwhile. A reader belongs to one thread at a time and must go before its session.
class SnapshotReader {
  public:
    explicit SnapshotReader(Session& session);
    ~SnapshotReader();
    SnapshotReader(const SnapshotReader&) = delete;
    SnapshotReader& operator=(const SnapshotReader&) = delete;

    const Snapshot& acquire() noexcept {
        const Snapshot* current = mCell->current.load(std::memory_order_acquire);
        // The slot has held it since an earlier acquire() that checked it: still protected.
        if (__builtin_expect(current == mHeld, 1)) {
            return *current;
        }
        return hold(current);
    }

  private:
    // Publishes the candidate in the slot, then checks that it is still current: a snapshot
    // replaced in between may already have been found unheld and reclaimed, so the reader
    // moves on to the newer one.
    const Snapshot& hold(const Snapshot* candidate) noexcept {
        for (;;) {
            mSlot->held.store(candidate, std::memory_order_release);
            if (mCell->publisherFences) {
                std::atomic_signal_fence(std::memory_order_seq_cst);
            } else {
                std::atomic_thread_fence(std::memory_order_seq_cst);
            }
            const Snapshot* again = mCell->current.load(std::memory_order_acquire);
            if (again == candidate) {
                mHeld = candidate;
                return *candidate;
            }
            candidate = again;
        }
    }

    Session& mSession;
    detail::SnapshotCell* mCell;
    detail::ReaderSlot* mSlot;
    const Snapshot* mHeld = nullptr;
};

}  // namespace client
}  // namespace nms
