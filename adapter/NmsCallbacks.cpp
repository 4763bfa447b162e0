#include "adapter/NmsCallbacks.h"

namespace vendor {
namespace nuvora {
namespace hardware {
namespace nms {
namespace V1_0 {
namespace implementation {

::android::hardware::Return<void> NmsCallbacks::onNpeParamUpdate(
        const ::android::hardware::hidl_vec<uint8_t>& /*buffer*/) {
    return ::android::hardware::Void();
}

}  // namespace implementation
}  // namespace V1_0
}  // namespace nms
}  // namespace hardware
}  // namespace nuvora
}  // namespace vendor
