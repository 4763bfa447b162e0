#pragma once

#include <functional>

#include <utils/Errors.h>

namespace android {
namespace hardware {

// The end of a call sent without waiting for its reply: OK when the remote method returned,
// else the transport's error (DEAD_OBJECT when the connection died, TIMED_OUT when no reply came
// before the call's deadline, which also closes the connection). Runs exactly once.
using AsyncCallDone = std::function<void(status_t)>;

}  // namespace hardware
}  // namespace android
