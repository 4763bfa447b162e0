/*
 * Keeps one state object per thread, so no locks are needed. The setters return the previous
 * value, which the transport puts back after a call, and this makes nested calls unwind correctly.
 */
#include "platform/hidl/IPCThreadState.h"

#include <unistd.h>

namespace android {
namespace hardware {

IPCThreadState::IPCThreadState() : mInCall(false), mCaller{0, 0}, mServed{0, 0} {}

IPCThreadState* IPCThreadState::self() {
    static thread_local IPCThreadState state;
    return &state;
}

pid_t IPCThreadState::getCallingPid() const {
    return mInCall ? mCaller.pid : getpid();
}

uid_t IPCThreadState::getCallingUid() const {
    return mInCall ? mCaller.uid : getuid();
}

// Outside a call the previous identity is this process's own. Restoring it leaves mInCall true,
// yet the getters answer as before.
IPCThreadState::Identity IPCThreadState::setCallingIdentity(const Identity& identity) {
    Identity previous{getCallingPid(), getCallingUid()};
    mInCall = true;
    mCaller = identity;
    return previous;
}

IPCThreadState::ServedCall IPCThreadState::setServedCall(const ServedCall& call) {
    ServedCall previous = mServed;
    mServed = call;
    return previous;
}

bool IPCThreadState::runAfterReply(std::function<void()> work) {
    if (mServing != 1) {
        return false;
    }
    mAfterReply.push_back(std::move(work));
    return true;
}

void IPCThreadState::beginServing() {
    ++mServing;
}

// Only the outermost call empties the queue: at depth 2 the count drops to 1 and the result is
// empty.
std::vector<std::function<void()>> IPCThreadState::endServing() {
    std::vector<std::function<void()>> work;
    if (--mServing == 0) {
        work.swap(mAfterReply);
    }
    return work;
}

}  // namespace hardware
}  // namespace android
