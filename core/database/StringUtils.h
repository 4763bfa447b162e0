#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Text helpers shared by the settings database and the tuning file parser.
namespace nuvora {

// Cuts s at every occurrence of separator and returns the pieces in order, empty ones
// included; a trailing separator yields a trailing empty piece. Without an occurrence (or with
// an empty separator) the result is s alone.
std::vector<std::string> split_string(const std::string& s, const std::string& separator);

// The value part of a "key=value" line: the text after the first "=", with one trailing ","
// removed, and "true"/"false" turned into "1"/"0". A line without "=" gives the empty text
// (logged as an error).
std::string get_string_values(const std::string& line);

// Decimal text of n followed by a line feed.
std::string int2string(int n);

// The leading decimal integer of s: leading white space skipped, an optional sign, digits up to
// the first non-digit. 0 when no digit comes first; values beyond the int range are clamped.
int string2int(const std::string& s);

// True when s (after leading white space and an optional sign) starts with a digit, that is,
// when string2int reads a number from it rather than falling back to 0.
bool startsWithNumber(const std::string& s);

// split_string(s, ",") with string2int applied to every piece.
std::vector<int32_t> string_2_int_vector(const std::string& s);

// string_2_int_vector of the size bytes at text, appended to values; reads the text in place
// (text may be null when size is 0).
void appendIntList(const char* text, size_t size, std::vector<int32_t>& values);

}  // namespace nuvora
