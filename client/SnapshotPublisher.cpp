// Swaps in new snapshots through one atomic pointer and deletes replaced ones when no reader slot
// holds them. publish() stores the pointer, retires the old snapshot and calls reclaim(), which
// passes the barriers and then scans the slots under mReadersLock. A snapshot that is still held
// waits in mRetired for a later reclaim().
#define LOG_TAG "NmsClient"

#include "client/SnapshotPublisher.h"

#include <algorithm>
#include <atomic>

#include <log/log.h>

#include "client/ProcessBarrier.h"

namespace nms {
namespace client {

SnapshotPublisher::SnapshotPublisher() : mCurrent(new Snapshot()) {
    mCell.publisherFences = ProcessBarrier::available();
    mCell.current.store(mCurrent.get(), std::memory_order_release);
}

SnapshotPublisher::~SnapshotPublisher() {
    std::lock_guard<std::mutex> guard(mReadersLock);
    if (!mReaders.empty()) {
        ALOGE("%zu snapshot reader(s) outlive their session; their snapshots are deleted",
              mReaders.size());
    }
}

void SnapshotPublisher::publish(std::unique_ptr<const Snapshot> next) {
    // The new pointer goes out before the old snapshot joins mRetired, because reclaim() may
    // delete whatever is on that list.
    mCell.current.store(next.get(), std::memory_order_release);
    mRetired.push_back(std::move(mCurrent));
    mCurrent = std::move(next);
    reclaim();
}

void SnapshotPublisher::reclaim() {
    if (mRetired.empty()) {
        return;
    }
    // Orders the store of the current pointer before the loads of the slots, here and, with the
    // process barrier, on every reader.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (mCell.publisherFences) {
        ProcessBarrier::run();
    }
    std::lock_guard<std::mutex> guard(mReadersLock);
    // Compares addresses only; the snapshot in a slot is not dereferenced.
    auto held = [&](const Snapshot* snapshot) {
        return std::any_of(mReaders.begin(), mReaders.end(), [&](const auto& slot) {
            return slot->held.load(std::memory_order_acquire) == snapshot;
        });
    };
    mRetired.erase(std::remove_if(mRetired.begin(), mRetired.end(),
                                  [&](const auto& snapshot) { return !held(snapshot.get()); }),
                   mRetired.end());
}

detail::ReaderSlot* SnapshotPublisher::addReader() {
    std::lock_guard<std::mutex> guard(mReadersLock);
    // Slots are allocated one by one, so the pointer handed out stays valid when the vector grows
    // or other slots are erased.
    mReaders.push_back(std::make_unique<detail::ReaderSlot>());
    return mReaders.back().get();
}

void SnapshotPublisher::removeReader(detail::ReaderSlot* slot) {
    std::lock_guard<std::mutex> guard(mReadersLock);
    mReaders.erase(std::remove_if(mReaders.begin(), mReaders.end(),
                                  [&](const auto& s) { return s.get() == slot; }),
                   mReaders.end());
}

}  // namespace client
}  // namespace nms
