#include "platform/hidl/HidlTransportSupport.h"

#include "platform/hidl/ProcessState.h"

namespace android {
namespace hardware {

status_t configureRpcThreadpool(size_t maxThreads, bool callerWillJoin) {
    return ProcessState::self().configure(maxThreads, callerWillJoin);
}

void joinRpcThreadpool() {
    ProcessState::self().join();
}

void leaveRpcThreadpool() {
    ProcessState::self().leaveJoin();
}

}  // namespace hardware
}  // namespace android
