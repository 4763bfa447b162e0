#pragma once

#include <stdint.h>

#include <vector>

#include <utils/String16.h>

namespace nuvora {

// The service's link to the audio effect. It has no handle to an effect instance: a parameter
// set is delivered by writing it into the process-wide parameter store and committing, from where
// the effect instances fetch it. Holds no state.
class NpeEffect {
  public:
    NpeEffect(int32_t sessionId, const android::String16& name);

    // Delivers the parameter-set buffer through sendSharedStore. Returns -22 in every case.
    int32_t send(int32_t command, const std::vector<int32_t>& buffer);

    // Validates the parameter-set buffer (data, size) and, when it is valid, writes every entry
    // into the store in buffer order and commits once. A malformed buffer is rejected whole,
    // with an error log, and leaves the store and its version unchanged. A null data pointer is
    // an empty buffer.
    void sendSharedStore(const void* data, uint32_t size);

    // Returns 0 and leaves reply as it is.
    int32_t receive(int32_t command, std::vector<int32_t>& reply);

    bool hasControl();

    // Returns 0; there is no effect instance to switch.
    int32_t setEnabled(bool enabled);
};

}  // namespace nuvora
