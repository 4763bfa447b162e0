#pragma once

#include <stdint.h>

#include <vendor/nuvora/hardware/nms/1.0/INmsCallbacks.h>

namespace vendor {
namespace nuvora {
namespace hardware {
namespace nms {
namespace V1_0 {
namespace implementation {

// A client callback that ignores every notification.
class NmsCallbacks : public INmsCallbacks {
  public:
    ::android::hardware::Return<void> onNpeParamUpdate(
            const ::android::hardware::hidl_vec<uint8_t>& buffer) override;
};

}  // namespace implementation
}  // namespace V1_0
}  // namespace nms
}  // namespace hardware
}  // namespace nuvora
}  // namespace vendor
