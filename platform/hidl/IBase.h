#pragma once

#include <stdint.h>

#include <functional>

#include <utils/RefBase.h>

#include "platform/hidl/Return.h"
#include "platform/hidl/hidl_array.h"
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
    // The SHA-256 of the interface's definition, as the platform's frozen base package has it.
    static const hidl_array<uint8_t, 32> hash;

    using interfaceDescriptor_cb = std::function<void(const hidl_string& descriptor)>;
    using interfaceChain_cb = std::function<void(const hidl_vec<hidl_string>& descriptors)>;
    using getHashChain_cb = std::function<void(const hidl_vec<hidl_array<uint8_t, 32>>& hashchain)>;

    virtual bool isRemote() const { return false; }

    virtual Return<void> interfaceDescriptor(interfaceDescriptor_cb _hidl_cb);
    // The descriptors from the most derived interface to this one, and the hashes of their
    // definitions in the same order.
    virtual Return<void> interfaceChain(interfaceChain_cb _hidl_cb);
    virtual Return<void> getHashChain(getHashChain_cb _hidl_cb);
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
