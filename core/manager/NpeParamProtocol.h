#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace android {

// Byte layouts of the command buffers (setNpeParam) and query buffers (getNpeParam).
//
// A buffer starts with a code word: bytes 0, 1 and 2 are zero and byte 3 holds the code. Every
// other field is a native-order int32 at a 4-byte offset from the start of the buffer. Decoding
// reads only inside the size it is given, and buffers need no alignment.
class NpeParamProtocol {
  public:
    enum CommandCode : uint32_t {
        COMMAND_SET_ON = 0,              // word 1: reply slot, word 2: on value
        COMMAND_SET_PARAMETER = 1,       // word 2: profile, 3: parameter, 4..: values
        COMMAND_SET_PORT_PARAMETER = 2,  // word 2: profile, 3: port, 4: parameter, 5..: values
        COMMAND_SELECT_PROFILE = 10,     // word 1: reply slot, word 2: profile
        COMMAND_RESET_PROFILE = 12,      // word 1: reply slot, word 2: profile
    };

    enum QueryCode : uint32_t {
        QUERY_ON = 0,
        QUERY_PARAMETER = 1,       // word 1: parameter, word 2: profile
        QUERY_PORT_PARAMETER = 2,  // word 1: parameter, byte 8: profile << 4 | port
        QUERY_NUM_PROFILES = 3,
        QUERY_SELECTED_PROFILE = 10,
        QUERY_PROFILE_MODIFIED = 11,  // word 1: profile
        QUERY_MONO_SPEAKER = 13,
    };

    enum class Result {
        OK,
        // The first word is missing, is not a code word, or holds a code outside the table.
        UNKNOWN_CODE,
        // The code is known but the buffer ends before the fixed fields that code reads.
        TRUNCATED,
    };

    struct Command {
        uint32_t code = 0;
        // Code 0: the on value; codes 10 and 12: the profile id.
        int32_t value = 0;
        int32_t profile = 0;
        int32_t port = 0;
        int32_t parameter = 0;
        // Codes 1 and 2: every whole word after the fixed fields.
        std::vector<int32_t> values;
    };

    struct Query {
        uint32_t code = 0;
        int32_t parameter = 0;
        int32_t profile = 0;
        int32_t port = 0;
    };

    // Word index of the reply slot that commands 0, 10 and 12 write back into.
    static constexpr size_t kReplySlotWord = 1;

    // The code of a buffer's first word; false when the buffer is shorter than one word or the
    // word is not a code word.
    static bool readCode(const void* data, size_t size, uint32_t* code);

    // Decodes a command buffer. On TRUNCATED, out->code holds the code and *needed (when not
    // null) the number of bytes that code needs.
    static Result decodeCommand(const void* data, size_t size, Command* out,
                                size_t* needed = nullptr);

    // Decodes a query buffer; TRUNCATED as for commands.
    static Result decodeQuery(const void* data, size_t size, Query* out, size_t* needed = nullptr);

    // Reads / writes the int32 word at index; false (nothing touched) when it does not fit size.
    static bool readWord(const void* data, size_t size, size_t index, int32_t* value);
    static bool writeWord(void* data, size_t size, size_t index, int32_t value);

    // Writes the values as consecutive words from offset 0; false (nothing written) when they
    // do not fit size.
    static bool writeValues(void* data, size_t size, const std::vector<int32_t>& values);

  private:
    NpeParamProtocol() = delete;
};

}  // namespace android
