#pragma once

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/command/NpeParameter.h"
#include "core/command/SetParamCommand.h"
#include "core/model/ParameterSet.h"
#include "core/model/ParameterValues.h"
#include "core/pipeline/ParamChangeObserver.h"

namespace nuvora::testing {

// One entry of a parameter-set buffer, with the parameter id turned back into its code text.
struct Entry {
    int32_t device;
    std::string code;
    std::vector<int32_t> values;

    bool operator==(const Entry& o) const {
        return device == o.device && code == o.code && values == o.values;
    }
};

inline void PrintTo(const Entry& e, std::ostream* os) {
    *os << "{" << e.device << ", " << e.code << ", [";
    for (size_t i = 0; i < e.values.size(); ++i) {
        *os << (i == 0 ? "" : ", ") << e.values[i];
    }
    *os << "]}";
}

inline std::string codeOf(NpeParameterId id) {
    for (int32_t i = 0; i < kNpeParameterCount; ++i) {
        if (getNpeParameterId(static_cast<NpeParameter>(i)) == id) {
            return kNpeParameterCodes[i];
        }
    }
    return "?" + std::to_string(id);
}

// The entries appended to `command` so far, read from its buffer. A truncated entry is returned
// with the code "TRUNCATED" so that a test fails on it instead of reading past the buffer.
inline std::vector<Entry> entriesOf(const SetParamCommand& command) {
    const std::vector<int32_t>& buffer = command.getBuffer();
    std::vector<Entry> entries;
    size_t pos = 2;
    while (pos < buffer.size()) {
        if (buffer.size() - pos < 3 || buffer[pos + 2] < 0 ||
            static_cast<size_t>(buffer[pos + 2]) > buffer.size() - pos - 3) {
            entries.push_back({0, "TRUNCATED", {}});
            break;
        }
        const size_t count = static_cast<size_t>(buffer[pos + 2]);
        entries.push_back(
                {buffer[pos], codeOf(buffer[pos + 1]),
                 std::vector<int32_t>(buffer.begin() + pos + 3, buffer.begin() + pos + 3 + count)});
        pos += 3 + count;
    }
    return entries;
}

// The code texts of the entries, in buffer order.
inline std::vector<std::string> codesOf(const SetParamCommand& command) {
    std::vector<std::string> codes;
    for (const Entry& e : entriesOf(command)) {
        codes.push_back(e.code);
    }
    return codes;
}

// A value set that accepts every parameter, as a stand-in source for translators.
class AnyValues : public ParameterValues {
  public:
    AnyValues() = default;
    AnyValues(std::initializer_list<std::pair<const Parameter, ValueList>> entries) {
        for (const auto& [p, v] : entries) {
            set(p, v);
        }
    }
    int64_t getId() const override { return -1; }
    const ParameterSet& getValidParams() const override { return kAll; }

  private:
    static constexpr ParameterSet kAll = ParameterSet::all();
};

// Records what an observer is told, one text per call ("source <endpoint name>", "changed
// <column name>"), and the last source it was given.
class RecordingObserver : public ParamChangeObserver {
  public:
    void setSource(ParameterValues* source, Endpoint endpoint) override {
        lastSource = source;
        calls.push_back(std::string("source ") + kEndpointNames[endpoint]);
    }
    void onParameterChanged(Parameter parameter) override {
        calls.push_back(std::string("changed ") + kParameterNames[parameter]);
    }

    ParameterValues* lastSource = nullptr;
    std::vector<std::string> calls;
};

}  // namespace nuvora::testing
