#include "nms/client/Query.h"

#include <string.h>

#include <algorithm>

#include "core/manager/NpeParamProtocol.h"

namespace nms {
namespace client {

namespace {

using ::android::NpeParamProtocol;

// Profiles and ports a per-port query can address: four bits each.
constexpr int32_t kPackedLimit = 16;

// A parameter query holds its code word and two words, and room for the reply's values.
size_t valueQueryWords(size_t maxValues) {
    return std::max<size_t>(3, maxValues);
}

}  // namespace

Query::Query(uint32_t code, const std::vector<int32_t>& words, size_t totalWords)
    : mCode(code), mBytes(4 * std::max(totalWords, words.size() + 1), 0) {
    mBytes[3] = static_cast<uint8_t>(code);
    if (!words.empty()) {
        memcpy(mBytes.data() + 4, words.data(), 4 * words.size());
    }
}

Query Query::enabled() {
    return Query(NpeParamProtocol::QUERY_ON, {}, 1);
}

Query Query::profileCount() {
    return Query(NpeParamProtocol::QUERY_NUM_PROFILES, {}, 1);
}

Query Query::selectedProfile() {
    return Query(NpeParamProtocol::QUERY_SELECTED_PROFILE, {}, 1);
}

Query Query::profileModified(int32_t profile) {
    return Query(NpeParamProtocol::QUERY_PROFILE_MODIFIED, {profile}, 2);
}

Query Query::monoSpeaker() {
    return Query(NpeParamProtocol::QUERY_MONO_SPEAKER, {}, 1);
}

Query Query::parameter(int32_t parameter, int32_t profile, size_t maxValues) {
    return Query(NpeParamProtocol::QUERY_PARAMETER, {parameter, profile},
                 valueQueryWords(maxValues));
}

Query Query::portParameter(int32_t parameter, int32_t profile, int32_t port, size_t maxValues) {
    const bool valid = profile >= 0 && profile < kPackedLimit && port >= 0 && port < kPackedLimit;
    // Byte 8 (the low byte of word 2): the profile in the high four bits, the port in the low.
    const int32_t packed = valid ? (profile << 4) | port : 0;
    Query query(NpeParamProtocol::QUERY_PORT_PARAMETER, {parameter, packed},
                valueQueryWords(maxValues));
    query.mValid = valid;
    return query;
}

bool Query::replyWord(const std::vector<uint8_t>& reply, size_t index, int32_t* out) {
    if (reply.size() < 4 * (index + 1)) {
        return false;
    }
    memcpy(out, reply.data() + 4 * index, sizeof(*out));
    return true;
}

}  // namespace client
}  // namespace nms
