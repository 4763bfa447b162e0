#include "paramstore/ParserBuffer.h"

#include <string.h>

namespace nuvora {

ParserBuffer::ParserBuffer(const void* data, int32_t size)
    : mData(static_cast<const uint8_t*>(data)),
      mSize(data != nullptr && size > 0 ? size : 0),
      mOffset(0) {}

bool ParserBuffer::skip(int32_t n) {
    // 64-bit so that offset + n cannot overflow.
    if (n < 0 || static_cast<int64_t>(mOffset) + n > mSize) {
        return false;
    }
    mOffset += n;
    return true;
}

bool ParserBuffer::readInt32(int32_t* out) {
    const int32_t at = mOffset;
    if (!skip(sizeof(int32_t))) {
        return false;
    }
    memcpy(out, mData + at, sizeof(int32_t));
    return true;
}

}  // namespace nuvora
