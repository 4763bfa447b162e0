#include "tools/nmsctl/PublicParameters.h"

#include <stdlib.h>

#include "core/model/Vocabulary.h"

namespace nmsctl {

namespace {

// A whole decimal number within int32, or false.
bool parseNumber(const std::string& text, int32_t* out) {
    if (text.empty() || text.size() > 11) {
        return false;
    }
    char* end = nullptr;
    const long long value = strtoll(text.c_str(), &end, 10);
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
            {100, "", 1, false},
            {101, "headphone_virtualizer_enable", 1, false},
            {102, "speaker_virtualizer_enable", 1, false},
            {103, "volume_leveler_enable", 1, true},
            {104, "ieq_id", 1, false},
            {105, "dialog_enhancer_enable", 1, true},
            {106, "graphic_equalizer_enable", 1, true},
            {107, "ieq_amount", 1, false},
            {108, "dialog_enhancer_amount", 1, true},
            {109, "dialog_enhancer_ducking", 1, true},
            {110, "geq_gain", 20, false},
            {111, "bass_enhancer_enable", 1, true},
            {112, "virtual_bass_enable", 1, true},
    };
    return kTable;
}

const PublicParameter* findPublicParameter(const std::string& text) {
    int32_t number = 0;
    const bool numeric = parseNumber(text, &number);
    for (const PublicParameter& p : publicParameters()) {
        if (numeric ? p.number == number : (p.name[0] != '\0' && text == p.name)) {
            return &p;
        }
    }
    return nullptr;
}

int32_t parsePort(const std::string& text) {
    int32_t number = 0;
    if (parseNumber(text, &number)) {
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
    return port >= 0 && port < nuvora::kPortCount ? nuvora::kPortNames[port] : std::to_string(port);
}

}  // namespace nmsctl
