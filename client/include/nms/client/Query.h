#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace nms {
namespace client {

// One query buffer of the service's byte protocol (getNpeParam). The reply is exactly as long as
// the query, so a query that answers with values is padded to hold as many as the caller
// expects; the reply carries no count.
class Query {
  public:
    static Query enabled();
    static Query profileCount();
    static Query selectedProfile();
    static Query profileModified(int32_t profile);
    static Query monoSpeaker();
    // The values of a public parameter of a profile; room for maxValues of them.
    static Query parameter(int32_t parameter, int32_t profile, size_t maxValues);
    // The same for one output port. The protocol packs profile and port into four bits each:
    // outside 0 ... 15 the query is not valid().
    static Query portParameter(int32_t parameter, int32_t profile, int32_t port, size_t maxValues);

    bool valid() const { return mValid; }
    uint32_t code() const { return mCode; }
    const std::vector<uint8_t>& bytes() const { return mBytes; }

    // Word index of a reply; false when the reply is too short for it.
    static bool replyWord(const std::vector<uint8_t>& reply, size_t index, int32_t* out);

  private:
    Query(uint32_t code, const std::vector<int32_t>& words, size_t totalWords);

    uint32_t mCode;
    bool mValid = true;
    std::vector<uint8_t> mBytes;
};

}  // namespace client
}  // namespace nms
