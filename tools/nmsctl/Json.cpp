/*
 * Builds JSON text from the inside out: strings and numbers first, then members, then the objects
 * and arrays around them. Only jsonString() escapes, and jsonMember() uses it for the key; other
 * pieces go in exactly as given.
 */
#include "tools/nmsctl/Json.h"

#include <stdio.h>

namespace nmsctl {

namespace {

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        out += (i ? ", " : "") + parts[i];
    }
    return out;
}

}  // namespace

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7f) {
            char escaped[8];
            snprintf(escaped, sizeof(escaped), "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string jsonInts(const std::vector<int32_t>& values) {
    std::vector<std::string> items;
    items.reserve(values.size());
    for (int32_t v : values) {
        items.push_back(std::to_string(v));
    }
    return jsonArray(items);
}

std::string jsonBool(bool value) {
    return value ? "true" : "false";
}

std::string jsonMember(const std::string& key, const std::string& value) {
    return jsonString(key) + ": " + value;
}

std::string jsonObject(const std::vector<std::string>& members) {
    return "{" + joined(members) + "}";
}

std::string jsonArray(const std::vector<std::string>& items) {
    return "[" + joined(items) + "]";
}

}  // namespace nmsctl
