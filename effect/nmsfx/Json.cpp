/*
 * Builds JSON text by concatenation, from the inside out: string(), number() and boolean() give
 * finished leaves, which member(), object() and array() wrap without looking at them. Only
 * string() quotes and escapes, so plain text must go through it first.
 */
#include "effect/nmsfx/Json.h"

#include <cmath>
#include <cstdio>

namespace nmsfx {

namespace {

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        out += (i ? ", " : "") + items[i];
    }
    return out;
}

}  // namespace

std::string Json::string(const std::string& text) {
    std::string out = "\"";
    // Read as unsigned, the bytes of non-ASCII UTF-8 text (0x80 and up) stay above 0x20 and pass
    // through unchanged; as a signed char they would be negative and get escaped.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string Json::number(double value) {
    if (!std::isfinite(value)) {
        // JSON has no way to write infinity or NaN.
        return "null";
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%.10g", value);
    return text;
}

std::string Json::boolean(bool value) {
    return value ? "true" : "false";
}

std::string Json::strings(const std::vector<std::string>& items) {
    std::vector<std::string> quoted;
    for (const std::string& s : items) {
        quoted.push_back(string(s));
    }
    return array(quoted);
}

std::string Json::member(const std::string& key, const std::string& value) {
    return string(key) + ": " + value;
}

std::string Json::object(const std::vector<std::string>& members) {
    return "{" + joined(members) + "}";
}

std::string Json::array(const std::vector<std::string>& items) {
    return "[" + joined(items) + "]";
}

}  // namespace nmsfx
