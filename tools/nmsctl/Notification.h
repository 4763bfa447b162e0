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

    // What happened, as one word: effect, profile_selected, profile_reset, parameter_set,
    // port_parameter_set, tuning_selected, clients_changed or unknown (a command of a code
    // the service does not know among them).
    std::string event() const;
    // Every word event() can return.
    static const std::vector<std::string>& events();

    // `{"kind": ..., "event": ...}` and the one-line text form. A tuning notice names the port
    // only when the caller found it (the buffer carries the name alone); a parameter notice
    // gives the stored values once the caller read them.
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

    // Parameter notices: what the service holds for the parameter after the command; profile
    // selections: the selected profile, one value. NOT_READ
    // until the caller asked; NONE with the reason when nothing can be read.
    enum StoredState { NOT_READ, READ, NONE };
    StoredState storedState = NOT_READ;
    std::vector<int32_t> stored;
    std::string storedNote;
};

}  // namespace nmsctl
