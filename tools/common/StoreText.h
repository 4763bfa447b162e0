#pragma once

#include <stdint.h>
#include <stdio.h>

#include <map>
#include <string>
#include <vector>

namespace nms {

// What the parameter store holds: device -> effect parameter code text -> values, devices
// ascending, codes in alphabetical order.
using StoreContent = std::map<uint32_t, std::map<std::string, std::vector<int32_t>>>;

// An output device as the tools print it: "0x2".
inline std::string hexDevice(uint32_t device) {
    char hex[16];
    snprintf(hex, sizeof(hex), "0x%x", device);
    return hex;
}

// The store as text: "version N", then per device "device 0x…" and one line per parameter,
// its code and its values.
inline std::string storeText(int32_t version, const StoreContent& content) {
    std::string out = "version " + std::to_string(version) + "\n";
    for (const auto& [device, params] : content) {
        out += "device " + hexDevice(device) + "\n";
        for (const auto& [code, values] : params) {
            out += "  " + code;
            for (int32_t v : values) {
                out += " " + std::to_string(v);
            }
            out += "\n";
        }
    }
    return out;
}

// The store as one JSON object, codes in lower case:
// {"version": N, "devices": [{"device": "0x2", "params": {"dom": [1, 0, 0], ...}}, ...]}.
// nmstune render --json and nmsctl params --json both print exactly this.
inline std::string storeJson(int32_t version, const StoreContent& content) {
    std::string out = "{\"version\": " + std::to_string(version) + ", \"devices\": [";
    bool firstDevice = true;
    for (const auto& [device, params] : content) {
        out += std::string(firstDevice ? "" : ", ") + "{\"device\": \"" + hexDevice(device) +
               "\", \"params\": {";
        firstDevice = false;
        bool firstParam = true;
        for (const auto& [code, values] : params) {
            std::string name = code;
            for (char& c : name) {
                if (c >= 'A' && c <= 'Z') {
                    c = static_cast<char>(c - 'A' + 'a');
                }
            }
            out += std::string(firstParam ? "" : ", ") + "\"" + name + "\": [";
            firstParam = false;
            for (size_t i = 0; i < values.size(); ++i) {
                out += (i ? ", " : "") + std::to_string(values[i]);
            }
            out += "]";
        }
        out += "}}";
    }
    return out + "]}\n";
}

}  // namespace nms
