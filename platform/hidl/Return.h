#pragma once

#include <string>
#include <utility>

#include "platform/hidl/Status.h"

namespace android {
namespace hardware {

namespace details {

// Logs that the value of a failed call was read; the caller then gets a default value.
void logValueOfFailedReturn(const std::string& description);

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

// The result of an interface method: a value, or the status of a failed call.
template <typename T>
class Return : public details::return_status {
  public:
    Return(T value) : mVal(std::move(value)) {}  // NOLINT: implicit like the platform
    Return(const Status& status) : details::return_status(status), mVal{} {}  // NOLINT

    T withDefault(T defaultValue) const { return isOk() ? mVal : defaultValue; }

    // The value of a failed call is a default-constructed T, with a log line.
    operator T() const {
        if (!isOk()) {
            details::logValueOfFailedReturn(description());
        }
        return mVal;
    }

  private:
    T mVal;
};

template <>
class Return<void> : public details::return_status {
  public:
    Return() = default;
    Return(const Status& status) : details::return_status(status) {}  // NOLINT
};

inline Return<void> Void() {
    return Return<void>();
}

}  // namespace hardware
}  // namespace android
