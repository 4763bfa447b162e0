#pragma once

#include <stdint.h>

#include <functional>

#include <utils/RefBase.h>

#include "platform/hidl/Return.h"
#include "platform/hidl/hidl_death_recipient.h"
#include "platform/hidl/hidl_handle.h"
#include "platform/hidl/hidl_string.h"
#include "platform/hidl/hidl_vec.h"

namespace android {
namespace hardware {

// The base of every interface. A local object answers these itself; a proxy sends interface
// queries to the remote object and keeps its death links locally.
struct IBase : virtual public RefBase {
    static const char* descriptor;

    using interfaceDescriptor_cb = std::function<void(const hidl_string& descriptor)>;

    virtual bool isRemote() const { return false; }

    virtual Return<void> interfaceDescriptor(interfaceDescriptor_cb _hidl_cb);
    virtual Return<void> ping();
    // A local object never dies on its own: linking succeeds and is never notified.
    virtual Return<bool> linkToDeath(const sp<hidl_death_recipient>& recipient, uint64_t cookie);
    virtual Return<bool> unlinkToDeath(const sp<hidl_death_recipient>& recipient);
    virtual Return<void> debug(const hidl_handle& fd, const hidl_vec<hidl_string>& options);
};

}  // namespace hardware

namespace hidl {
namespace base {
namespace V1_0 {
using ::android::hardware::IBase;
}  // namespace V1_0
}  // namespace base
}  // namespace hidl
}  // namespace android
