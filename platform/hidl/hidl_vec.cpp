// Ends the process for hidl_vec's size check, which UINT32_MAX elements still pass and 2^32 do
// not.
#define LOG_TAG "HidlSupport"

#include "platform/hidl/hidl_vec.h"

#include <log/log.h>

namespace android {
namespace hardware {
namespace details {

void hidlVecTooLarge() {
    LOG_ALWAYS_FATAL("hidl_vec can't hold more than 2^32 elements.");
    __builtin_unreachable();
}

}  // namespace details
}  // namespace hardware
}  // namespace android
