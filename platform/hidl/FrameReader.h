#pragma once

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <memory>
#include <vector>

#include <utils/Errors.h>

#include "platform/hidl/FrameHeader.h"
#include "platform/hidl/Parcel.h"

namespace android {
namespace hardware {

// Cuts the byte stream of a connection into frames. Small frames are gathered in a fixed buffer;
// the payload of a frame that has not fully arrived gets its own buffer, of exactly the size its
// header announces (never above the limit), which the socket then fills without a further copy.
class FrameReader {
  public:
    struct Frame {
        FrameHeader header;
        Parcel payload;
    };

    FrameReader();
    ~FrameReader();

    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    // Where the next bytes from the socket go, and how many fit there (at least one).
    uint8_t* space(size_t* size);
    // Takes the size bytes just written at space() and appends the frames they complete. Fails
    // with BAD_VALUE on a header that announces more than the limit or an unknown kind, and on
    // descriptors that do not match the counts the headers announce; the stream cannot be
    // resynchronised after that.
    status_t commit(size_t size, std::vector<std::unique_ptr<Frame>>* frames);
    // Descriptors received with the bytes about to be committed; the reader owns them. They
    // belong to the frames whose headers come next, in order.
    void addDescriptors(const int* fds, size_t count);
    // True while part of a frame has arrived and the rest has not.
    bool midFrame() const { return mPending != nullptr || mEnd > mStart; }

  private:
    static constexpr size_t kBufferSize = 16 * 1024;

    status_t checkDescriptors() const;

    std::unique_ptr<uint8_t[]> mBuffer;
    size_t mStart = 0;
    size_t mEnd = 0;
    std::unique_ptr<Frame> mPending;
    uint8_t* mPendingData = nullptr;
    size_t mPendingCapacity = 0;
    size_t mPendingFilled = 0;
    std::deque<int> mFds;
};

}  // namespace hardware
}  // namespace android
