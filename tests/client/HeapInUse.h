#pragma once

#include <malloc.h>
#include <stddef.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#include <sanitizer/allocator_interface.h>
#define NMS_TEST_HEAP_FROM_SANITIZER 1
#endif
#endif

namespace nms_client_test {

// The bytes of heap this process has allocated and not freed: the allocator's own figure, which
// unlike the resident size does not move with the allocator's caches and free lists.
inline size_t heapInUse() {
#if defined(NMS_TEST_HEAP_FROM_SANITIZER)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

}  // namespace nms_client_test
