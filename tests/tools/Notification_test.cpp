/*
 * Checks how raw notification buffers become events and how these are printed as JSON and as text.
 * A test builds the bytes, passes them to Notification::decode and compares toJson() and toText()
 * with exact strings. Some facts are not in the buffer: the port of a tuning, and what was stored
 * after a request. The caller sets those fields between decoding and printing, and the tests do
 * the same. The last test ties the events that decoding yields to the list from events().
 */
#include "tools/nmsctl/Notification.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace nmsctl {
namespace {

// Builds a command buffer with mixed byte order: the code is in the last of the first four bytes,
// and the words after it have their lowest byte first. words(1, {0, 2}) gives 00000001 00000000
// 02000000 in hex.
std::vector<uint8_t> words(uint8_t code, const std::vector<int32_t>& rest) {
    std::vector<uint8_t> out = {0, 0, 0, code};
    for (int32_t w : rest) {
        for (int i = 0; i < 4; ++i) {
            // Made unsigned before the shift, so a negative word yields its two's complement
            // bytes: -3 becomes FD FF FF FF.
            out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(w) >> (8 * i)));
        }
    }
    return out;
}

TEST(NotificationTest, Decode_EveryKindOfBuffer) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string json;
        std::string text;
    };
    // In the code 1 rows the second word is the profile, the third the parameter and the rest are
    // values: {0, 2, 110, -576, 12} is profile 2, parameter 110, values -576 and 12. Code 2 has
    // the port between profile and parameter, so {0, 1, 5, 108, 7} is profile 1, port 5 (usb),
    // parameter 108, value 7. The leading word does not appear in the output. A parameter without
    // a known name, such as 100, is printed as its number.
    const Case cases[] = {
            {"client set",
             {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
             R"({"kind": "clients", "event": "clients_changed"})",
             "clients changed"},
            {"switch", words(0, {1, 1}),
             R"({"kind": "command", "event": "effect", "code": 0, "value": 1})", "effect on"},
            // The service switches on for any value above 0 only.
            {"switch off", words(0, {-3, -3}),
             R"({"kind": "command", "event": "effect", "code": 0, "value": -3})", "effect off"},
            {"profile parameter", words(1, {0, 2, 110, -576, 12}),
             R"({"kind": "command", "event": "parameter_set", "code": 1, "profile": 2, "parameter": 110, "values": [-576, 12]})",
             "parameter set: profile 2, 110 geq_gain, requested -576 12"},
            {"no values", words(1, {0, 0, 103}),
             R"({"kind": "command", "event": "parameter_set", "code": 1, "profile": 0, "parameter": 103, "values": []})",
             "parameter set: profile 0, 103 volume_leveler_enable, requested"},
            {"unknown parameter", words(1, {0, 0, 100, 1}),
             R"({"kind": "command", "event": "parameter_set", "code": 1, "profile": 0, "parameter": 100, "values": [1]})",
             "parameter set: profile 0, 100, requested 1"},
            {"port parameter", words(2, {0, 1, 5, 108, 7}),
             R"({"kind": "command", "event": "port_parameter_set", "code": 2, "profile": 1, "port": "usb", "parameter": 108, "values": [7]})",
             "port parameter set: profile 1, port usb, 108 dialog_enhancer_amount, requested 7"},
            {"select with reply", words(10, {9, 9}),
             R"({"kind": "command", "event": "profile_selected", "code": 10, "profile": 9})",
             "profile selected: 9"},
            {"reset", words(12, {1, 1}),
             R"({"kind": "command", "event": "profile_reset", "code": 12, "profile": 1})",
             "profile reset: 1"},
            {"tuning name",
             {'u', 's', 'b', '_', 'h', 's'},
             R"({"kind": "tuning", "event": "tuning_selected", "port": null, "name": "usb_hs"})",
             "tuning selected: usb_hs (on no port)"},
            // Cut commands, unknown codes and a code in the wrong byte are not commands.
            {"cut code 1", words(1, {0, 2}),
             R"({"kind": "unknown", "event": "unknown", "bytes": "000000010000000002000000"})",
             "unknown notification 000000010000000002000000"},
            {"unknown code", words(7, {}),
             R"({"kind": "unknown", "event": "unknown", "bytes": "00000007"})",
             "unknown notification 00000007"},
            {"code in byte 0",
             {1, 0, 0, 0, 0, 0, 0, 0},
             R"({"kind": "unknown", "event": "unknown", "bytes": "0100000000000000"})",
             "unknown notification 0100000000000000"},
            {"empty",
             {},
             R"({"kind": "unknown", "event": "unknown", "bytes": ""})",
             "unknown notification "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Notification n = Notification::decode(c.bytes);
        // Both forms come from one decoded object, so they cannot differ because of the decoding.
        EXPECT_EQ(c.json, n.toJson());
        EXPECT_EQ(c.text, n.toText());
    }
}

TEST(NotificationTest, TuningNotice_NamesThePortTheCallerFound) {
    Notification n = Notification::decode({'h', 'd', 'm', 'i'});
    // The buffer holds nothing but the name, and decoding leaves the port unset, which prints as
    // null. Here the name and port 1 both read "hdmi", so the two are told apart by their place in
    // the output.
    n.port = 1;
    EXPECT_EQ(R"({"kind": "tuning", "event": "tuning_selected", "port": "hdmi", "name": "hdmi"})",
              n.toJson());
    EXPECT_EQ("tuning selected: hdmi on hdmi", n.toText());
    // A name with a quote stays valid JSON.
    n = Notification::decode({'a', '"', 'b'});
    // Assigning a newly decoded object also drops the port set above, hence null again.
    EXPECT_EQ(R"({"kind": "tuning", "event": "tuning_selected", "port": null, "name": "a\"b"})",
              n.toJson());
}

// What was read back is printed next to what was asked for. For parameters it appears under
// "stored" as a list, for a profile selection under "selected" as one number.
TEST(NotificationTest, WhatTheCallerRead_StandsBesideTheRequest) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        Notification::StoredState state;
        std::vector<int32_t> stored;
        std::string note;
        std::string json;
        std::string text;
    };
    // In the limited row 20 was requested and 16 is stored, and both are shown. NONE gives
    // "stored": null and puts the note in the text, whereas a notification whose state was not
    // touched, as in the decode test, has no such key. A selection adds a remark to the text when
    // the profiles differ (9 requested, 2 selected) and stays short when they agree.
    const Case cases[] = {
            {"limited",
             words(1, {0, 0, 108, 20}),
             Notification::READ,
             {16},
             "",
             R"({"kind": "command", "event": "parameter_set", "code": 1, "profile": 0, "parameter": 108, "values": [20], "stored": [16]})",
             "parameter set: profile 0, 108 dialog_enhancer_amount, requested 20, stored 16"},
            {"unreadable",
             words(2, {0, 3, 5, 108, 7}),
             Notification::NONE,
             {},
             "no such profile",
             R"({"kind": "command", "event": "port_parameter_set", "code": 2, "profile": 3, "port": "usb", "parameter": 108, "values": [7], "stored": null})",
             "port parameter set: profile 3, port usb, 108 dialog_enhancer_amount, requested 7 "
             "(no such profile)"},
            {"refused selection",
             words(10, {9, 9}),
             Notification::READ,
             {2},
             "",
             R"({"kind": "command", "event": "profile_selected", "code": 10, "profile": 9, "selected": 2})",
             "profile selected: 9 (not selected; selected: 2)"},
            {"selection",
             words(10, {2, 2}),
             Notification::READ,
             {2},
             "",
             R"({"kind": "command", "event": "profile_selected", "code": 10, "profile": 2, "selected": 2})",
             "profile selected: 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Notification n = Notification::decode(c.bytes);
        // Set after decode, which returns a whole new object and would overwrite them.
        n.storedState = c.state;
        n.stored = c.stored;
        n.storedNote = c.note;
        EXPECT_EQ(c.json, n.toJson());
        EXPECT_EQ(c.text, n.toText());
    }
}

// Works in both directions: a decoded event missing from the list fails, and so does a listed
// event that no buffer here produces. A new event therefore needs a buffer of its own below.
TEST(NotificationTest, EveryEventIsNamedInTheList) {
    // The list is what --kind accepts: each decoded kind must be in it.
    const std::vector<std::vector<uint8_t>> buffers = {
            {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
            words(0, {1, 1}),
            words(1, {0, 0, 103}),
            words(2, {0, 0, 0, 103}),
            words(10, {1, 1}),
            words(12, {1, 1}),
            {'u', 's', 'b'},
            words(7, {}),
    };
    std::vector<std::string> seen;
    for (const auto& b : buffers) {
        seen.push_back(Notification::decode(b).event());
    }
    std::vector<std::string> listed = Notification::events();
    // Both sides are sorted, so the order of events() is free. Duplicates are kept and would show
    // up as a difference, which is why the buffers yield eight different events.
    std::sort(listed.begin(), listed.end());
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(listed, seen);
}

}  // namespace
}  // namespace nmsctl
