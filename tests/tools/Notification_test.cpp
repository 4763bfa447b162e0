#include "tools/nmsctl/Notification.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace nmsctl {
namespace {

std::vector<uint8_t> words(uint8_t code, const std::vector<int32_t>& rest) {
    std::vector<uint8_t> out = {0, 0, 0, code};
    for (int32_t w : rest) {
        for (int i = 0; i < 4; ++i) {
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
    const Case cases[] = {
            {"client set",
             {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
             R"({"kind": "clients"})",
             "clients"},
            {"switch", words(0, {1, 1}), R"({"kind": "command", "code": 0, "value": 1})",
             "command 0 value 1"},
            {"profile parameter", words(1, {0, 2, 110, -576, 12}),
             R"({"kind": "command", "code": 1, "profile": 2, "parameter": 110, "values": [-576, 12]})",
             "command 1 profile 2 parameter 110 values -576 12"},
            {"no values", words(1, {0, 0, 103}),
             R"({"kind": "command", "code": 1, "profile": 0, "parameter": 103, "values": []})",
             "command 1 profile 0 parameter 103 values"},
            {"port parameter", words(2, {0, 1, 5, 108, 7}),
             R"({"kind": "command", "code": 2, "profile": 1, "port": "usb", "parameter": 108, "values": [7]})",
             "command 2 profile 1 port usb parameter 108 values 7"},
            {"select with reply", words(10, {9, 9}),
             R"({"kind": "command", "code": 10, "profile": 9})", "command 10 profile 9"},
            {"reset", words(12, {1, 1}), R"({"kind": "command", "code": 12, "profile": 1})",
             "command 12 profile 1"},
            {"tuning name",
             {'u', 's', 'b', '_', 'h', 's'},
             R"({"kind": "tuning", "port": null, "name": "usb_hs"})",
             "tuning ? usb_hs"},
            // Cut commands, unknown codes and a code in the wrong byte are not commands.
            {"cut code 1", words(1, {0, 2}),
             R"({"kind": "unknown", "bytes": "000000010000000002000000"})",
             "unknown 000000010000000002000000"},
            {"unknown code", words(7, {}), R"({"kind": "unknown", "bytes": "00000007"})",
             "unknown 00000007"},
            {"code in byte 0",
             {1, 0, 0, 0, 0, 0, 0, 0},
             R"({"kind": "unknown", "bytes": "0100000000000000"})",
             "unknown 0100000000000000"},
            {"empty", {}, R"({"kind": "unknown", "bytes": ""})", "unknown "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Notification n = Notification::decode(c.bytes);
        EXPECT_EQ(c.json, n.toJson());
        EXPECT_EQ(c.text, n.toText());
    }
}

TEST(NotificationTest, TuningNotice_NamesThePortTheCallerFound) {
    Notification n = Notification::decode({'h', 'd', 'm', 'i'});
    n.port = 1;
    EXPECT_EQ(R"({"kind": "tuning", "port": "hdmi", "name": "hdmi"})", n.toJson());
    // A name with a quote stays valid JSON.
    n = Notification::decode({'a', '"', 'b'});
    EXPECT_EQ(R"({"kind": "tuning", "port": null, "name": "a\"b"})", n.toJson());
}

}  // namespace
}  // namespace nmsctl
