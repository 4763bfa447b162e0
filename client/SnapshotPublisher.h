#pragma once

#include <stddef.h>

#include <memory>
#include <mutex>
#include <vector>

#include "nms/client/Snapshot.h"
#include "nms/client/detail/SnapshotCell.h"

namespace nms {
namespace client {

// Publishes a session's snapshots to lock-free readers and reclaims the ones no reader holds.
// One writer (the session's thread) publishes and reclaims; readers only load the current
// pointer and store it in their own slot (SnapshotReader). A replaced snapshot is retired and
// deleted once no slot holds it: since a reader stores the snapshot in its slot before it checks
// that the snapshot is still current, and the writer makes every thread pass a memory barrier
// between replacing a snapshot and looking at the slots, a reader either shows the writer its
// slot or sees the newer snapshot and moves to it. Each reader pins at most one snapshot.
class SnapshotPublisher {
  public:
    // Publishes the empty snapshot of a session that has fetched nothing yet.
    SnapshotPublisher();
    ~SnapshotPublisher();
    SnapshotPublisher(const SnapshotPublisher&) = delete;
    SnapshotPublisher& operator=(const SnapshotPublisher&) = delete;

    detail::SnapshotCell& cell() { return mCell; }

    // The writer's side.
    const Snapshot& current() const { return *mCurrent; }
    void publish(std::unique_ptr<const Snapshot> next);
    // Deletes every retired snapshot that no reader holds.
    void reclaim();
    // Retired snapshots still held by readers.
    size_t retained() const { return mRetired.size(); }

    // Any thread, never the audio thread: a slot for a new reader, and its return.
    detail::ReaderSlot* addReader();
    void removeReader(detail::ReaderSlot* slot);

  private:
    detail::SnapshotCell mCell;
    // Only the writer touches these two.
    std::unique_ptr<const Snapshot> mCurrent;
    std::vector<std::unique_ptr<const Snapshot>> mRetired;

    // Guards the list of slots, not the slots' contents (readers write those lock-free).
    std::mutex mReadersLock;
    std::vector<std::unique_ptr<detail::ReaderSlot>> mReaders;
};

}  // namespace client
}  // namespace nms
