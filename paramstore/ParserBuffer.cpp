#include "paramstore/ParserBuffer.h"

namespace nuvora {

ParserBuffer::ParserBuffer(const void* data, int32_t size)
    : mData(static_cast<const uint8_t*>(data)),
      mSize(data != nullptr && size > 0 ? size : 0),
      mOffset(0) {}

}  // namespace nuvora
