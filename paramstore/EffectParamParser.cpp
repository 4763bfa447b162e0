#define LOG_TAG "NvrEffectParamParser"

#include "paramstore/EffectParamParser.h"

#include <string.h>

#include <log/log.h>

namespace nuvora {

EffectParamParser::EffectParamParser(const void* data, int32_t size)
    : mBuffer(data, size),
      mActiveDevice(0),
      mAnnounced(0),
      mIndex(0),
      mEntryDevice(0),
      mEntryParam(0),
      mEntryCount(0),
      mEntryValues(nullptr) {}

bool EffectParamParser::readHeader() {
    mBuffer.rewind();
    mAnnounced = 0;
    mIndex = 0;
    if (!mBuffer.readInt32(&mActiveDevice)) {
        ALOGE("%s() failed to extract active device id", "begin");
        return false;
    }
    if (!mBuffer.readInt32(&mAnnounced)) {
        ALOGE("%s() failed to extract number of parameters", "begin");
        return false;
    }
    return true;
}

bool EffectParamParser::begin() {
    return readHeader();
}

void EffectParamParser::logIncompleteEntry() {
    const int32_t k = mIndex + 1;
    if (!mBuffer.readInt32(&mEntryDevice)) {
        ALOGE("%s() failed to extract device id for parameter #%d", "next", k);
    } else if (!mBuffer.readInt32(&mEntryParam)) {
        ALOGE("%s() failed to extract parameter id for parameter #%d", "next", k);
    } else if (!mBuffer.readInt32(&mEntryCount)) {
        ALOGE("%s() failed to extract number of values for parameter #%d", "next", k);
    } else {
        // next() came here with a complete entry header, so the values are what is missing.
        ALOGE("%s() failed to extract %d values for parameter #%d", "next", mEntryCount, k);
    }
}

bool EffectParamParser::validate() {
    if (!readHeader()) {
        ALOGE("%s() EFFECT_PARAM_SET_VALUES header is incorrect.", "validate");
        return false;
    }
    // The structure check walks the entry lengths with locals; the entry where it stops is read
    // again by next(), which logs what is missing (or ends the walk). Counts are read unsigned,
    // so a negative one fails the length test like a huge one.
    const uint8_t* const start = mBuffer.data() + mBuffer.offset();
    const uint8_t* const end = mBuffer.data() + mBuffer.size();
    const uint8_t* entry = start;
    int32_t index = 0;
    while (index < mAnnounced && end - entry >= kEntryHeaderBytes) {
        uint32_t count;
        memcpy(&count, entry + 8, sizeof(count));
        const uint64_t bytes = static_cast<uint64_t>(count) * 4;
        if (bytes > static_cast<uint64_t>(end - entry - kEntryHeaderBytes)) {
            break;
        }
        entry += kEntryHeaderBytes + bytes;
        ++index;
    }
    mBuffer.skip(static_cast<int32_t>(entry - start));
    mIndex = index;
    while (next()) {
    }
    if (mIndex == mAnnounced) {
        return true;
    }
    ALOGE("%s() Expected %d parameters, found %d parameters.", "validate", mAnnounced, mIndex);
    return false;
}

}  // namespace nuvora
