/*
 * Converts a frame header between its struct form and 32 little-endian bytes, which read the same
 * on hosts of either byte order.
 */
#include "platform/hidl/FrameHeader.h"

#include <endian.h>
#include <string.h>

namespace android {
namespace hardware {

void FrameHeader::encode(uint8_t* out) const {
    const uint32_t words[8] = {htole32(payloadSize),     htole32(kind), htole32(sequence),
                               htole32(handle),          htole32(code), htole32(flags),
                               htole32(descriptorCount), htole32(chain)};
    memcpy(out, words, kSize);
}

// Fields are filled by position, so the word order here, in encode() and in the struct must change
// together.
FrameHeader FrameHeader::decode(const uint8_t* in) {
    uint32_t words[8];
    // Copying also lets in have any alignment.
    memcpy(words, in, kSize);
    return FrameHeader{le32toh(words[0]), le32toh(words[1]), le32toh(words[2]), le32toh(words[3]),
                       le32toh(words[4]), le32toh(words[5]), le32toh(words[6]), le32toh(words[7])};
}

}  // namespace hardware
}  // namespace android
