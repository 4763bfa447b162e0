#pragma once

#include <stdint.h>

#include <utils/Errors.h>
#include <utils/RefBase.h>

#include "platform/hidl/Parcel.h"

namespace android {
namespace hardware {

struct IBase;

// The part of every stub that serves the base interface's queries.
class BnHwBase {
  public:
    // Codes of the base interface's remote methods, apart from the interfaces' own codes 1, 2...
    static constexpr uint32_t kPingTransaction = 0x0f504e47;
    static constexpr uint32_t kInterfaceDescriptorTransaction = 0x0f445343;

    // Serves a base-interface call; UNKNOWN_TRANSACTION for any other code.
    static status_t transact(const sp<IBase>& object, uint32_t code, Parcel& data, Parcel* reply);
};

}  // namespace hardware
}  // namespace android
