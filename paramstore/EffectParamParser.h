#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "paramstore/Export.h"
#include "paramstore/NpeParameterId.h"
#include "paramstore/ParserBuffer.h"

namespace nuvora {

// Reads a parameter-set buffer: a header of two 32-bit words (active device id, entry count N)
// followed by N entries of [device id, parameter id, value count n, n values], all native 32-bit
// words without padding. Values are not copied: entryValues() points into the buffer.
//
// Use: validate(), then begin(), then next() until it returns false, reading the entry accessors
// after each true. The buffer must stay unchanged while it is parsed.
class NPE_PARAMSTORE_EXPORT EffectParamParser {
  public:
    // A null data pointer or a negative size gives an empty buffer.
    EffectParamParser(const void* data, int32_t size);

    // True when the buffer has a complete header and at least N complete entries; bytes after
    // the last entry are ignored. Logs the reason of a rejection. Leaves the cursor wherever the
    // check stopped.
    bool validate();

    // Rewinds and reads the header. False (with a log) when the header is incomplete.
    bool begin();

    // Reads the next entry. False at the end (no log) and for an incomplete entry (with a log).
    // Inline, because callers walk every entry of a set; incomplete entries go out of line.
    bool next() {
        if (mIndex >= mAnnounced) {
            return false;
        }
        // Words go through locals first: a field written by memcpy would be read back from memory
        // on the path to the next entry.
        const uint8_t* header = mBuffer.mCursor;
        const ptrdiff_t left = mBuffer.mEnd - header - kEntryHeaderBytes;
        if (left >= 0) {
            int32_t device;
            int32_t param;
            uint32_t count;
            memcpy(&device, header, sizeof(device));
            memcpy(&param, header + 4, sizeof(param));
            memcpy(&count, header + 8, sizeof(count));
            // Unsigned: a negative count reads as a huge one and fails the same test; 64-bit so
            // that 4 * count cannot wrap.
            const uint64_t bytes = static_cast<uint64_t>(count) * 4;
            if (bytes <= static_cast<uint64_t>(left)) {
                mBuffer.mCursor = header + kEntryHeaderBytes + bytes;
                mEntryDevice = device;
                mEntryParam = param;
                mEntryCount = static_cast<int32_t>(count);
                mEntryValues = reinterpret_cast<const int32_t*>(header + kEntryHeaderBytes);
                ++mIndex;
                return true;
            }
        }
        // Returning false here rather than the call's result keeps the call off the walking path,
        // so a caller's loop can hold the cursor in a register.
        logIncompleteEntry();
        return false;
    }

    int32_t activeDevice() const { return mActiveDevice; }
    int32_t announced() const { return mAnnounced; }
    // Number of entries read completely since the last begin() or validate().
    int32_t index() const { return mIndex; }

    // The current entry; valid after a next() that returned true, until the next call.
    // entryValues() points into the caller's buffer, which senders keep 4-byte aligned.
    int32_t entryDevice() const { return mEntryDevice; }
    NpeParameterId entryParam() const { return mEntryParam; }
    int32_t entryCount() const { return mEntryCount; }
    const int32_t* entryValues() const { return mEntryValues; }

  private:
    static constexpr int32_t kEntryHeaderBytes = 12;

    bool readHeader();
    // Reads the entry at the cursor word by word and logs which part of it is missing.
    void logIncompleteEntry();

    ParserBuffer mBuffer;
    int32_t mActiveDevice;
    int32_t mAnnounced;
    int32_t mIndex;
    int32_t mEntryDevice;
    NpeParameterId mEntryParam;
    int32_t mEntryCount;
    const int32_t* mEntryValues;
};

}  // namespace nuvora
