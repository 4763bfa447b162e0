#define LOG_TAG "DatabaseHelper"

#include "core/database/StringUtils.h"

#include <log/log.h>

#include <cctype>
#include <climits>

namespace nuvora {

namespace {

// Position of the first digit of the number s starts with, or npos; *negative tells the sign.
std::string::size_type numberStart(const std::string& s, bool* negative) {
    std::string::size_type i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) {
        ++i;
    }
    *negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        *negative = s[i] == '-';
        ++i;
    }
    if (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
        return i;
    }
    return std::string::npos;
}

}  // namespace

std::vector<std::string> split_string(const std::string& s, const std::string& separator) {
    std::vector<std::string> pieces;
    if (separator.empty()) {
        pieces.push_back(s);
        return pieces;
    }
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type pos = s.find(separator, start);
        if (pos == std::string::npos) {
            pieces.push_back(s.substr(start));
            return pieces;
        }
        pieces.push_back(s.substr(start, pos - start));
        start = pos + separator.size();
    }
}

std::string get_string_values(const std::string& line) {
    const std::string::size_type eq = line.find('=');
    if (eq == std::string::npos) {
        ALOGE("invalid string value");
        return std::string();
    }
    std::string value = line.substr(eq + 1);
    if (!value.empty() && value.back() == ',') {
        value.pop_back();
    }
    if (value == "true") {
        return "1";
    }
    if (value == "false") {
        return "0";
    }
    return value;
}

std::string int2string(int n) {
    return std::to_string(n) + "\n";
}

int string2int(const std::string& s) {
    bool negative = false;
    std::string::size_type i = numberStart(s, &negative);
    if (i == std::string::npos) {
        return 0;
    }
    // Accumulated as a negative magnitude so that INT_MIN is reachable; saturates on overflow.
    int64_t value = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        value = value * 10 - (s[i] - '0');
        if (value < static_cast<int64_t>(INT_MIN)) {
            value = static_cast<int64_t>(INT_MIN) - 1;
        }
    }
    if (negative) {
        return value < INT_MIN ? INT_MIN : static_cast<int>(value);
    }
    return -value > INT_MAX ? INT_MAX : static_cast<int>(-value);
}

bool startsWithNumber(const std::string& s) {
    bool negative = false;
    return numberStart(s, &negative) != std::string::npos;
}

std::vector<int32_t> string_2_int_vector(const std::string& s) {
    std::vector<int32_t> values;
    for (const std::string& piece : split_string(s, ",")) {
        values.push_back(string2int(piece));
    }
    return values;
}

}  // namespace nuvora
