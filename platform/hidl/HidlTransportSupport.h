#pragma once

#include <stddef.h>

#include <utils/Errors.h>

namespace android {
namespace hardware {

// Sets the size of the process's RPC thread pool before it starts; with callerWillJoin the
// calling thread is one of the maxThreads and must call joinRpcThreadpool().
status_t configureRpcThreadpool(size_t maxThreads, bool callerWillJoin);
// Serves incoming calls and death notices on the calling thread until leaveRpcThreadpool().
void joinRpcThreadpool();
// Makes joinRpcThreadpool() return once the call in hand is served; safe from any thread.
void leaveRpcThreadpool();

}  // namespace hardware
}  // namespace android
