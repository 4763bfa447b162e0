// Delivers a parameter set by writing it into the process-wide store instead of calling an effect
// instance. A word buffer passes from send() to sendSharedStore(), where a parser checks it and
// then walks its entries into the store. The remaining methods return fixed results and touch
// nothing.
#define LOG_TAG "NpeEffect"

#include "core/command/NpeEffect.h"

#include <limits>

#include <log/log.h>
#include <utils/Errors.h>

#include "paramstore/EffectParamParser.h"
#include "paramstore/NpeParamStore.h"

namespace nuvora {

NpeEffect::NpeEffect(int32_t /*sessionId*/, const android::String16& /*name*/) {}

int32_t NpeEffect::send(int32_t /*command*/, const std::vector<int32_t>& buffer) {
    const uint64_t bytes = static_cast<uint64_t>(buffer.size()) * sizeof(int32_t);
    // The product is formed in 64 bits because 0x40000000 words make 4294967296 bytes, which would
    // wrap to 0 in the 32-bit size passed on.
    if (bytes > std::numeric_limits<uint32_t>::max()) {
        ALOGE("%s() Invalid data for setting parameter values.", "sendSharedStore");
    } else {
        sendSharedStore(buffer.data(), static_cast<uint32_t>(bytes));
    }
    return android::BAD_VALUE;
}

void NpeEffect::sendSharedStore(const void* data, uint32_t size) {
    // The parser measures buffers in signed 32-bit sizes; a larger one cannot be a real
    // parameter set and is read as empty, which fails validation.
    const int32_t parserSize = size <= static_cast<uint32_t>(std::numeric_limits<int32_t>::max())
                                       ? static_cast<int32_t>(size)
                                       : 0;
    EffectParamParser parser(data, parserSize);
    // Validation comes before the first setParam(), so a malformed entry late in the buffer cannot
    // leave earlier ones written.
    if (!parser.validate()) {
        ALOGE("%s() Invalid data for setting parameter values.", "sendSharedStore");
        return;
    }
    NpeParamStore& store = NpeParamStore::getInstance();
    parser.begin();
    while (parser.next()) {
        store.setParam(static_cast<uint32_t>(parser.entryDevice()), parser.entryParam(),
                       parser.entryValues(), parser.entryCount());
    }
    // One commit after the loop covers the whole set.
    store.commitChange();
}

int32_t NpeEffect::receive(int32_t /*command*/, std::vector<int32_t>& /*reply*/) {
    return 0;
}

bool NpeEffect::hasControl() {
    return true;
}

int32_t NpeEffect::setEnabled(bool /*enabled*/) {
    return 0;
}

}  // namespace nuvora
