#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "paramstore/Export.h"

namespace nuvora {

class EffectParamParser;

// A bounded read cursor over a buffer it does not own. Nothing is ever read outside [0, size).
// The accessors are inline: the parser calls them for every word of a parameter set.
class NPE_PARAMSTORE_EXPORT ParserBuffer {
  public:
    // A null data pointer or a negative size gives an empty buffer.
    ParserBuffer(const void* data, int32_t size);

    // Moves the cursor n bytes forward. False, with the cursor unchanged, when n is negative or
    // fewer than n bytes are left.
    bool skip(int32_t n) {
        if (n < 0 || n > mEnd - mCursor) {
            return false;
        }
        mCursor += n;
        return true;
    }

    // Reads the native 32-bit word at the cursor and moves past it. False, with the cursor
    // unchanged and *out untouched, when fewer than four bytes are left.
    bool readInt32(int32_t* out) {
        if (mEnd - mCursor < static_cast<ptrdiff_t>(sizeof(int32_t))) {
            return false;
        }
        memcpy(out, mCursor, sizeof(int32_t));
        mCursor += sizeof(int32_t);
        return true;
    }

    // Bytes left after the cursor.
    int32_t remaining() const { return static_cast<int32_t>(mEnd - mCursor); }

    const uint8_t* data() const { return mData; }
    int32_t size() const { return static_cast<int32_t>(mEnd - mData); }
    int32_t offset() const { return static_cast<int32_t>(mCursor - mData); }
    void rewind() { mCursor = mData; }

  private:
    // The parser advances over entries it has already bounds-checked itself.
    friend class EffectParamParser;

    // mData <= mCursor <= mEnd always holds. The cursor is kept as a pointer, not an offset, so
    // that walking entries is one addition per entry.
    const uint8_t* mData;
    const uint8_t* mEnd;
    const uint8_t* mCursor;
};

}  // namespace nuvora
