// Feeds arbitrary bytes to the command and query decoders as a client could send them, and
// writes the replies the service would write, each into a heap block of exactly the input's size
// so that the sanitizers catch any access past it.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <vector>

#include "core/manager/NpeParamProtocol.h"

using android::NpeParamProtocol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[size == 0 ? 1 : size]);
    if (size != 0) {
        memcpy(buffer.get(), data, size);
    }

    NpeParamProtocol::Command command;
    size_t needed = 0;
    if (NpeParamProtocol::decodeCommand(buffer.get(), size, &command, &needed) ==
        NpeParamProtocol::Result::OK) {
        if (command.values.size() * 4 > size) {
            __builtin_trap();
        }
        NpeParamProtocol::writeWord(buffer.get(), size, NpeParamProtocol::kReplySlotWord,
                                    command.value);
    }

    NpeParamProtocol::Query query;
    if (NpeParamProtocol::decodeQuery(data, size, &query, &needed) ==
        NpeParamProtocol::Result::OK) {
        // The reply is as long as the query; answers of any length must either fit or be refused.
        std::unique_ptr<uint8_t[]> reply(new uint8_t[size]);
        NpeParamProtocol::writeWord(reply.get(), size, 0, query.profile);
        std::vector<int32_t> values(static_cast<size_t>(query.parameter) & 0x3F, query.port);
        NpeParamProtocol::writeValues(reply.get(), size, values);
    }
    return 0;
}
