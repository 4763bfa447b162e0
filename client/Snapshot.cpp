#include "nms/client/Snapshot.h"

namespace nms {
namespace client {

const nuvora::NpeParamCache* Snapshot::params(uint32_t device) const {
    // A handful of devices: a scan is as fast as a search and allocates nothing.
    for (const Device& d : mDevices) {
        if (d.device == device) {
            return d.params.get();
        }
    }
    return nullptr;
}

DeviceView Snapshot::view(uint32_t device) const {
    const nuvora::NpeParamCache* own = params(device);
    if (device == DeviceView::kDefaultDevice) {
        return DeviceView(device, own, nullptr);
    }
    return DeviceView(device, own, params(DeviceView::kDefaultDevice));
}

}  // namespace client
}  // namespace nms
