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
    // not be): false, and nothing kept, when the thread serves no call.
    bool runAfterReply(std::function<void()> work);
    // The transport, around each call it serves: beginServing puts aside what an enclosing
    // call kept (a call served inside another one keeps its own work), endServing restores it
    // and returns the work this call kept, for the transport to run after the reply.
    struct AfterReply {
        bool serving;
        std::vector<std::function<void()>> work;
    };
    AfterReply beginServing();
    std::vector<std::function<void()>> endServing(AfterReply outer);

  private:
    IPCThreadState();

    bool mInCall;
    Identity mCaller;
    ServedCall mServed;
    bool mServing = false;
    std::vector<std::function<void()>> mAfterReply;
};

}  // namespace hardware
}  // namespace android
