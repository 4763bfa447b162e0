// Keeps the effect's parameters in step with the selected profile, presets, endpoints and tunings.
// A change is first applied to the context, whose parameter sets notify their translators;
// sendParameters then collects what is pending for every device into one command and executes it.
// Applying has to come before sending, or the command would miss the change. Replacing the effect
// takes another path, which translates all values instead of the pending ones.
#define LOG_TAG "NpeController"

#include "core/pipeline/NpeController.h"

#include <log/log.h>

namespace nuvora {

// The six devices of NpeContext::kDeviceForPort plus the default device, whose translator observes
// the profile-level parameters.
const std::set<AndroidDevice> NpeController::kSupportedDevices = {
        AUDIO_DEVICE_OUT_SPEAKER, AUDIO_DEVICE_OUT_WIRED_HEADPHONE, AUDIO_DEVICE_OUT_BLUETOOTH_A2DP,
        AUDIO_DEVICE_OUT_HDMI,    AUDIO_DEVICE_OUT_USB_DEVICE,      AUDIO_DEVICE_OUT_REMOTE_SUBMIX,
        AUDIO_DEVICE_OUT_DEFAULT,
};

NpeController::NpeController(int mode, NpeEffect& effect) : effect(&effect), mode(mode) {
    for (AndroidDevice device : kSupportedDevices) {
        ownedTranslators.push_back(std::make_unique<ParameterTranslator>());
        // The map holds plain pointers; ownedTranslators keeps the objects alive, and they do not
        // move when the vector grows.
        translators[device] = ownedTranslators.back().get();
    }
    // Created only once the map is filled, because the NpeContext constructor looks up every
    // translator and does not retry later.
    context = std::make_unique<NpeContext>(translators);
}

NpeController::~NpeController() = default;

void NpeController::executeCommand(SetParamCommand& command) {
    command.execute(*effect);
}

// The device argument only gives the command its initial id. The loop sets the id again before
// each translator writes, so pending values of all devices are sent whatever the caller passes.
void NpeController::sendParameters(AndroidDevice device) {
    SetParamCommand command(static_cast<int32_t>(device));
    for (auto& [deviceValue, translator] : translators) {
        command.setDeviceId(static_cast<int32_t>(deviceValue));
        translator->translatePending(command);
    }
    executeCommand(command);
}

void NpeController::setNpeEffect(NpeEffect& newEffect, SvContext& svContext) {
    effect = &newEffect;
    SetParamCommand command(static_cast<int32_t>(AUDIO_DEVICE_OUT_DEFAULT));
    for (auto& [deviceValue, translator] : translators) {
        command.setDeviceId(static_cast<int32_t>(deviceValue));
        // Values sent to the previous effect may no longer be pending, yet the new effect needs
        // them too, hence translateAll.
        translator->translateAll(command);
    }
    executeCommand(command);
    effect->setEnabled(svContext.getNpeOn());
}

// Only updates the context; the caller must follow with sendParameters. A missing profile or
// preset is logged and skipped, and the others are still applied.
void NpeController::applySelectedProfile(SvContext& svContext) {
    Profile* profile = svContext.getSelectedProfile();
    if (profile != nullptr) {
        context->setProfile(*profile);
    } else {
        ALOGW("No selected profile");
    }
    IeqPreset* ieq = svContext.getSelectedProfileIeq();
    if (ieq != nullptr) {
        context->setIeqPreset(*ieq);
    } else {
        ALOGW("No IEQ preset selected");
    }
    GeqPreset* geq = svContext.getSelectedProfileGeq();
    if (geq != nullptr) {
        context->setGeqPreset(*geq);
    } else {
        ALOGW("No GEQ preset selected");
    }
}

void NpeController::onLoad(SvContext& svContext) {
    ALOGI("onLoad()");
    applySelectedProfile(svContext);
    // Each port gets its endpoint, then its tuning, and either one is applied even if the other is
    // missing. A single command after the loop covers all ports.
    for (const auto& entry : NpeContext::kDeviceForPort) {
        const Port port = entry.first;
        ProfileEndpoint* endpoint = svContext.getSelectedProfileEndpoint(port);
        if (endpoint != nullptr) {
            context->setProfileEndpoint(port, *endpoint);
        } else {
            ALOGE("No profile endpoint found for port : %d", static_cast<int>(port));
        }
        Tuning* tuning = svContext.getSelectedTuning(port);
        if (tuning != nullptr) {
            context->setTuning(port, *tuning);
        } else {
            ALOGE("No tuning found for port : %s", kPortNames[port]);
        }
    }
    sendParameters(AUDIO_DEVICE_OUT_DEFAULT);
}

void NpeController::onNpeOnChanged(SvContext& /*context*/, bool /*on*/) {}

// Tunings are not applied again here, unlike in onLoad; they arrive through
// onSelectedTuningChanged. A port without an endpoint in the new profile keeps the endpoint object
// set before.
void NpeController::onSelectedProfileChanged(SvContext& svContext) {
    Profile* profile = svContext.getSelectedProfile();
    ALOGI("Profile Changed to %s", profile != nullptr ? profile->getName().c_str() : "");
    applySelectedProfile(svContext);
    for (const auto& entry : NpeContext::kDeviceForPort) {
        ProfileEndpoint* endpoint = svContext.getSelectedProfileEndpoint(entry.first);
        if (endpoint != nullptr) {
            context->setProfileEndpoint(entry.first, *endpoint);
        }
    }
    sendParameters(AUDIO_DEVICE_OUT_DEFAULT);
}

void NpeController::onSelectedProfileParameterChanged(SvContext& /*context*/, Profile& profile) {
    // The whole profile is applied again even for one edited parameter; the device sets report
    // only values that differ.
    context->setProfile(profile);
    sendParameters(AUDIO_DEVICE_OUT_DEFAULT);
}

void NpeController::onSelectedProfileEndpointChanged(SvContext& /*context*/, Port port,
                                                     ProfileEndpoint& endpoint) {
    context->setProfileEndpoint(port, endpoint);
    sendParameters(AUDIO_DEVICE_OUT_DEFAULT);
}

void NpeController::onSelectedProfileIeqChanged(SvContext& /*context*/, IeqPreset& preset) {
    context->setIeqPreset(preset);
    sendParameters(AUDIO_DEVICE_OUT_DEFAULT);
}

void NpeController::onSelectedProfileGeqChanged(SvContext& /*context*/, GeqPreset& preset) {
    context->setGeqPreset(preset);
    sendParameters(AUDIO_DEVICE_OUT_DEFAULT);
}

void NpeController::onSelectedTuningChanged(SvContext& /*context*/, Port port, Tuning& tuning) {
    // Besides the values, this passes the tuning's endpoint kind to the device's observer.
    context->setTuning(port, tuning);
    sendParameters(AUDIO_DEVICE_OUT_DEFAULT);
}

}  // namespace nuvora
