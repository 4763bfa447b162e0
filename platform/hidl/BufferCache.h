#pragma once

#include <stddef.h>
#include <stdint.h>

namespace android {
namespace hardware {

// Keeps a thread's last few large buffers for its next frames. Without it every large call
// would allocate fresh heap memory, which the allocator hands back to the system right after
// the call and must fault in again for the next one.
class BufferCache {
  public:
    // Buffers below this size come from malloc() directly.
    static constexpr size_t kMinSize = 16 * 1024;

    // A buffer of at least size bytes, allocated with malloc(); *capacity tells its real size.
    // Null when memory is exhausted.
    static uint8_t* take(size_t size, size_t* capacity);
    // Hands back a buffer from take() or malloc() of capacity bytes; frees what is not kept.
    static void give(uint8_t* data, size_t capacity);
    // Moves the first used bytes of *data (capacity *capacity) into a buffer of at least size
    // bytes and gives the old one back; false, with *data unchanged, when memory is exhausted.
    static bool grow(uint8_t** data, size_t* capacity, size_t used, size_t size);
};

}  // namespace hardware
}  // namespace android
