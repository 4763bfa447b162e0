#pragma once

#include <stddef.h>

#include <utils/Errors.h>
#include <utils/StrongPointer.h>

namespace android {
namespace hardware {

// Sets the size of the process's RPC thread pool before it starts; with callerWillJoin the
// calling thread is one of the maxThreads and must call joinRpcThreadpool().
status_t configureRpcThreadpool(size_t maxThreads, bool callerWillJoin);
// Serves incoming calls and death notices on the calling thread until leaveRpcThreadpool().
void joinRpcThreadpool();
// Makes joinRpcThreadpool() return once the call in hand is served; safe from any thread.
void leaveRpcThreadpool();

struct IBase;
// Closes the connection that object, a proxy, reaches its process through, as a call that got no
// reply in time does: its calls fail and the death recipients of every proxy on it are told.
// False, and nothing done, for a local object.
bool disconnectRemote(const sp<IBase>& object, const char* reason);
// Whether object is a proxy whose connection is closed: its peer is gone, or this side closed
// it, even if the death notices have not run yet. False for a local object.
bool remoteIsGone(const sp<IBase>& object);

}  // namespace hardware
}  // namespace android
