/*
 * Free functions over the transport's internals: the thread pool calls go to the one ProcessState,
 * and the remote calls go through a proxy to its connection.
 */
#include "platform/hidl/HidlTransportSupport.h"

#include "platform/hidl/BpHwRefBase.h"
#include "platform/hidl/IBase.h"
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

bool disconnectRemote(const sp<IBase>& object, const char* reason) {
    if (object == nullptr || !object->isRemote()) {
        return false;
    }
    // Being remote is not enough: only a BpHwRefBase gives access to a connection, and any other
    // object is left alone.
    const BpHwRefBase* proxy = dynamic_cast<const BpHwRefBase*>(object.get());
    if (proxy == nullptr) {
        return false;
    }
    proxy->connection()->disconnect(reason);
    return true;
}

// False covers null and local objects too, so it does not prove that a live peer exists.
bool remoteIsGone(const sp<IBase>& object) {
    if (object == nullptr || !object->isRemote()) {
        return false;
    }
    const BpHwRefBase* proxy = dynamic_cast<const BpHwRefBase*>(object.get());
    return proxy != nullptr && proxy->connection()->isDead();
}

}  // namespace hardware
}  // namespace android
