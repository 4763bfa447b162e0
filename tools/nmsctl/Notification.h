#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace nmsctl {

// One buffer the service sent to its clients, decoded: the echo of a command (with the words
// the service wrote back), the name of a selected tuning device, or the notice that the set of
// clients changed.
struct Notification {
    enum Kind { COMMAND, TUNING, CLIENTS, UNKNOWN };

    static Notification decode(const std::vector<uint8_t>& bytes);

    // `{"kind": ...}` and the one-line text form. A tuning notice names the port only when the
    // caller found it (the buffer carries the name alone).
    std::string toJson() const;
    std::string toText() const;

    Kind kind = UNKNOWN;
    // COMMAND: the code and the words each code carries.
    int32_t code = 0;
    int32_t value = 0;
    int32_t profile = 0;
    int32_t port = -1;
    int32_t parameter = 0;
    std::vector<int32_t> values;
    // TUNING: the device name.
    std::string name;
    std::vector<uint8_t> bytes;
};

}  // namespace nmsctl
