#pragma once

#include <stdint.h>

#include <utils/RefBase.h>

namespace android {
namespace hardware {

struct IBase;

// Told once when the process behind a remote object it was linked to dies.
struct hidl_death_recipient : virtual public RefBase {
    virtual void serviceDied(uint64_t cookie, const wp<IBase>& who) = 0;
};

}  // namespace hardware
}  // namespace android
