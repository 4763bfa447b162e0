#pragma once

#include <cctype>
#include <string>

namespace nms {

// text with its ASCII letters in lower case.
inline std::string lowered(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

}  // namespace nms
