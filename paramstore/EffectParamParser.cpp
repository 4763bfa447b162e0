#define LOG_TAG "NvrEffectParamParser"

#include "paramstore/EffectParamParser.h"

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

bool EffectParamParser::nextIncomplete() {
    const int32_t k = mIndex + 1;
    if (!mBuffer.readInt32(&mEntryDevice)) {
        ALOGE("%s() failed to extract device id for parameter #%d", "next", k);
        return false;
    }
    if (!mBuffer.readInt32(&mEntryParam)) {
        ALOGE("%s() failed to extract parameter id for parameter #%d", "next", k);
        return false;
    }
    if (!mBuffer.readInt32(&mEntryCount)) {
        ALOGE("%s() failed to extract number of values for parameter #%d", "next", k);
        return false;
    }
    // next() came here with a complete entry header, so the values are what is missing.
    ALOGE("%s() failed to extract %d values for parameter #%d", "next", mEntryCount, k);
    return false;
}

bool EffectParamParser::validate() {
    if (!readHeader()) {
        ALOGE("%s() EFFECT_PARAM_SET_VALUES header is incorrect.", "validate");
        return false;
    }
    while (next()) {
    }
    if (mIndex == mAnnounced) {
        return true;
    }
    ALOGE("%s() Expected %d parameters, found %d parameters.", "validate", mAnnounced, mIndex);
    return false;
}

}  // namespace nuvora
