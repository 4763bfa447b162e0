#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <utils/KeyedVector.h>

#include "core/command/NpeParameter.h"
#include "core/command/SetParamCommand.h"
#include "core/pipeline/NpeController.h"
#include "paramstore/NpeParamCache.h"
#include "paramstore/NpeParamStore.h"

namespace nuvora {
namespace facade_test {

// The code text of an effect parameter id, or the id in decimal for an unknown one.
inline std::string codeOf(NpeParameterId id) {
    for (int32_t i = 0; i < kNpeParameterCount; ++i) {
        if (getNpeParameterId(static_cast<NpeParameter>(i)) == id) {
            return kNpeParameterCodes[i];
        }
    }
    return std::to_string(id);
}

// One entry of a parameter-set buffer.
struct Entry {
    uint32_t device;
    std::string code;
    std::vector<int32_t> values;

    bool operator==(const Entry& o) const {
        return device == o.device && code == o.code && values == o.values;
    }
};

inline std::ostream& operator<<(std::ostream& os, const Entry& e) {
    os << std::hex << "0x" << e.device << std::dec << " " << e.code << " [";
    for (size_t i = 0; i < e.values.size(); ++i) {
        os << (i ? "," : "") << e.values[i];
    }
    return os << "]";
}

// The entries of a command's buffer; a truncated entry fails the test instead of being read.
inline std::vector<Entry> entriesOf(const SetParamCommand& command) {
    const std::vector<int32_t>& b = command.getBuffer();
    std::vector<Entry> entries;
    size_t pos = 2;
    while (pos < b.size()) {
        if (b.size() - pos < 3 || b[pos + 2] < 0 ||
            static_cast<size_t>(b[pos + 2]) > b.size() - pos - 3) {
            ADD_FAILURE() << "truncated entry at word " << pos;
            break;
        }
        const size_t n = static_cast<size_t>(b[pos + 2]);
        entries.push_back({static_cast<uint32_t>(b[pos]), codeOf(b[pos + 1]),
                           std::vector<int32_t>(b.begin() + pos + 3, b.begin() + pos + 3 + n)});
        pos += 3 + n;
    }
    return entries;
}

// The controller, recording the entries of every command it delivers (also the empty ones).
class RecordingController : public NpeController {
  public:
    using NpeController::NpeController;

    // The commands delivered since the last call.
    std::vector<std::vector<Entry>> take() {
        std::vector<std::vector<Entry>> out;
        out.swap(mCommands);
        return out;
    }

  protected:
    void executeCommand(SetParamCommand& command) override {
        mCommands.push_back(entriesOf(command));
        NpeController::executeCommand(command);
    }

  private:
    std::vector<std::vector<Entry>> mCommands;
};

// What the process-wide parameter store holds: device -> code -> values.
using StoreContent = std::map<uint32_t, std::map<std::string, std::vector<int32_t>>>;

inline StoreContent storeContent() {
    android::KeyedVector<uint32_t, NpeParamCache*> copy;
    NpeParamStore::getInstance().getStoredParams(&copy, false, nullptr);
    StoreContent content;
    for (size_t d = 0; d < copy.size(); ++d) {
        const NpeParamCache* cache = copy.valueAt(d);
        for (size_t p = 0; p < cache->size(); ++p) {
            const NpeParamCache::Values& v = cache->valueAt(p)->values;
            content[copy.keyAt(d)][codeOf(cache->keyAt(p))] =
                    std::vector<int32_t>(v.data, v.data + v.count);
        }
        delete cache;
    }
    return content;
}

inline int32_t storeVersion() {
    android::KeyedVector<uint32_t, NpeParamCache*> copy;
    int32_t version = INT32_MIN;
    NpeParamStore::getInstance().getStoredParams(&copy, true, &version);
    for (size_t d = 0; d < copy.size(); ++d) {
        delete copy.valueAt(d);
    }
    return version;
}

}  // namespace facade_test
}  // namespace nuvora
