#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include <vendor/nuvora/hardware/nms/1.0/types.h>

#include "nms/client/Snapshot.h"
#include "nms/client/SnapshotChange.h"

namespace nms {
namespace client {

// Turns the devices of a getStoredParams reply into the devices of the next snapshot: each
// device's entries go into an NpeParamCache of its own, except that a device whose entries equal
// the previous snapshot's keeps the previous cache, so that an edit of one device copies one
// device. Checks the reply's shape on the way: devices in ascending order without repeats, and
// within each device parameter ids in ascending order without repeats.
class SnapshotBuilder {
  public:
    struct Result {
        std::vector<Snapshot::Device> devices;
        std::vector<SnapshotChange::Parameter> changed;
    };

    // False with *error when the reply is malformed; then out holds nothing usable.
    static bool build(
            const ::android::hardware::hidl_vec<
                    ::vendor::nuvora::hardware::nms::V1_0::KeyValue_AudioDevice_NpeParamCache>&
                    devices,
            const Snapshot& previous, const std::function<bool(uint32_t)>& wanted, Result* out,
            std::string* error);
};

}  // namespace client
}  // namespace nms
