/*
 * Sets a cursor's bounds once, collapsing them to nothing for unusable input.
 */
#include "paramstore/ParserBuffer.h"

namespace nuvora {

ParserBuffer::ParserBuffer(const void* data, int32_t size)
    : mData(static_cast<const uint8_t*>(data)),
      mEnd(mData + (data != nullptr && size > 0 ? size : 0)),
      mCursor(mData) {}

}  // namespace nuvora
