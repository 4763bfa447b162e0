#define LOG_TAG "DeviceData"

#include "core/model/DeviceData.h"

#include <log/log.h>

namespace nuvora {

void DeviceData::validateData() {
    for (Profile* profile : profiles) {
        // Looked up with find so that a profile lacking the value gets no empty entry, which
        // would change its stored row.
        auto it = profile->values.find(IEQ_ENABLE);
        if (it == profile->values.end() || it->second.empty()) {
            ALOGW("profile %d has no ieq_enable value; its IEQ preset is kept",
                  profile->getProfileId());
            continue;
        }
        if (it->second.front() == 0) {
            profile->setSelectedIeqPreset(OFF);
        }
    }
    // The selected preset is part of the order, after the profile id.
    EntityOrder::sort(profiles);
}

}  // namespace nuvora
