/*
 * Keeps the queued notifications in a deque indexed by sequence number, each with a count of
 * receivers still waiting. Entries leave from the front, so one still awaited also holds back the
 * finished ones behind it.
 */
#include "core/manager/NotificationLog.h"

#include <string.h>

namespace android {

uint64_t NotificationLog::append(const void* data, uint32_t size, uint32_t receivers) {
    auto bytes = std::make_shared<std::vector<uint8_t>>(size);
    if (size != 0) {
        memcpy(bytes->data(), data, size);
    }
    mEntries.push_back(Entry{std::move(bytes), receivers, mBytesAppended});
    mBytesAppended += size + kEntryOverhead;
    const uint64_t seq = head() - 1;
    dropReceived();
    return seq;
}

uint64_t NotificationLog::bytesBehind(uint64_t seq) const {
    if (seq >= head()) {
        return 0;
    }
    // Entries of 8 and 100 bytes have bytesBefore 0 and 136 and bring the total to 364, so
    // bytesBehind(1) is 364 - 136 = 228. A seq below mFirst is not allowed.
    return mBytesAppended - mEntries[seq - mFirst].bytesBefore;
}

void NotificationLog::release(uint64_t seq) {
    if (seq < mFirst || seq >= head()) {
        return;
    }
    Entry& entry = mEntries[seq - mFirst];
    if (entry.pending > 0) {
        --entry.pending;
    }
    dropReceived();
}

void NotificationLog::releaseFrom(uint64_t from) {
    for (uint64_t seq = from < mFirst ? mFirst : from; seq < head(); ++seq) {
        Entry& entry = mEntries[seq - mFirst];
        if (entry.pending > 0) {
            --entry.pending;
        }
    }
    dropReceived();
}

void NotificationLog::dropReceived() {
    while (!mEntries.empty() && mEntries.front().pending == 0) {
        mEntries.pop_front();
        ++mFirst;
    }
}

}  // namespace android
