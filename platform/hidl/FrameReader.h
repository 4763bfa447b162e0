#pragma once

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <memory>
#include <vector>

#include <utils/Errors.h>

#include "platform/hidl/FrameHeader.h"
#include "platform/hidl/InputBudget.h"
#include "platform/hidl/Parcel.h"

namespace android {
namespace hardware {

// Cuts the byte stream of a connection into frames. Bytes between frames are read into a
// buffer of the reading thread and only what a frame needs is kept: small complete frames are
// copied out, half a header is kept in place. The payload of a frame that has not fully arrived
// gets its own buffer, which grows as its bytes arrive (never from the size the header
// announces alone) and which the socket then fills without a further copy. Every frame holds
// its bytes of the input budget until it is destroyed; a frame still arriving reserves its whole
// announced size first, and waits (stalled) while the budget has no room for it.
class FrameReader {
  public:
    struct Frame {
        Frame() = default;
        Frame(const Frame&) = delete;
        Frame& operator=(const Frame&) = delete;
        ~Frame();

        FrameHeader header = {};
        Parcel payload;
        // What the frame holds of budget, given back on destruction.
        InputBudget* budget = nullptr;
        size_t charged = 0;
    };

    explicit FrameReader(InputBudget* budget = &InputBudget::process());
    ~FrameReader();

    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    // Where the next bytes from the socket go, and how many fit there; null with *size 0 while
    // stalled or when memory is exhausted.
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
    bool midFrame() const { return mPending != nullptr || mHeadSize > 0; }
    // True while the payload of a frame waits for budget; resume() tries again.
    bool stalled() const { return mPending != nullptr && !mReserved; }
    bool resume();
    // The budget this reader waits for while stalled.
    size_t stalledNeed() const;
    // Drops what arrived of an unfinished frame, and the descriptors nobody claimed.
    void clear();
    // A forced reader takes budget whether it has room or not: a thread that waits for a reply
    // must read on to it.
    void setForced(bool forced) { mForced = forced; }

  private:
    // Bytes read between frames go into a buffer of this size of the reading thread.
    static constexpr size_t kScratchSize = 16 * 1024;
    // The first buffer of a payload still arriving, before it grows as bytes come.
    static constexpr size_t kFirstChunk = 64 * 1024;

    static uint8_t* scratch();
    status_t checkDescriptors() const;
    status_t startFrame(const FrameHeader& header, std::unique_ptr<Frame>* frame);
    bool growPending();

    InputBudget* const mBudget;
    bool mForced = false;
    // Whether the last space() pointed into the pending payload or the thread's buffer.
    bool mSpaceIsPending = false;
    uint8_t mHead[FrameHeader::kSize];
    size_t mHeadSize = 0;
    std::unique_ptr<Frame> mPending;
    bool mReserved = false;
    uint8_t* mPendingData = nullptr;
    size_t mPendingCapacity = 0;
    size_t mPendingFilled = 0;
    std::deque<int> mFds;
};

}  // namespace hardware
}  // namespace android
