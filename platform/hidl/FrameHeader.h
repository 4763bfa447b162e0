#pragma once

#include <stddef.h>
#include <stdint.h>

namespace android {
namespace hardware {

// The fixed header in front of every frame on a connection; each field is a little-endian
// 32-bit word, in this order.
struct FrameHeader {
    enum Kind : uint32_t {
        CALL = 1,
        REPLY = 2,
        // The receiver dropped a proxy: the payload is the number of times it had received the
        // handle, which the sender subtracts from its export count.
        RELEASE = 3,
    };

    // The largest payload a frame may carry, as large as the platform's transaction buffer.
    static constexpr uint32_t kMaxPayload = 1024 * 1024;
    // The most file descriptors one frame may carry.
    static constexpr uint32_t kMaxDescriptors = 16;
    static constexpr size_t kSize = 32;

    uint32_t payloadSize;
    uint32_t kind;
    // Matches a reply to its call; chosen by the caller, never 0.
    uint32_t sequence;
    // The object a call is for: 0 is the service the connection was made to, other handles are
    // objects that the receiver exported on this connection.
    uint32_t handle;
    uint32_t code;
    uint32_t flags;
    // The number of file descriptors that travel with the frame as SCM_RIGHTS ancillary data,
    // attached to the frame's first bytes. The payload refers to them by index (0, 1, ...). A
    // frame whose descriptors do not match this count is refused.
    uint32_t descriptorCount;
    // Nested calls. In a call: 0 for a call of its own, or the sequence number of a call that
    // the receiver sent on this connection and still waits for, when the sender makes this call
    // while serving that one (a callback that calls back). The receiver runs such a call on the
    // thread that waits for that reply, never on its thread pool, so a chain of calls between
    // two processes completes whatever their pools are doing. 0 in replies and releases.
    uint32_t chain;

    void encode(uint8_t* out) const;
    static FrameHeader decode(const uint8_t* in);
};

}  // namespace hardware
}  // namespace android
