#pragma once

#include <stddef.h>
#include <stdint.h>

#include <utils/RefBase.h>

namespace android {

// A byte buffer with a valid range [offset, offset + size) inside its capacity. It either owns
// its bytes or refers to a caller's bytes, which must then outlive it.
class ABuffer : public RefBase {
  public:
    explicit ABuffer(size_t capacity);
    ABuffer(void* data, size_t capacity);

    ABuffer(const ABuffer&) = delete;
    ABuffer& operator=(const ABuffer&) = delete;

    uint8_t* base() { return mData; }
    uint8_t* data() { return mData + mRangeOffset; }
    size_t capacity() const { return mCapacity; }
    size_t size() const { return mRangeLength; }
    size_t offset() const { return mRangeOffset; }

    // Ignores (with a log line) a range that does not fit the capacity.
    void setRange(size_t offset, size_t size);

  protected:
    ~ABuffer() override;

  private:
    uint8_t* mData;
    size_t mCapacity;
    size_t mRangeOffset;
    size_t mRangeLength;
    bool mOwnsData;
};

}  // namespace android
