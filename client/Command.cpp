#include "nms/client/Command.h"

#include <string.h>

#include "core/manager/NpeParamProtocol.h"

namespace nms {
namespace client {

namespace {

using ::android::NpeParamProtocol;

// A code word (the code in byte 3) followed by the words in native order.
std::vector<uint8_t> encode(uint32_t code, const std::vector<int32_t>& words) {
    std::vector<uint8_t> out(4 + 4 * words.size(), 0);
    out[3] = static_cast<uint8_t>(code);
    if (!words.empty()) {
        memcpy(out.data() + 4, words.data(), 4 * words.size());
    }
    return out;
}

std::vector<int32_t> concat(std::vector<int32_t> head, const std::vector<int32_t>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

}  // namespace

Command::Command(uint32_t code, const std::vector<int32_t>& words, const std::vector<int32_t>& echo)
    : mCode(code), mBytes(encode(code, words)), mEcho(encode(code, echo)) {}

Command Command::setEnabled(bool on) {
    const int32_t v = on ? 1 : 0;
    // The service writes the on value back into the reply slot.
    return Command(NpeParamProtocol::COMMAND_SET_ON, {0, v}, {v, v});
}

Command Command::selectProfile(int32_t profile) {
    return Command(NpeParamProtocol::COMMAND_SELECT_PROFILE, {0, profile}, {profile, profile});
}

Command Command::resetProfile(int32_t profile) {
    return Command(NpeParamProtocol::COMMAND_RESET_PROFILE, {0, profile}, {profile, profile});
}

Command Command::setParameter(int32_t profile, int32_t parameter,
                              const std::vector<int32_t>& values) {
    // Nothing is written back into a parameter command.
    const std::vector<int32_t> words = concat({0, profile, parameter}, values);
    return Command(NpeParamProtocol::COMMAND_SET_PARAMETER, words, words);
}

Command Command::setPortParameter(int32_t profile, int32_t port, int32_t parameter,
                                  const std::vector<int32_t>& values) {
    const std::vector<int32_t> words = concat({0, profile, port, parameter}, values);
    return Command(NpeParamProtocol::COMMAND_SET_PORT_PARAMETER, words, words);
}

}  // namespace client
}  // namespace nms
