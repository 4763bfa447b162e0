#pragma once

#include <stddef.h>
#include <stdint.h>

namespace nuvora {

// Identifier of an effect parameter wherever it leaves the service: the parameter's code of three
// or four ASCII letters, lower-cased and packed little-endian into 32 bits (a three-letter code
// has 0 in the top byte), so that its bytes in memory spell the code.
typedef int32_t NpeParameterId;

// Packs a code text into its identifier. Case does not matter. A null or empty text and a text
// longer than four characters give 0, which no effect parameter uses.
constexpr NpeParameterId packNpeParameterId(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    size_t n = 0;
    while (n <= 4 && text[n] != '\0') {
        ++n;
    }
    if (n == 0 || n > 4) {
        return 0;
    }
    uint32_t id = 0;
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = static_cast<unsigned char>(text[i]);
        if (c >= 'A' && c <= 'Z') {
            c += 'a' - 'A';
        }
        id += c << (8 * i);
    }
    return static_cast<NpeParameterId>(id);
}

}  // namespace nuvora
