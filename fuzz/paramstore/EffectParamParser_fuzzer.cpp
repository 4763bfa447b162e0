// Feeds arbitrary bytes to the parameter-set parser and, when a buffer validates, writes it into
// a store and copies it out again, checking that the walk agrees with the validation.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <limits>
#include <vector>

#include <android/log.h>
#include <utils/KeyedVector.h>

#include "paramstore/EffectParamParser.h"
#include "paramstore/NpeParamStore.h"

using nuvora::EffectParamParser;
using nuvora::NpeParamCache;
using nuvora::NpeParamStore;

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    // Nearly every input is rejected with an error log; keep the run quiet.
    __android_log_set_minimum_priority(ANDROID_LOG_SILENT);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        return 0;
    }
    // Senders keep buffers word-aligned; copy into aligned storage of exactly size bytes.
    std::vector<int32_t> words((size + 3) / 4);
    if (size > 0) {
        memcpy(words.data(), data, size);
    }
    const int32_t bytes = static_cast<int32_t>(size);

    EffectParamParser parser(size > 0 ? words.data() : nullptr, bytes);
    if (!parser.validate()) {
        return 0;
    }
    if (!parser.begin()) {
        abort();
    }
    NpeParamStore store;
    int64_t entries = 0;
    while (parser.next()) {
        const int32_t* values = parser.entryValues();
        const int64_t end = reinterpret_cast<const uint8_t*>(values + parser.entryCount()) -
                            reinterpret_cast<const uint8_t*>(words.data());
        if (parser.entryCount() < 0 || end > bytes) {
            abort();
        }
        store.setParam(static_cast<uint32_t>(parser.entryDevice()), parser.entryParam(), values,
                       parser.entryCount());
        ++entries;
    }
    if (entries != parser.announced() || parser.index() != parser.announced()) {
        abort();
    }
    store.commitChange();

    android::KeyedVector<uint32_t, NpeParamCache*> out;
    int32_t version = 1;
    if (!store.getStoredParams(&out, true, &version) || version != 2) {
        abort();
    }
    for (size_t i = 0; i < out.size(); ++i) {
        delete out.valueAt(i);
    }
    return 0;
}
