#pragma once

#include <stdint.h>

#include <utils/Errors.h>
#include <utils/RefBase.h>

#include "platform/hidl/Parcel.h"
#include "platform/hidl/hidl_array.h"
#include "platform/hidl/hidl_string.h"
#include "platform/hidl/hidl_vec.h"

namespace android {
namespace hardware {

struct IBase;

// The part of every stub that serves the base interface's queries.
class BnHwBase {
  public:
    // Codes of the base interface's remote methods, apart from the interfaces' own codes 1, 2...
    static constexpr uint32_t kPingTransaction = 0x0f504e47;
    static constexpr uint32_t kInterfaceDescriptorTransaction = 0x0f445343;
    static constexpr uint32_t kInterfaceChainTransaction = 0x0f43484e;
    static constexpr uint32_t kHashChainTransaction = 0x0f485348;
    // debug(fd, options): the handle's descriptors travel with the frame.
    static constexpr uint32_t kDebugTransaction = 0x0f444247;

    // Serves a base-interface call; UNKNOWN_TRANSACTION for any other code.
    static status_t transact(const sp<IBase>& object, uint32_t code, Parcel& data, Parcel* reply);

    // A vec of strings (the reply of interfaceChain, the options of debug) and the reply of
    // getHashChain: a count, then the strings, or the hashes as 32 bytes each. The sending and
    // the receiving side use the same functions.
    static status_t writeStrings(const hidl_vec<hidl_string>& strings, Parcel* parcel);
    static status_t readStrings(Parcel& parcel, hidl_vec<hidl_string>* strings);
    static status_t writeHashChain(const hidl_vec<hidl_array<uint8_t, 32>>& chain, Parcel* reply);
    static status_t readHashChain(Parcel& reply, hidl_vec<hidl_array<uint8_t, 32>>* chain);

  private:
    static status_t debug(const sp<IBase>& object, Parcel& data);
};

}  // namespace hardware
}  // namespace android
