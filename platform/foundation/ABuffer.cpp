// Holds a byte block, either allocated zeroed and owned or borrowed, and moves the valid range
// within it.
#define LOG_TAG "ABuffer"

#include "platform/foundation/ABuffer.h"

#include <log/log.h>

namespace android {

ABuffer::ABuffer(size_t capacity)
    : mData(new uint8_t[capacity]()),
      mCapacity(capacity),
      mRangeOffset(0),
      mRangeLength(capacity),
      mOwnsData(true) {}

ABuffer::ABuffer(void* data, size_t capacity)
    : mData(static_cast<uint8_t*>(data)),
      mCapacity(capacity),
      mRangeOffset(0),
      mRangeLength(capacity),
      mOwnsData(false) {}

ABuffer::~ABuffer() {
    if (mOwnsData) {
        delete[] mData;
    }
}

void ABuffer::setRange(size_t offset, size_t size) {
    // Written without offset + size, which could overflow: with capacity 10 and offset 4, at most
    // 6 fits. The first test keeps the subtraction from wrapping.
    if (offset > mCapacity || size > mCapacity - offset) {
        ALOGE("setRange(%zu, %zu) outside capacity %zu", offset, size, mCapacity);
        return;
    }
    mRangeOffset = offset;
    mRangeLength = size;
}

}  // namespace android
