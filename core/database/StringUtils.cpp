// Turns setting text into integers and pieces, and back. Both the single-number and the list
// readers rest on parseInt, which works on a character range rather than a string, so lists are
// read without copying each piece. Malformed numbers never fail; they read as 0.
#define LOG_TAG "DatabaseHelper"

#include "core/database/StringUtils.h"

#include <log/log.h>

#include <cctype>
#include <climits>
#include <cstring>

namespace nuvora {

namespace {

// The first digit of the number [begin, end) starts with, or null; *negative tells the sign.
const char* numberStart(const char* begin, const char* end, bool* negative) {
    const char* p = begin;
    // The cast matters: isspace and isdigit are undefined for negative char values, which bytes
    // above 127 become where char is signed.
    while (p < end && std::isspace(static_cast<unsigned char>(*p))) {
        ++p;
    }
    *negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        *negative = *p == '-';
        ++p;
    }
    // A sign alone, or a sign followed by a space, gives null.
    if (p < end && std::isdigit(static_cast<unsigned char>(*p))) {
        return p;
    }
    return nullptr;
}

// string2int of the text [begin, end).
int parseInt(const char* begin, const char* end) {
    bool negative = false;
    const char* p = numberStart(begin, end, &negative);
    if (p == nullptr) {
        return 0;
    }
    // Accumulated as a negative magnitude so that INT_MIN is reachable; saturates on overflow.
    int64_t value = 0;
    for (; p < end && std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        value = value * 10 - (*p - '0');
        // One below INT_MIN marks overflow, and further digits come back to the same mark, so the
        // 64-bit value cannot overflow however long the text is.
        if (value < static_cast<int64_t>(INT_MIN)) {
            value = static_cast<int64_t>(INT_MIN) - 1;
        }
    }
    if (negative) {
        return value < INT_MIN ? INT_MIN : static_cast<int>(value);
    }
    // For "2147483648" value is -2147483648, whose negation exceeds INT_MAX and is clamped to
    // 2147483647; with a minus sign the same digits give INT_MIN exactly.
    return -value > INT_MAX ? INT_MAX : static_cast<int>(-value);
}

}  // namespace

std::vector<std::string> split_string(const std::string& s, const std::string& separator) {
    std::vector<std::string> pieces;
    // find would match an empty separator at every position without advancing, so the loop would
    // never end.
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
    // Compared after the comma is gone, so "enable=true," gives "1". The match is exact and
    // case-sensitive.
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
    return parseInt(s.data(), s.data() + s.size());
}

bool startsWithNumber(const std::string& s) {
    bool negative = false;
    return numberStart(s.data(), s.data() + s.size(), &negative) != nullptr;
}

std::vector<int32_t> string_2_int_vector(const std::string& s) {
    std::vector<int32_t> values;
    appendIntList(s.data(), s.size(), values);
    return values;
}

void appendIntList(const char* text, size_t size, std::vector<int32_t>& values) {
    // The pieces between commas, read in place.
    const char* const end = text + size;
    const char* piece = text;
    // Adds one value more than there are commas: "1,,3" gives 1, 0, 3, and empty text gives a
    // single 0.
    for (;;) {
        const char* comma = piece < end
                                    ? static_cast<const char*>(std::memchr(piece, ',', end - piece))
                                    : nullptr;
        if (comma == nullptr) {
            values.push_back(parseInt(piece, end));
            return;
        }
        values.push_back(parseInt(piece, comma));
        piece = comma + 1;
    }
}

}  // namespace nuvora
