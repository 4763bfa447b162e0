#pragma once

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

  private:
    IPCThreadState();

    bool mInCall;
    Identity mCaller;
};

}  // namespace hardware
}  // namespace android
