#pragma once

#include <atomic>

namespace nms {
namespace client {

class Snapshot;

namespace detail {

// Where a session publishes its current snapshot for lock-free readers; see SnapshotReader.
struct SnapshotCell {
    std::atomic<const Snapshot*> current{nullptr};
    // True when the publisher makes every thread of the process pass a memory barrier before it
    // reclaims a snapshot; readers then only keep the compiler from reordering their slot store
    // and their second load. Otherwise readers fence themselves. Fixed before any reader exists.
    bool publisherFences = false;
};

// A reader's hazard slot: the snapshot it holds (which the publisher does not reclaim), or null.
// One cache line each, so that readers on different CPUs write lines of their own.
struct alignas(64) ReaderSlot {
    std::atomic<const Snapshot*> held{nullptr};
};

static_assert(std::atomic<const Snapshot*>::is_always_lock_free,
              "snapshot reads must not take a lock");

}  // namespace detail
}  // namespace client
}  // namespace nms
