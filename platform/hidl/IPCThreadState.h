#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <functional>
#include <vector>

namespace android {
namespace hardware {

// Per-thread state of the transport: who the call being served on this thread comes from, and
// what is to run once it has been answered.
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

    // Work to run on this thread once the reply to the call it serves has been sent (or could
    // not be). False, and nothing kept, when the thread serves no call, or serves one that came
    // while it waited for a call of its own: the code around that wait may hold locks the work
    // needs.
    bool runAfterReply(std::function<void()> work);
    // The transport, around each call it serves. endServing returns the work to run after the
    // reply (none for a call served inside another).
    void beginServing();
    std::vector<std::function<void()>> endServing();

  private:
    IPCThreadState();

    bool mInCall;
    Identity mCaller;
    ServedCall mServed;
    // Calls this thread is serving, one inside the other.
    int mServing = 0;
    std::vector<std::function<void()>> mAfterReply;
};

}  // namespace hardware
}  // namespace android
