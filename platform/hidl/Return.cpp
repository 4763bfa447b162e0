// Writes the error line for a failed call whose value was read, keeping log/log.h out of Return.h.
#define LOG_TAG "HidlReturn"

#include "platform/hidl/Return.h"

#include <log/log.h>

namespace android {
namespace hardware {
namespace details {

void logValueOfFailedReturn(const std::string& description) {
    ALOGE("Value of a failed call used: %s", description.c_str());
}

}  // namespace details
}  // namespace hardware
}  // namespace android
