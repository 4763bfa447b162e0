#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <utility>
#include <vector>

#include "nms/client/DeviceView.h"
#include "paramstore/NpeParamCache.h"

namespace nms {
namespace client {

// One immutable state of the service's parameter store, as a session fetched it: every device of
// interest with its parameters in the store library's cache, the store version it was fetched
// at and the connection generation it was fetched in. A new service starts its store version at
// 1 again, so (generation, version) orders snapshots where the version alone does not.
//
// Nothing of a published snapshot changes; reading it takes no lock and allocates nothing.
class Snapshot {
  public:
    struct Device {
        uint32_t device;
        // Shared with other snapshots of the same session while the device's parameters stay
        // the same; only the session's own thread copies or releases these pointers.
        std::shared_ptr<const nuvora::NpeParamCache> params;
    };

    // The session's snapshot before its first fetch: generation 0, version 0, no devices.
    Snapshot() = default;
    // Devices ascending.
    Snapshot(int32_t version, uint32_t generation, std::vector<Device> devices)
        : mVersion(version), mGeneration(generation), mDevices(std::move(devices)) {}
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    int32_t version() const { return mVersion; }
    uint32_t generation() const { return mGeneration; }

    size_t deviceCount() const { return mDevices.size(); }
    uint32_t deviceAt(size_t index) const { return mDevices[index].device; }
    // The device's own entries, or null when it has none.
    const nuvora::NpeParamCache* params(uint32_t device) const;
    // What an effect instance for the device applies (its entries over the default device's).
    DeviceView view(uint32_t device) const;

    const std::vector<Device>& devices() const { return mDevices; }

  private:
    int32_t mVersion = 0;
    uint32_t mGeneration = 0;
    std::vector<Device> mDevices;
};

}  // namespace client
}  // namespace nms
