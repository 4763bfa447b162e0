/*
 * Keeps parameters in a map from device to code to values, and merges a device's entries with
 * those of kDefaultDevice on request. Codes are put in upper case only when stored, so a lookup in
 * the merged result needs an upper-case code.
 */
#include "effect/dsp/ParameterSet.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "effect/dsp/EffectConstants.h"

namespace nmsfx {

void ParameterSet::set(uint32_t device, const std::string& code, std::vector<int32_t> values) {
    std::string upper = code;
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    mDevices[device][upper] = std::move(values);
}

bool ParameterSet::has(uint32_t device) const {
    auto it = mDevices.find(device);
    return it != mDevices.end() && !it->second.empty();
}

DeviceParameters ParameterSet::forDevice(uint32_t device) const {
    DeviceParameters merged;
    auto own = mDevices.find(device);
    if (own != mDevices.end()) {
        merged = own->second;
    }
    // For kDefaultDevice itself these entries are already in `merged`.
    auto profile = mDevices.find(kDefaultDevice);
    if (profile != mDevices.end() && device != kDefaultDevice) {
        // insert keeps the device's own entry where both have one.
        merged.insert(profile->second.begin(), profile->second.end());
    }
    return merged;
}

std::string ParameterSet::deviceText(uint32_t device) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%x", device);
    return text;
}

bool ParameterSet::parseDevice(const std::string& text, uint32_t& device) {
    // strtoull would accept a sign by itself and turn "-1" into a huge value.
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 16);
    // "2z" fails because `end` stops at the z; `device` is written only on success.
    if (errno != 0 || end == text.c_str() || *end != '\0' || value > 0xffffffffull) {
        return false;
    }
    device = static_cast<uint32_t>(value);
    return true;
}

}  // namespace nmsfx
