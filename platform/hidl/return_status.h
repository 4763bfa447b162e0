#pragma once

#include <string>

#include "platform/hidl/Status.h"

namespace android {
namespace hardware {
namespace details {

// Logs that the value of a failed call was read; the caller then gets a default value.
void logValueOfFailedReturn(const std::string& description);

// The status part of every Return.
class return_status {
  public:
    return_status() = default;
    return_status(const Status& status) : mStatus(status) {}  // NOLINT: implicit like the platform

    bool isOk() const { return mStatus.isOk(); }
    bool isDeadObject() const { return mStatus.transactionError() == DEAD_OBJECT; }
    std::string description() const { return mStatus.description(); }
    const Status& getStatus() const { return mStatus; }

  protected:
    Status mStatus;
};

}  // namespace details
}  // namespace hardware
}  // namespace android
