#pragma once

#include <stdint.h>
#include <sys/types.h>

namespace android {
namespace hardware {

// Per-thread state of the transport: who the call being served on this thread comes from.
class IPCThreadState {
  public:
    struct Identity {
        pid_t pid;
        uid_t uid;
    };

    static IPCThreadState* self();

    // The caller of the call this thread is serving; outside a call, this process itself. Taken
    // from the socket's peer credentials when the connection was made.
    pid_t getCallingPid() const;
    uid_t getCallingUid() const;

    // The transport sets the caller while a call runs and restores the previous one after it.
    Identity setCallingIdentity(const Identity& identity);

    // The call this thread serves: the connection it came on and its sequence number there.
    struct ServedCall {
        uint64_t connection;
        uint32_t sequence;
    };
    // The transport marks the call it starts to serve and restores the previous one after it.
    ServedCall setServedCall(const ServedCall& call);
    // The chain field of a call this thread sends on a connection: the sequence number of the
    // call it serves when that came on the same connection, else 0.
    uint32_t chainFor(uint64_t connection) const {
        return mServed.connection == connection ? mServed.sequence : 0;
    }

  private:
    IPCThreadState();

    bool mInCall;
    Identity mCaller;
    ServedCall mServed;
};

}  // namespace hardware
}  // namespace android
