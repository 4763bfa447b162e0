#include "platform/hidl/BufferCache.h"

#include <stdlib.h>
#include <string.h>

#include "platform/hidl/FrameHeader.h"

namespace android {
namespace hardware {

namespace {

// A call in progress holds two large buffers per thread at most: its payload and its reply.
constexpr int kSlots = 2;
// Never keep more than a frame can need.
constexpr size_t kMaxKept = FrameHeader::kMaxPayload + FrameHeader::kMaxPayload / 2;

struct Slots {
    uint8_t* data[kSlots] = {};
    size_t capacity[kSlots] = {};

    ~Slots() {
        for (int i = 0; i < kSlots; ++i) {
            free(data[i]);
        }
    }
};

thread_local Slots tSlots;

}  // namespace

uint8_t* BufferCache::take(size_t size, size_t* capacity) {
    if (size >= kMinSize) {
        for (int i = 0; i < kSlots; ++i) {
            if (tSlots.data[i] != nullptr && tSlots.capacity[i] >= size) {
                uint8_t* data = tSlots.data[i];
                *capacity = tSlots.capacity[i];
                tSlots.data[i] = nullptr;
                tSlots.capacity[i] = 0;
                return data;
            }
        }
    }
    *capacity = size;
    return static_cast<uint8_t*>(malloc(size > 0 ? size : 1));
}

bool BufferCache::grow(uint8_t** data, size_t* capacity, size_t used, size_t size) {
    size_t newCapacity;
    uint8_t* newData = take(size, &newCapacity);
    if (newData == nullptr) {
        return false;
    }
    if (used > 0) {
        memcpy(newData, *data, used);
    }
    give(*data, *capacity);
    *data = newData;
    *capacity = newCapacity;
    return true;
}

void BufferCache::give(uint8_t* data, size_t capacity) {
    if (data == nullptr) {
        return;
    }
    if (capacity >= kMinSize && capacity <= kMaxKept) {
        // An empty slot, else the smallest one if this buffer is larger.
        int chosen = 0;
        for (int i = 0; i < kSlots; ++i) {
            if (tSlots.data[i] == nullptr) {
                chosen = i;
                break;
            }
            if (tSlots.capacity[i] < tSlots.capacity[chosen]) {
                chosen = i;
            }
        }
        if (tSlots.data[chosen] == nullptr || tSlots.capacity[chosen] < capacity) {
            free(tSlots.data[chosen]);
            tSlots.data[chosen] = data;
            tSlots.capacity[chosen] = capacity;
            return;
        }
    }
    free(data);
}

}  // namespace hardware
}  // namespace android
