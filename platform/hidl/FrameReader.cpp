// Turns chunks of socket bytes into whole frames, in rounds of space(), a read into the memory it
// returns, and commit() with the number of bytes read. Between frames the bytes land in the
// thread's buffer, where commit() cuts out headers and complete payloads; once a payload is left
// incomplete, space() points straight into that payload's own buffer until it is full. Descriptors
// are queued by addDescriptors() before the commit() of the bytes they came with, and startFrame()
// claims them in header order. A pending frame without a reservation blocks space() until resume()
// succeeds.
#define LOG_TAG "HwFrameReader"

#include "platform/hidl/FrameReader.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

#include <log/log.h>

#include "platform/hidl/BufferCache.h"

namespace android {
namespace hardware {

namespace {

// A payload of 1000 bytes is charged as 32 + 1000 + 256 = 1288.
size_t frameCharge(uint32_t payloadSize) {
    return FrameHeader::kSize + payloadSize + InputBudget::kFrameOverhead;
}

}  // namespace

// One buffer serves every reader on the thread, so space(), the read and commit() must run on the
// same thread with no other reader's round in between.
uint8_t* FrameReader::scratch() {
    static thread_local uint8_t buffer[kScratchSize];
    return buffer;
}

// A frame that never got its reservation still has charged at 0 and gives nothing back.
FrameReader::Frame::~Frame() {
    if (budget != nullptr && charged > 0) {
        budget->release(charged);
    }
}

FrameReader::FrameReader(InputBudget* budget) : mBudget(budget) {}

FrameReader::~FrameReader() {
    clear();
}

// Closes the descriptors still queued here; those already claimed belong to their frame's payload.
// The forced setting survives.
void FrameReader::clear() {
    BufferCache::give(mPendingData, mPendingCapacity);
    mPendingData = nullptr;
    mPendingCapacity = 0;
    mPendingFilled = 0;
    mPending.reset();
    mReserved = false;
    mSpaceIsPending = false;
    mHeadSize = 0;
    for (int fd : mFds) {
        close(fd);
    }
    mFds.clear();
}

void FrameReader::addDescriptors(const int* fds, size_t count) {
    mFds.insert(mFds.end(), fds, fds + count);
}

// Doubles the buffer but stops at the payload size: a 200 KiB payload that starts with 64 KiB
// grows to 128 KiB, then to 200 KiB.
bool FrameReader::growPending() {
    size_t size = mPending->header.payloadSize;
    size_t wanted = std::min(size, std::max(mPendingCapacity * 2, kFirstChunk));
    return BufferCache::grow(&mPendingData, &mPendingCapacity, mPendingFilled, wanted);
}

uint8_t* FrameReader::space(size_t* size) {
    *size = 0;
    if (mPending == nullptr) {
        mSpaceIsPending = false;
        *size = kScratchSize;
        return scratch();
    }
    // Nothing more is read for a frame that has no reservation, which bounds what a stalled reader
    // holds.
    if (!mReserved) {
        return nullptr;
    }
    if (mPendingFilled == mPendingCapacity && !growPending()) {
        return nullptr;
    }
    mSpaceIsPending = true;
    *size = std::min<size_t>(mPending->header.payloadSize, mPendingCapacity) - mPendingFilled;
    return mPendingData + mPendingFilled;
}

// Reserves the charge of the whole frame in one step. A failure changes nothing, so the call can
// be repeated.
bool FrameReader::resume() {
    if (!stalled()) {
        return true;
    }
    size_t charge = frameCharge(mPending->header.payloadSize);
    if (!mBudget->reserve(charge, mForced)) {
        return false;
    }
    mReserved = true;
    mPending->budget = mBudget;
    mPending->charged = charge;
    return true;
}

// When not stalled the answer is 1, the smallest amount that still asks for some room.
size_t FrameReader::stalledNeed() const {
    return stalled() ? frameCharge(mPending->header.payloadSize) : 1;
}

status_t FrameReader::startFrame(const FrameHeader& header, std::unique_ptr<Frame>* frame) {
    // The size is checked before anything is allocated or reserved on the strength of it.
    if (header.payloadSize > FrameHeader::kMaxPayload || header.kind < FrameHeader::CALL ||
        header.kind > FrameHeader::RELEASE) {
        return BAD_VALUE;
    }
    if (header.descriptorCount > FrameHeader::kMaxDescriptors ||
        header.descriptorCount > mFds.size()) {
        ALOGE("Frame announces %u descriptors but carries %zu", header.descriptorCount,
              mFds.size());
        return BAD_VALUE;
    }
    frame->reset(new Frame());
    (*frame)->header = header;
    if (header.descriptorCount > 0) {
        // The frame takes the oldest descriptors. They leave mFds as the payload adopts them, or
        // clear() would close them a second time.
        std::vector<int> fds(mFds.begin(), mFds.begin() + header.descriptorCount);
        mFds.erase(mFds.begin(), mFds.begin() + header.descriptorCount);
        (*frame)->payload.adoptFileDescriptors(std::move(fds));
    }
    return OK;
}

status_t FrameReader::commit(size_t size, std::vector<std::unique_ptr<Frame>>* frames) {
    if (mSpaceIsPending) {
        mSpaceIsPending = false;
        mPendingFilled += size;
        if (mPendingFilled == mPending->header.payloadSize) {
            // The payload takes over the buffer, so the reader must forget the pointer. The
            // reservation goes along in the frame's charged field.
            mPending->payload.adopt(mPendingData, mPendingFilled, mPendingCapacity);
            mPendingData = nullptr;
            mPendingCapacity = 0;
            mPendingFilled = 0;
            mReserved = false;
            frames->push_back(std::move(mPending));
        }
        return checkDescriptors();
    }
    const uint8_t* bytes = scratch();
    while (size > 0) {
        // A header may be split over reads: after 20 bytes, the next commit() takes just the 12
        // that are missing.
        size_t step = std::min(FrameHeader::kSize - mHeadSize, size);
        memcpy(mHead + mHeadSize, bytes, step);
        mHeadSize += step;
        bytes += step;
        size -= step;
        if (mHeadSize < FrameHeader::kSize) {
            break;
        }
        mHeadSize = 0;
        std::unique_ptr<Frame> frame;
        status_t status = startFrame(FrameHeader::decode(mHead), &frame);
        if (status != OK) {
            // Frames completed earlier in this call stay in the caller's vector.
            return status;
        }
        uint32_t payloadSize = frame->header.payloadSize;
        if (size >= payloadSize) {
            // Complete already: it is held, budget or not; the reader stops after it if the
            // budget is exhausted.
            if (payloadSize > 0) {
                size_t capacity;
                uint8_t* data = BufferCache::take(payloadSize, &capacity);
                if (data == nullptr) {
                    return NO_MEMORY;
                }
                memcpy(data, bytes, payloadSize);
                frame->payload.adopt(data, payloadSize, capacity);
            }
            // Set only after the payload is held, so that a frame dropped by the NO_MEMORY return
            // above does not release bytes it never charged.
            frame->budget = mBudget;
            frame->charged = frameCharge(payloadSize);
            mBudget->charge(frame->charged);
            frames->push_back(std::move(frame));
            bytes += payloadSize;
            size -= payloadSize;
            continue;
        }
        // The rest of the payload comes later. What arrived is kept even while the budget
        // has no room for the whole frame; that is less than the thread's buffer.
        mPending = std::move(frame);
        mReserved = false;
        // The result shows in mReserved, which decides the size of the first buffer.
        resume();
        // With a reservation, a 100 KiB payload starts with 64 KiB and a 20 KiB one with exactly
        // 20 KiB. Without one, only the bytes at hand get room, and at least 1, because malloc(0)
        // may return null.
        size_t wanted = mReserved ? std::min<size_t>(payloadSize, std::max(size, kFirstChunk))
                                  : std::max<size_t>(size, 1);
        mPendingData = static_cast<uint8_t*>(malloc(wanted));
        if (mPendingData == nullptr) {
            return NO_MEMORY;
        }
        mPendingCapacity = wanted;
        memcpy(mPendingData, bytes, size);
        mPendingFilled = size;
        size = 0;
    }
    return checkDescriptors();
}

status_t FrameReader::checkDescriptors() const {
    // Descriptors arrive with the first bytes of their frame: once no header is left half
    // read, any still unclaimed came with a frame that did not announce them.
    if (!mFds.empty() && (mPending != nullptr || mHeadSize == 0)) {
        ALOGE("Frame carries %zu descriptors more than it announces", mFds.size());
        return BAD_VALUE;
    }
    return OK;
}

}  // namespace hardware
}  // namespace android
