#pragma once

#include <stdint.h>

#include "nms/client/ParameterViews.h"
#include "paramstore/NpeParamCache.h"
#include "paramstore/NpeParameterId.h"

namespace nms {
namespace client {

// What an effect instance for one output device applies: the device's own entries together
// with the profile-level entries of the default device (0x40000000), where the graphic
// equalizer and the IEQ are translated. For each parameter the device's own entry wins where
// both have one. Reading allocates nothing and takes no lock; the view is valid as long as the
// caches it was made from.
class DeviceView {
  public:
    // The default device, which holds the profile-level entries.
    static constexpr uint32_t kDefaultDevice = 0x40000000;

    DeviceView() = default;
    // Either cache may be null (no entries of that device).
    DeviceView(uint32_t device, const nuvora::NpeParamCache* own,
               const nuvora::NpeParamCache* profile)
        : mDevice(device), mOwn(own), mProfile(profile) {}

    uint32_t device() const { return mDevice; }
    // No entries at all, neither the device's nor the default device's.
    bool empty() const;

    // Any parameter's values as stored.
    Values values(nuvora::NpeParameterId id) const;
    // A parameter of one value (an enable, a level): MALFORMED for any other count.
    Scalar scalar(nuvora::NpeParameterId id) const;

    // Graphic equalizer: frequencies from VCBF, gains from GEBS ([n, n frequencies, n gains]).
    Bands geq() const;
    // IEQ: IEBS, [n, n frequencies, n targets].
    Bands ieq() const;
    // BEON, BEB, BECF, BEW.
    BassEnhancer bassEnhancer() const;
    // AOON and AOBS ([n, 10, n frequencies, then n gains for each of the ten channels]).
    AudioOptimizer audioOptimizer() const;

    // Whether the parameter is one of those that switch content processing on or off.
    static bool isContentProcessing(nuvora::NpeParameterId id);

  private:
    uint32_t mDevice = 0;
    const nuvora::NpeParamCache* mOwn = nullptr;
    const nuvora::NpeParamCache* mProfile = nullptr;
};

}  // namespace client
}  // namespace nms
