#pragma once

#include <map>
#include <memory>

#include "core/model/GeqPreset.h"
#include "core/model/IeqPreset.h"
#include "core/model/ParameterValues.h"
#include "core/model/Profile.h"
#include "core/model/ProfileEndpoint.h"
#include "core/model/Tuning.h"
#include "core/model/Vocabulary.h"
#include "core/pipeline/DeviceParameters.h"
#include "core/pipeline/ParameterTranslator.h"
#include "core/pipeline/ProfileParameters.h"

namespace nuvora {

// The effective parameter sets of the effect: one ProfileParameters for the default device and
// one DeviceParameters per output device that serves a port. Applies profiles, presets, profile
// endpoints and tunings to the sets they belong to. No lock: driven by the effect controller on
// the thread that changes the global context.
class NpeContext {
  public:
    using TranslatorMap = std::map<AndroidDevice, ParameterTranslator*>;

    // The output device serving each port, visited in ascending Port order. Port::OTHER has no
    // device.
    static const std::map<Port, AndroidDevice> kDeviceForPort;

    // Creates the profile parameters observed by the default device's translator and one device
    // parameters set per device of kDeviceForPort, observed by that device's translator. The
    // translators are not owned and must outlive this object; a device missing from the map gets
    // a set without observer (logged), whose changes reach no translator.
    explicit NpeContext(TranslatorMap& translators);
    ~NpeContext();
    NpeContext(const NpeContext&) = delete;
    NpeContext& operator=(const NpeContext&) = delete;

    // The profile parameters for the default device, the device's parameters for an output
    // device, null for any other value.
    ParameterValues* getParameters(AndroidDevice device);
    // Null for a port without a device.
    DeviceParameters* getDeviceParameters(Port port);

    // Applied to the profile parameters, then to every device's parameters in ascending device
    // order; each set keeps only its own share of the values.
    void setProfile(Profile& profile);
    void setIeqPreset(IeqPreset& preset);
    void setGeqPreset(GeqPreset& preset);
    // Applied to the port's device parameters; a port without a device is ignored.
    void setProfileEndpoint(Port port, ProfileEndpoint& endpoint);
    void setTuning(Port port, Tuning& tuning);

  private:
    std::unique_ptr<ProfileParameters> profileParameters;
    std::map<AndroidDevice, std::unique_ptr<DeviceParameters>> deviceParameters;
};

}  // namespace nuvora
