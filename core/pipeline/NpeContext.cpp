// Builds the effective parameter sets and routes model objects to them. A port is mapped to its
// output device through kDeviceForPort, and the device then selects the DeviceParameters. Each set
// gets its device's translator as observer at construction, so values applied later are reported
// to that translator without passing through this class again.
#define LOG_TAG "NpeController"

#include "core/pipeline/NpeContext.h"

#include <log/log.h>

namespace nuvora {

// The constructor creates one set per entry, and the controller walks the same map. A device added
// here also has to be in NpeController::kSupportedDevices, or its set is left without an observer.
const std::map<Port, AndroidDevice> NpeContext::kDeviceForPort = {
        {Port::INTERNAL_SPEAKER, AUDIO_DEVICE_OUT_SPEAKER},
        {Port::HDMI, AUDIO_DEVICE_OUT_HDMI},
        {Port::MIRACAST, AUDIO_DEVICE_OUT_REMOTE_SUBMIX},
        {Port::HEADPHONE_PORT, AUDIO_DEVICE_OUT_WIRED_HEADPHONE},
        {Port::BLUETOOTH, AUDIO_DEVICE_OUT_BLUETOOTH_A2DP},
        {Port::USB, AUDIO_DEVICE_OUT_USB_DEVICE},
};

namespace {

ParameterTranslator* translatorFor(NpeContext::TranslatorMap& translators, AndroidDevice device) {
    auto it = translators.find(device);
    // A missing entry and a null translator count as the same case.
    if (it == translators.end() || it->second == nullptr) {
        ALOGE("No translator for device 0x%x", static_cast<unsigned>(device));
        return nullptr;
    }
    return it->second;
}

}  // namespace

NpeContext::NpeContext(TranslatorMap& translators)
    : profileParameters(std::make_unique<ProfileParameters>(
              translatorFor(translators, AUDIO_DEVICE_OUT_DEFAULT))) {
    for (const auto& entry : kDeviceForPort) {
        // Keyed by device, not port: two ports mapped to one device would share a single set.
        deviceParameters[entry.second] =
                std::make_unique<DeviceParameters>(translatorFor(translators, entry.second));
    }
}

NpeContext::~NpeContext() = default;

ParameterValues* NpeContext::getParameters(AndroidDevice device) {
    // The default device has no entry in deviceParameters, so it is answered first.
    if (device == AUDIO_DEVICE_OUT_DEFAULT) {
        return profileParameters.get();
    }
    auto it = deviceParameters.find(device);
    return it == deviceParameters.end() ? nullptr : it->second.get();
}

DeviceParameters* NpeContext::getDeviceParameters(Port port) {
    auto it = kDeviceForPort.find(port);
    if (it == kDeviceForPort.end()) {
        return nullptr;
    }
    // find, unlike operator[], inserts no null entry, which setProfile would later dereference.
    auto parameters = deviceParameters.find(it->second);
    return parameters == deviceParameters.end() ? nullptr : parameters->second.get();
}

void NpeContext::setProfile(Profile& profile) {
    profileParameters->setProfile(profile);
    for (auto& entry : deviceParameters) {
        entry.second->setProfile(profile);
    }
}

void NpeContext::setIeqPreset(IeqPreset& preset) {
    profileParameters->setIeqPreset(preset);
}

void NpeContext::setGeqPreset(GeqPreset& preset) {
    profileParameters->setGeqPreset(preset);
}

void NpeContext::setProfileEndpoint(Port port, ProfileEndpoint& endpoint) {
    DeviceParameters* parameters = getDeviceParameters(port);
    if (parameters != nullptr) {
        parameters->setProfileEndpoint(endpoint);
    }
}

void NpeContext::setTuning(Port port, Tuning& tuning) {
    DeviceParameters* parameters = getDeviceParameters(port);
    if (parameters != nullptr) {
        parameters->setTuning(tuning);
    }
}

}  // namespace nuvora
