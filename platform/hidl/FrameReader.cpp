#define LOG_TAG "HwFrameReader"

#include "platform/hidl/FrameReader.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <log/log.h>

#include "platform/hidl/BufferCache.h"

namespace android {
namespace hardware {

FrameReader::FrameReader() : mBuffer(new uint8_t[kBufferSize]) {}

FrameReader::~FrameReader() {
    BufferCache::give(mPendingData, mPendingCapacity);
    for (int fd : mFds) {
        close(fd);
    }
}

void FrameReader::addDescriptors(const int* fds, size_t count) {
    mFds.insert(mFds.end(), fds, fds + count);
}

uint8_t* FrameReader::space(size_t* size) {
    if (mPending != nullptr) {
        *size = mPending->header.payloadSize - mPendingFilled;
        return mPendingData + mPendingFilled;
    }
    *size = kBufferSize - mEnd;
    return mBuffer.get() + mEnd;
}

status_t FrameReader::commit(size_t size, std::vector<std::unique_ptr<Frame>>* frames) {
    if (mPending != nullptr) {
        mPendingFilled += size;
        if (mPendingFilled == mPending->header.payloadSize) {
            mPending->payload.adopt(mPendingData, mPendingFilled, mPendingCapacity);
            mPendingData = nullptr;
            mPendingCapacity = 0;
            mPendingFilled = 0;
            frames->push_back(std::move(mPending));
        }
        return checkDescriptors();
    }
    mEnd += size;
    status_t status = OK;
    while (mEnd - mStart >= FrameHeader::kSize) {
        FrameHeader header = FrameHeader::decode(mBuffer.get() + mStart);
        if (header.payloadSize > FrameHeader::kMaxPayload || header.kind < FrameHeader::CALL ||
            header.kind > FrameHeader::RELEASE) {
            status = BAD_VALUE;
            break;
        }
        if (header.descriptorCount > FrameHeader::kMaxDescriptors ||
            header.descriptorCount > mFds.size()) {
            ALOGE("Frame announces %u descriptors but carries %zu", header.descriptorCount,
                  mFds.size());
            status = BAD_VALUE;
            break;
        }
        std::vector<int> fds(mFds.begin(), mFds.begin() + header.descriptorCount);
        mFds.erase(mFds.begin(), mFds.begin() + header.descriptorCount);
        size_t present = mEnd - mStart - FrameHeader::kSize;
        const uint8_t* payload = mBuffer.get() + mStart + FrameHeader::kSize;
        size_t capacity = 0;
        uint8_t* data = nullptr;
        if (header.payloadSize > 0) {
            data = BufferCache::take(header.payloadSize, &capacity);
            if (data == nullptr) {
                status = NO_MEMORY;
                break;
            }
        }
        std::unique_ptr<Frame> frame(new Frame{header, {}});
        if (!fds.empty()) {
            frame->payload.adoptFileDescriptors(std::move(fds));
        }
        if (present >= header.payloadSize) {
            if (header.payloadSize > 0) {
                memcpy(data, payload, header.payloadSize);
            }
            frame->payload.adopt(data, header.payloadSize, capacity);
            frames->push_back(std::move(frame));
            mStart += FrameHeader::kSize + header.payloadSize;
            continue;
        }
        memcpy(data, payload, present);
        mPending = std::move(frame);
        mPendingData = data;
        mPendingCapacity = capacity;
        mPendingFilled = present;
        mStart = mEnd;
    }
    if (mStart == mEnd) {
        mStart = mEnd = 0;
    } else if (mStart > 0) {
        memmove(mBuffer.get(), mBuffer.get() + mStart, mEnd - mStart);
        mEnd -= mStart;
        mStart = 0;
    }
    return status != OK ? status : checkDescriptors();
}

status_t FrameReader::checkDescriptors() const {
    // Descriptors arrive with the first bytes of their frame: once no header is left half
    // read, any still unclaimed came with a frame that did not announce them.
    if (!mFds.empty() && (mPending != nullptr || mEnd == mStart)) {
        ALOGE("Frame carries %zu descriptors more than it announces", mFds.size());
        return BAD_VALUE;
    }
    return OK;
}

}  // namespace hardware
}  // namespace android
