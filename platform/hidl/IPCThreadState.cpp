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
    if (!mServing) {
        return false;
    }
    mAfterReply.push_back(std::move(work));
    return true;
}

IPCThreadState::AfterReply IPCThreadState::beginServing() {
    AfterReply outer{mServing, {}};
    outer.work.swap(mAfterReply);
    mServing = true;
    return outer;
}

std::vector<std::function<void()>> IPCThreadState::endServing(AfterReply outer) {
    std::vector<std::function<void()>> work;
    work.swap(mAfterReply);
    mAfterReply.swap(outer.work);
    mServing = outer.serving;
    return work;
}

}  // namespace hardware
}  // namespace android
