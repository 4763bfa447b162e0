#pragma once

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <memory>
#include <vector>

namespace android {

// The notifications that are on their way to the clients: one copy of each buffer, shared by
// every client's delivery, kept until each client it was meant for has received it or left.
// Each client keeps its place as a sequence number; the log tells how far behind a place is,
// in notifications and in bytes, so that a client that falls too far behind can be cut off
// while the log's memory stays bounded whatever the number of clients. Not thread-safe; the
// manager service's registry lock guards it.
class NotificationLog {
  public:
    using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

    // What an entry costs beyond its bytes (its place in the log, the shared block and the
    // allocator's share), counted into the bytes a client is behind.
    static constexpr size_t kEntryOverhead = 128;

    // Adds a notification meant for receivers clients; returns its sequence number. The first
    // notification gets 0.
    uint64_t append(const void* data, uint32_t size, uint32_t receivers);
    // The sequence number the next notification gets.
    uint64_t head() const { return mFirst + mEntries.size(); }
    // The notification seq; seq must be in [head() - size(), head()).
    const Bytes& at(uint64_t seq) const { return mEntries[seq - mFirst].bytes; }
    // The notifications and their bytes (with the overhead) from seq up to the head.
    uint64_t behind(uint64_t seq) const { return head() - seq; }
    uint64_t bytesBehind(uint64_t seq) const;
    // One receiver of seq received it or no longer waits for it.
    void release(uint64_t seq);
    // One receiver no longer waits for any of [from, head()).
    void releaseFrom(uint64_t from);

    size_t size() const { return mEntries.size(); }

  private:
    struct Entry {
        Bytes bytes;
        // Receivers that have not received it yet.
        uint32_t pending;
        // The bytes with overhead of all entries appended before this one, since the start.
        uint64_t bytesBefore;
    };

    void dropReceived();

    std::deque<Entry> mEntries;
    // The sequence number of mEntries.front().
    uint64_t mFirst = 0;
    // The bytes with overhead appended since the start.
    uint64_t mBytesAppended = 0;
};

}  // namespace android
