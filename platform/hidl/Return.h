#pragma once

#include <string>
#include <utility>

#include "platform/hidl/Status.h"
#include "platform/hidl/return_status.h"

namespace android {
namespace hardware {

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
