/*
 * Turns one raw buffer into a typed record and renders it as an event word, a JSON object or a
 * line of text. decode() sorts the buffer by its leading bytes and length; the output methods then
 * switch on kind and, for a command, on code. Between decoding and printing the caller may fill in
 * the port of a tuning notice and the stored fields, which decode() leaves at their defaults. A
 * buffer that fits no known shape is kept whole as UNKNOWN and printed in hex.
 */
#include "tools/nmsctl/Notification.h"

#include <string.h>

#include "tools/nmsctl/Json.h"
#include "tools/nmsctl/PublicParameters.h"
#include "tools/nmsctl/Text.h"

namespace nmsctl {

namespace {

// Copies with memcpy because a byte buffer gives no alignment for an int32_t; the word is read in
// the machine's own byte order. The caller must have checked that 4 * (index + 1) bytes are there.
int32_t wordAt(const std::vector<uint8_t>& bytes, size_t index) {
    int32_t word;
    memcpy(&word, bytes.data() + 4 * index, sizeof(word));
    return word;
}

std::vector<int32_t> wordsFrom(const std::vector<uint8_t>& bytes, size_t first) {
    std::vector<int32_t> words;
    // A last word of fewer than four bytes is dropped: with 26 bytes and first 4, the words at 16
    // and 20 are taken and the two bytes left over are not. A first past the end gives an empty
    // list.
    for (size_t i = first; 4 * (i + 1) <= bytes.size(); ++i) {
        words.push_back(wordAt(bytes, i));
    }
    return words;
}

std::string hexOf(const std::vector<uint8_t>& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

// The words a command of each code has after its code word, written back ones included.
int32_t fixedWords(int32_t code) {
    // These are minimum lengths, with the open-ended values of codes 1 and 2 not counted. Code 1
    // has words 1 to 3 fixed, so its values start at word 4 and the buffer needs at least 16
    // bytes. The -1 marks a code that decode() must not treat as a command.
    switch (code) {
        case 0:
        case 10:
        case 12:
            return 2;
        case 1:
            return 3;
        case 2:
            return 4;
        default:
            return -1;
    }
}

bool isDeviceName(const std::vector<uint8_t>& bytes) {
    // The loop below would accept an empty buffer, so it is refused here; decode() then reports it
    // as UNKNOWN.
    if (bytes.empty()) {
        return false;
    }
    for (uint8_t b : bytes) {
        if (b < 0x20 || b > 0x7e) {
            return false;
        }
    }
    return true;
}

// The values after a word: " 1 2 3", nothing when there are none.
std::string spaced(const std::vector<int32_t>& values) {
    // The space comes with the values, so that an empty list leaves "requested" or "stored"
    // without a trailing blank.
    return values.empty() ? std::string() : " " + joinedInts(values);
}

}  // namespace

Notification Notification::decode(const std::vector<uint8_t>& bytes) {
    Notification n;
    n.bytes = bytes;
    static const uint8_t kClients[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    // The three shapes cannot overlap: this one starts with 0xFF, a command with a zero byte, and
    // a device name has only bytes from 0x20 to 0x7e. A new shape has to keep them apart or be
    // tested in the right order.
    if (bytes.size() == sizeof(kClients) && memcmp(bytes.data(), kClients, 8) == 0) {
        n.kind = CLIENTS;
        return n;
    }
    // The code is the fourth byte after three zeros, whatever the machine's byte order, so 00 00
    // 00 0A is code 10. wordAt(bytes, 0) would give another number on a little-endian machine.
    if (bytes.size() >= 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0) {
        const int32_t code = bytes[3];
        const int32_t fixed = fixedWords(code);
        // The test for fixed >= 0 is needed: with -1 the required length would be 4 * 0 = 0 bytes,
        // and every unknown code would pass as a command.
        if (fixed >= 0 && bytes.size() >= 4 * static_cast<size_t>(fixed + 1)) {
            n.kind = COMMAND;
            n.code = code;
            switch (code) {
                case 0:
                    // Word 1 is skipped here and in the other cases; the fields kept start at word
                    // 2.
                    n.value = wordAt(bytes, 2);
                    break;
                case 1:
                    n.profile = wordAt(bytes, 2);
                    n.parameter = wordAt(bytes, 3);
                    n.values = wordsFrom(bytes, 4);
                    break;
                case 2:
                    n.profile = wordAt(bytes, 2);
                    n.port = wordAt(bytes, 3);
                    n.parameter = wordAt(bytes, 4);
                    n.values = wordsFrom(bytes, 5);
                    break;
                // Only codes 10 and 12 get here, since fixedWords() turned the others away.
                default:
                    n.profile = wordAt(bytes, 2);
                    break;
            }
            return n;
        }
    }
    // A command that is too short or has an unknown code also gets here, but its leading zero byte
    // fails the name test, so it ends as UNKNOWN with its bytes kept.
    if (isDeviceName(bytes)) {
        n.kind = TUNING;
        n.name.assign(bytes.begin(), bytes.end());
        return n;
    }
    n.kind = UNKNOWN;
    return n;
}

const std::vector<std::string>& Notification::events() {
    // Has to be kept in step with the words event() returns. Being static, the list outlives every
    // caller that holds the reference.
    static const std::vector<std::string> kEvents = {
            "effect",
            "profile_selected",
            "profile_reset",
            "parameter_set",
            "port_parameter_set",
            "tuning_selected",
            "clients_changed",
            "unknown",
    };
    return kEvents;
}

std::string Notification::event() const {
    switch (kind) {
        case CLIENTS:
            return "clients_changed";
        case TUNING:
            return "tuning_selected";
        case UNKNOWN:
            return "unknown";
        case COMMAND:
            break;
    }
    switch (code) {
        case 0:
            return "effect";
        case 1:
            return "parameter_set";
        case 2:
            return "port_parameter_set";
        case 10:
            return "profile_selected";
        case 12:
            return "profile_reset";
        // decode() does not produce such a code; this covers a record filled in by hand.
        default:
            return "unknown";
    }
}

std::string Notification::toJson() const {
    const std::string head = jsonMember("event", jsonString(event()));
    switch (kind) {
        case CLIENTS:
            return jsonObject({jsonMember("kind", jsonString("clients")), head});
        case TUNING:
            // The port stays null until the caller has set it, since decode() leaves it at -1.
            return jsonObject({jsonMember("kind", jsonString("tuning")), head,
                               jsonMember("port", port >= 0 ? jsonString(portName(port)) : "null"),
                               jsonMember("name", jsonString(name))});
        case UNKNOWN:
            return jsonObject({jsonMember("kind", jsonString("unknown")), head,
                               jsonMember("bytes", jsonString(hexOf(bytes)))});
        case COMMAND:
            break;
    }
    std::vector<std::string> members = {jsonMember("kind", jsonString("command")), head,
                                        jsonMember("code", std::to_string(code))};
    switch (code) {
        case 0:
            members.push_back(jsonMember("value", std::to_string(value)));
            break;
        case 1:
        case 2:
            members.push_back(jsonMember("profile", std::to_string(profile)));
            if (code == 2) {
                members.push_back(jsonMember("port", jsonString(portName(port))));
            }
            members.push_back(jsonMember("parameter", std::to_string(parameter)));
            members.push_back(jsonMember("values", jsonInts(values)));
            // A reader can tell three states apart: no "stored" member when nobody asked, null
            // when nothing could be read, and an array when the values were read.
            if (storedState != NOT_READ) {
                members.push_back(
                        jsonMember("stored", storedState == READ ? jsonInts(stored) : "null"));
            }
            break;
        default:
            members.push_back(jsonMember("profile", std::to_string(profile)));
            // stored[0] is read only after the test for an empty list. A reset, code 12, gives
            // just its profile, even when stored values are set.
            if (code == 10 && storedState == READ && !stored.empty()) {
                members.push_back(jsonMember("selected", std::to_string(stored[0])));
            }
            break;
    }
    return jsonObject(members);
}

std::string Notification::toText() const {
    switch (kind) {
        case CLIENTS:
            return "clients changed";
        case TUNING:
            return "tuning selected: " + name +
                   (port >= 0 ? " on " + portName(port) : std::string(" (on no port)"));
        case UNKNOWN:
            return "unknown notification " + hexOf(bytes);
        case COMMAND:
            break;
    }
    switch (code) {
        case 0:
            // The service switches on for any value above 0.
            return std::string("effect ") + (value > 0 ? "on" : "off");
        case 1:
        case 2: {
            // The number comes from the buffer and may be outside the table, so p can be null; 100
            // is in the table with an empty name. In both cases only the number is printed.
            const PublicParameter* p = publicParameter(parameter);
            std::string out =
                    code == 1 ? "parameter set: profile " : "port parameter set: profile ";
            out += std::to_string(profile);
            if (code == 2) {
                out += ", port " + portName(port);
            }
            out += ", " + std::to_string(parameter);
            if (p != nullptr && p->name[0] != '\0') {
                out += " " + std::string(p->name);
            }
            out += ", requested" + spaced(values);
            // Requested and stored values can differ, as when 20 is sent for parameter 107, whose
            // limit is 16: "requested 20, stored 16".
            if (storedState == READ) {
                out += ", stored" + spaced(stored);
            } else if (storedState == NONE) {
                out += " (" + storedNote + ")";
            }
            return out;
        }
        // With profile 5 requested and 2 read back, the line is "profile selected: 5 (not
        // selected; selected: 2)".
        case 10:
            // A refused selection is sent on too: say which profile is selected instead.
            return "profile selected: " + std::to_string(profile) +
                   (storedState == READ && !stored.empty() && stored[0] != profile
                            ? " (not selected; selected: " + std::to_string(stored[0]) + ")"
                            : std::string());
        case 12:
            return "profile reset: " + std::to_string(profile);
        default:
            return "unknown command " + std::to_string(code) + ": " + hexOf(bytes);
    }
}

}  // namespace nmsctl
