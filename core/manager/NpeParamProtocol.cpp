#include "core/manager/NpeParamProtocol.h"

#include <string.h>

namespace android {

namespace {

constexpr size_t kWordSize = sizeof(int32_t);

// Bytes needed by the fixed fields of each command code; 0 for a code outside the table.
size_t commandHeaderSize(uint32_t code) {
    switch (code) {
        case NpeParamProtocol::COMMAND_SET_ON:
        case NpeParamProtocol::COMMAND_SELECT_PROFILE:
        case NpeParamProtocol::COMMAND_RESET_PROFILE:
            return 3 * kWordSize;
        case NpeParamProtocol::COMMAND_SET_PARAMETER:
            return 4 * kWordSize;
        case NpeParamProtocol::COMMAND_SET_PORT_PARAMETER:
            return 5 * kWordSize;
        default:
            return 0;
    }
}

// Bytes needed by the fixed fields of each query code; 0 for a code outside the table.
size_t queryHeaderSize(uint32_t code) {
    switch (code) {
        case NpeParamProtocol::QUERY_ON:
        case NpeParamProtocol::QUERY_NUM_PROFILES:
        case NpeParamProtocol::QUERY_SELECTED_PROFILE:
        case NpeParamProtocol::QUERY_MONO_SPEAKER:
            return kWordSize;
        case NpeParamProtocol::QUERY_PROFILE_MODIFIED:
            return 2 * kWordSize;
        case NpeParamProtocol::QUERY_PORT_PARAMETER:
            // The profile and port share the first byte of word 2.
            return 2 * kWordSize + 1;
        case NpeParamProtocol::QUERY_PARAMETER:
            return 3 * kWordSize;
        default:
            return 0;
    }
}

int32_t wordAt(const uint8_t* bytes, size_t index) {
    int32_t value;
    memcpy(&value, bytes + index * kWordSize, kWordSize);
    return value;
}

// Starts a decoding: out is reset, then gets the buffer's code once the code is known, also
// when the buffer is too short. UNKNOWN_CODE for a bad code word or a code outside the table of
// header sizes, TRUNCATED (with the size needed) for a buffer shorter than the fixed fields of
// its code, OK otherwise.
template <typename Decoded>
NpeParamProtocol::Result readHeader(const void* data, size_t size, size_t (*headerSize)(uint32_t),
                                    Decoded* out, size_t* header, size_t* needed) {
    *out = Decoded();
    uint32_t code;
    if (!NpeParamProtocol::readCode(data, size, &code)) {
        return NpeParamProtocol::Result::UNKNOWN_CODE;
    }
    *header = headerSize(code);
    if (*header == 0) {
        return NpeParamProtocol::Result::UNKNOWN_CODE;
    }
    out->code = code;
    if (size < *header) {
        if (needed != nullptr) {
            *needed = *header;
        }
        return NpeParamProtocol::Result::TRUNCATED;
    }
    return NpeParamProtocol::Result::OK;
}

}  // namespace

bool NpeParamProtocol::readCode(const void* data, size_t size, uint32_t* code) {
    if (data == nullptr || size < kWordSize) {
        return false;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 0) {
        return false;
    }
    *code = bytes[3];
    return true;
}

NpeParamProtocol::Result NpeParamProtocol::decodeCommand(const void* data, size_t size,
                                                         Command* out, size_t* needed) {
    size_t header = 0;
    const Result result = readHeader(data, size, commandHeaderSize, out, &header, needed);
    if (result != Result::OK) {
        return result;
    }
    const uint32_t code = out->code;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    switch (code) {
        case COMMAND_SET_ON:
        case COMMAND_SELECT_PROFILE:
        case COMMAND_RESET_PROFILE:
            out->value = wordAt(bytes, 2);
            break;
        case COMMAND_SET_PARAMETER:
            out->profile = wordAt(bytes, 2);
            out->parameter = wordAt(bytes, 3);
            break;
        case COMMAND_SET_PORT_PARAMETER:
            out->profile = wordAt(bytes, 2);
            out->port = wordAt(bytes, 3);
            out->parameter = wordAt(bytes, 4);
            break;
    }
    if (code == COMMAND_SET_PARAMETER || code == COMMAND_SET_PORT_PARAMETER) {
        // Only whole words count; a trailing partial word is ignored.
        const size_t count = (size - header) / kWordSize;
        out->values.resize(count);
        if (count != 0) {
            memcpy(out->values.data(), bytes + header, count * kWordSize);
        }
    }
    return Result::OK;
}

NpeParamProtocol::Result NpeParamProtocol::decodeQuery(const void* data, size_t size, Query* out,
                                                       size_t* needed) {
    size_t header = 0;
    const Result result = readHeader(data, size, queryHeaderSize, out, &header, needed);
    if (result != Result::OK) {
        return result;
    }
    const uint32_t code = out->code;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    switch (code) {
        case QUERY_PARAMETER:
            out->parameter = wordAt(bytes, 1);
            out->profile = wordAt(bytes, 2);
            break;
        case QUERY_PORT_PARAMETER:
            out->parameter = wordAt(bytes, 1);
            out->profile = bytes[2 * kWordSize] >> 4;
            out->port = bytes[2 * kWordSize] & 0x0F;
            break;
        case QUERY_PROFILE_MODIFIED:
            out->profile = wordAt(bytes, 1);
            break;
    }
    return Result::OK;
}

bool NpeParamProtocol::readWord(const void* data, size_t size, size_t index, int32_t* value) {
    if (data == nullptr || index >= size / kWordSize) {
        return false;
    }
    *value = wordAt(static_cast<const uint8_t*>(data), index);
    return true;
}

bool NpeParamProtocol::writeWord(void* data, size_t size, size_t index, int32_t value) {
    if (data == nullptr || index >= size / kWordSize) {
        return false;
    }
    memcpy(static_cast<uint8_t*>(data) + index * kWordSize, &value, kWordSize);
    return true;
}

bool NpeParamProtocol::writeValues(void* data, size_t size, const std::vector<int32_t>& values) {
    // The product cannot overflow: a vector never holds more than SIZE_MAX / 4 int32 values.
    const size_t bytes = values.size() * kWordSize;
    if (bytes > size || (bytes != 0 && data == nullptr)) {
        return false;
    }
    if (bytes != 0) {
        memcpy(data, values.data(), bytes);
    }
    return true;
}

}  // namespace android
