#pragma once

#include <cutils/native_handle.h>

namespace android {
namespace hardware {

// Refers to a native handle (file descriptors and ints) owned by the caller.
class hidl_handle {
  public:
    hidl_handle() = default;
    hidl_handle(const native_handle_t* handle) : mHandle(handle) {}  // NOLINT

    const native_handle_t* getNativeHandle() const { return mHandle; }
    const native_handle_t* operator->() const { return mHandle; }
    operator const native_handle_t*() const { return mHandle; }  // NOLINT

  private:
    const native_handle_t* mHandle = nullptr;
};

}  // namespace hardware
}  // namespace android
