/*
 * Stores, compares and prints the parameter lists shared by presets, profiles, endpoints and
 * tunings.
 */
#include "core/model/ParameterValues.h"

namespace nuvora {

void ParameterValues::set(Parameter p, const ValueList& v) {
    values[p] = v;
    dirty = true;
}

bool ParameterValues::checkAndUpdate(Parameter p, const ValueList& v) {
    if (!getValidParams().contains(p)) {
        return false;
    }
    // operator[] adds a missing entry here, so passing an empty list for an absent parameter
    // returns false yet leaves an empty entry that equals() will see.
    const ValueList& current = values[p];
    if (current == v) {
        return false;
    }
    set(p, v);
    return true;
}

bool ParameterValues::equals(const ParameterValues& other) const {
    if (&other == this) {
        return true;
    }
    // std::map equality compares sizes, then the pairs in ascending key order.
    return values == other.values;
}

std::string ParameterValues::valuesToString() const {
    std::string text;
    for (const auto& [parameter, list] : values) {
        // IeqPreset::toString() already prints the type by name.
        if (parameter == IEQ_ID) {
            continue;
        }
        text += kParameterNames[parameter];
        text += '=';
        // A list {3, -1} under GEQ_GAIN becomes "geq_gain=3,-1,"; an empty list leaves just
        // "geq_gain=".
        for (int32_t n : list) {
            text += std::to_string(n);
            text += ',';
        }
        text += '\n';
    }
    return text;
}

}  // namespace nuvora
