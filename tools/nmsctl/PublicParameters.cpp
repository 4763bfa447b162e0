/*
 * Holds the table of public parameters and translates between numbers, names and ports. Lookups
 * walk the table in order and return pointers into it, which stay valid because it is a static
 * that nobody changes. Text is first tried as a number and compared with names only when it is not
 * one.
 */
#include "tools/nmsctl/PublicParameters.h"

#include <stdlib.h>

#include "core/model/Vocabulary.h"

namespace nmsctl {

namespace {

// A whole decimal number within int32, or false.
bool parseNumber(const std::string& text, int32_t* out) {
    // The longest int32 text, "-2147483648", has 11 characters. The cap also keeps strtoll far
    // from its own overflow.
    if (text.empty() || text.size() > 11) {
        return false;
    }
    char* end = nullptr;
    const long long value = strtoll(text.c_str(), &end, 10);
    // Text without digits is caught here too: end then stays at the start, which is not the
    // terminator.
    if (end == nullptr || *end != '\0' || value < INT32_MIN || value > INT32_MAX) {
        return false;
    }
    *out = static_cast<int32_t>(value);
    return true;
}

}  // namespace

const std::vector<PublicParameter>& publicParameters() {
    // Names after the setting each number stands for; 101 and 102 are the virtualizer switches
    // of the headphone and the speaker endpoint.
    static const std::vector<PublicParameter> kTable = {
            {100, "", 1, false, 0, 0, false, ""},
            {101, "headphone_virtualizer_enable", 1, false, 0, 1, false, "0 off, 1 on"},
            {102, "speaker_virtualizer_enable", 1, false, 0, 1, false, "0 off, 1 on"},
            {103, "volume_leveler_enable", 1, true, 0, 1, true, "0 off, 1 on"},
            {104, "ieq_id", 1, false, 0, 3, true,
             "IEQ preset: 0 off, 1 balanced, 2 warm, 3 detailed"},
            {105, "dialog_enhancer_enable", 1, true, 0, 1, true, "0 off, 1 on"},
            {106, "graphic_equalizer_enable", 1, true, 0, 1, true, "0 off, 1 on"},
            {107, "ieq_amount", 1, false, 0, 16, true, "share of the IEQ curve applied, in 1/16"},
            {108, "dialog_enhancer_amount", 1, true, 0, 16, true, "strength, 16 the strongest"},
            {109, "dialog_enhancer_ducking", 1, true, 0, 16, true, "strength, 16 the strongest"},
            {110, "geq_gain", 20, false, -576, 576, true,
             "band gains in 1/16 dB: -36 dB ... +36 dB"},
            {111, "bass_enhancer_enable", 1, true, 0, 1, true,
             "0 off, 1 on; sets virtual_bass_enable too"},
            {112, "virtual_bass_enable", 1, true, 0, 1, true,
             "0 off, 1 on; kept for the speaker only"},
    };
    return kTable;
}

std::vector<int32_t> limitedValues(const PublicParameter& p, std::vector<int32_t> values) {
    if (p.limited) {
        for (int32_t& v : values) {
            // For parameter 110, 600 becomes 576 and -600 becomes -576. The list is a copy, so the
            // caller still has the values as requested.
            v = v < p.min ? p.min : (v > p.max ? p.max : v);
        }
    }
    return values;
}

const PublicParameter* findPublicParameter(const std::string& text) {
    int32_t number = 0;
    const bool numeric = parseNumber(text, &number);
    for (const PublicParameter& p : publicParameters()) {
        // Empty text must not match the empty name of 100, which is found by its number only.
        if (numeric ? p.number == number : (p.name[0] != '\0' && text == p.name)) {
            return &p;
        }
    }
    return nullptr;
}

const PublicParameter* publicParameter(int32_t number) {
    for (const PublicParameter& p : publicParameters()) {
        if (p.number == number) {
            return &p;
        }
    }
    return nullptr;
}

int32_t parsePort(const std::string& text) {
    int32_t number = 0;
    if (parseNumber(text, &number)) {
        // A number out of range ends the search at once: "7" gives -1 and is not tried as a name.
        return number >= 0 && number < nuvora::kPortCount ? number : -1;
    }
    for (int32_t port = 0; port < nuvora::kPortCount; ++port) {
        if (text == nuvora::kPortNames[port]) {
            return port;
        }
    }
    return -1;
}

std::string portName(int32_t port) {
    // The range test guards the array index; 7 gives "7" and -1 gives "-1".
    return port >= 0 && port < nuvora::kPortCount ? nuvora::kPortNames[port] : std::to_string(port);
}

}  // namespace nmsctl
