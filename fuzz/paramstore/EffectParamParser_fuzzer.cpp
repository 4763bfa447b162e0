// Feeds arbitrary bytes to the parameter-set parser, compares its verdict with a plain
// word-by-word reading of the layout and, when a buffer validates, writes it into a store and
// copies it out again, checking that the walk agrees with the validation.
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

namespace {

// The layout read the slow and obvious way: how many complete entries follow the header, or -1
// when the header itself is incomplete.
int64_t completeEntries(const uint8_t* data, int64_t size, int32_t* announced) {
    auto word = [&](int64_t at) {
        int32_t w;
        memcpy(&w, data + at, sizeof(w));
        return w;
    };
    if (size < 8) {
        return -1;
    }
    *announced = word(4);
    int64_t at = 8;
    int64_t found = 0;
    while (found < *announced) {
        if (size - at < 12) {
            break;
        }
        const int64_t count = word(at + 8);
        if (count < 0 || count * 4 > size - at - 12) {
            break;
        }
        at += 12 + count * 4;
        ++found;
    }
    return found;
}

}  // namespace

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
    const bool valid = parser.validate();
    int32_t announced = 0;
    const int64_t found =
            completeEntries(reinterpret_cast<const uint8_t*>(words.data()), bytes, &announced);
    if (valid != (found >= 0 && found == announced) || (found >= 0 && parser.index() != found)) {
        abort();
    }
    if (!valid) {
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
