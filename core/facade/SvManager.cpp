// Builds the chain that applies tuning and guards the calls into it. init first obtains the
// context, then the effect, then the controller, which is built on the effect and observes the
// context, and last the adapter, which is built on the context. Operations that switch the effect,
// write parameters, or select or reset a profile first go through ensureControl, which replaces an
// effect that is absent or has lost control. They then check their ids and forward to the context
// or the adapter. While there is no context, queries answer with a neutral value such as 0, false
// or an empty list.
#define LOG_TAG "SvManager"

#include "core/facade/SvManager.h"

#include <limits>

#include <log/log.h>
#include <utils/Errors.h>
#include <utils/String16.h>

#include "core/facade/PublicParameterNumber.h"

namespace nuvora {

namespace {

// The version query of the effect and the size of its reply.
constexpr int32_t kVersionCommand = 3;
// Counted in int32_t elements, not bytes: the reply vector takes 80 bytes.
constexpr size_t kVersionReplySize = 20;
// Passed to the controller, which keeps it without using it.
constexpr int kControllerMode = 2;
constexpr int kBassEnhancerEnable = number(PublicParameterNumber::BASS_ENHANCER_ENABLE);
constexpr int kVirtualBassEnable = number(PublicParameterNumber::VIRTUAL_BASS_ENABLE);

}  // namespace

SvManager::SvManager() : contextManager(nullptr) {}

SvManager::SvManager(SvContextManager& contextManager) : contextManager(&contextManager) {}

// Members are initialised in the order the header declares them, where context stands before
// ownedContext. The raw pointer is therefore read while the parameter still holds the object; with
// the two declarations swapped, the move would come first and context would be null.
SvManager::SvManager(std::unique_ptr<NpeController> controller, std::unique_ptr<SvContext> context)
    : contextManager(nullptr),
      controller(std::move(controller)),
      context(context.get()),
      ownedContext(std::move(context)) {}

SvManager::~SvManager() {
    // The context may outlive this object (it belongs to its context manager), so the
    // controller must not stay registered with it.
    if (context != nullptr && controller != nullptr) {
        context->unregisterObserver(controller.get());
    }
    // In this order: the controller refers to the effect and the adapter to the context.
    effect.reset();
    controller.reset();
    adapter.reset();
    ownedContext.reset();
}

std::unique_ptr<NpeEffect> SvManager::newEffect(int session) {
    return std::make_unique<NpeEffect>(session, android::String16("SvService"));
}

int SvManager::init() {
    // Creates only what is missing, so that a repeated call neither duplicates the controller
    // nor registers it twice.
    if (context == nullptr) {
        // A manager given to the constructor takes precedence; the process-wide one is asked for
        // only without it.
        SvContextManager& manager =
                contextManager != nullptr ? *contextManager : SvContextManager::getInstance();
        context = manager.getSvContext();
        if (context == nullptr) {
            return android::NO_INIT;
        }
    }
    // An effect may already exist here, because ensureControl creates one when it is called before
    // init. It is then kept, and the version query is left out.
    if (effect == nullptr) {
        sessionId = 0;
        effect = newEffect(sessionId);
        effect->setEnabled(true);
        std::vector<int32_t> version(kVersionReplySize, 0);
        effect->receive(kVersionCommand, version);
        // The list is passed to receive for filling, so its first element is read only if it is
        // not empty afterwards.
        ALOGI("Created NPE effect version [ %d ]", version.empty() ? 0 : version[0]);
    }
    if (controller == nullptr) {
        // Takes the effect by dereference, so the effect has to exist by now. Registration belongs
        // in this branch: outside it, each repeated init would register the same controller again.
        controller = std::make_unique<NpeController>(kControllerMode, *effect);
        context->registerObserver(controller.get());
    }
    if (adapter == nullptr) {
        adapter = std::make_unique<ParameterAdapter>(context);
    }
    return 0;
}

// A missing effect is treated like one that lost control, so the operations that call this also
// work when no effect has been created yet.
void SvManager::ensureControl() {
    if (effect == nullptr || !effect->hasControl()) {
        ALOGI("Cannot control the SvEffect, trying to recreate...");
        recreateSvEffect();
    }
}

// Also tests the context, so a caller that gets true may use the context without a null check of
// its own. With 4 profiles the ids 0 to 3 pass, and -1 and 4 fail.
bool SvManager::validProfileId(int id) {
    return context != nullptr && id >= 0 && id < context->getNumOfProfiles();
}

void SvManager::setSvOn(bool on) {
    ensureControl();
    if (context != nullptr) {
        context->setNpeOn(on);
    }
}

bool SvManager::getSvOn() {
    // Suspension only hides the stored switch: once the flag is cleared, the context's value shows
    // again.
    if (suspended) {
        ALOGI("SV effect is now suspended");
        return false;
    }
    return context != nullptr && context->getNpeOn();
}

void SvManager::setSvSuspended(bool s) {
    ensureControl();
    suspended = s;
}

bool SvManager::getSvSuspended() {
    ensureControl();
    return suspended;
}

bool SvManager::validateSvEffect() {
    ensureControl();
    return true;
}

bool SvManager::recreateSvEffect() {
    effect.reset();
    if (sessionId < 0) {
        ALOGE("NPE effect with specified session Id (%d) is less than zero", sessionId);
    }
    effect = newEffect(sessionId);
    // The controller still refers to the effect just deleted, so it must be given the new one
    // before anything else uses it. Before init there is no controller, and only the effect is
    // replaced.
    if (controller != nullptr && context != nullptr) {
        controller->setNpeEffect(*effect, *context);
    }
    // Switched on last, after the controller has taken over the new effect.
    effect->setEnabled(true);
    return true;
}

std::unique_ptr<NpeEffect> SvManager::createNpeEffect(int session) {
    if (session < 0) {
        ALOGE("NPE effect with specified session Id (%d) is less than zero", session);
    }
    // Remembered, so a later recreateSvEffect opens its effect on this session instead of the
    // previous one.
    sessionId = session;
    return newEffect(session);
}

std::string SvManager::getSvVersion() {
    return "SV_VERSION_EXTERNAL";
}

bool SvManager::isMonoInternalSpeaker() {
    if (context == nullptr) {
        return false;
    }
    Tuning* tuning = context->getSelectedTuning(Port::INTERNAL_SPEAKER);
    // Without a selected tuning for the port the answer is false, the same as for a tuning that is
    // not mono.
    return tuning != nullptr && tuning->isMono();
}

void SvManager::restoreCurrentProfiles() {
    if (context != nullptr) {
        context->reloadAllProfile();
    }
}

void SvManager::saveSvStateAndSettings() {
    if (context != nullptr) {
        context->save();
    }
}

void SvManager::saveSvState() {
    if (context != nullptr) {
        context->saveSvState();
    }
}

void SvManager::saveSvProfile() {
    if (context != nullptr) {
        context->saveSvProfile();
    }
}

void SvManager::saveSvProfileSettings() {
    if (context != nullptr) {
        context->saveSvProfileSettings();
    }
}

int SvManager::getNumOfProfiles() {
    return context != nullptr ? context->getNumOfProfiles() : 0;
}

int SvManager::getProfileNameLen(int id) {
    if (!validProfileId(id)) {
        return 0;
    }
    const std::string name = getProfileName(id);
    // The length is compared before the 1 is added, so the sum cannot overflow int. A name of 5
    // bytes gives 6, and an extremely long one gives the largest int.
    return name.size() >= static_cast<size_t>(std::numeric_limits<int>::max())
                   ? std::numeric_limits<int>::max()
                   : static_cast<int>(name.size()) + 1;
}

std::string SvManager::getProfileName(int id) {
    if (!validProfileId(id)) {
        return "";
    }
    Profile* profile = context->getProfile(id);
    // A null profile yields the empty name, the same answer as an id out of range.
    return profile != nullptr ? profile->getName() : "";
}

bool SvManager::setSelectedProfile(int id) {
    ensureControl();
    if (!validProfileId(id)) {
        return false;
    }
    context->setSelectedProfile(id);
    // True means that the id was in range and was passed on. To learn what is selected now, ask
    // getSelectedProfile, as the event handler does before it saves.
    return true;
}

int SvManager::getSelectedProfile() {
    Profile* profile = context != nullptr ? context->getSelectedProfile() : nullptr;
    return profile != nullptr ? profile->getProfileId() : -1;
}

bool SvManager::resetProfile(int id) {
    ensureControl();
    if (!validProfileId(id)) {
        return false;
    }
    context->resetProfile(id);
    return true;
}

bool SvManager::isProfileModified(int id) {
    // The order matters: validProfileId has ruled out a null context before the right side uses
    // it.
    return validProfileId(id) && context->isProfileModified(id);
}

SvManager::ValueList SvManager::getProfileParameter(int id, Parameter p) {
    // p is checked against the enum's bounds because a Parameter cast from a number can lie
    // outside them.
    if (context == nullptr || p < 0 || p >= kParameterCount) {
        return {};
    }
    return context->getProfileParameter(id, p);
}

int SvManager::getParamLength(int param) {
    // Before init has created the adapter, each number counts as holding one value. The event
    // handler compares command lengths with this result.
    return adapter != nullptr ? adapter->getParameterLength(param) : 1;
}

// Takes the list by value: the adapter limits it in place, and the caller's own list stays as it
// was.
bool SvManager::setParameter(int id, int param, ValueList values) {
    ensureControl();
    if (!validProfileId(id) || adapter == nullptr) {
        return false;
    }
    adapter->setParameter(id, param, values);
    if (param == kBassEnhancerEnable) {
        // `values` now holds the limited list.
        adapter->setParameter(id, kVirtualBassEnable, values);
    }
    return true;
}

SvManager::ValueList SvManager::getParameter(int id, int param) {
    if (!validProfileId(id) || adapter == nullptr) {
        return {};
    }
    return adapter->getParameter(id, param);
}

namespace {

// Checks the number before the cast to Port. The output is written only on success, so callers
// must test the result before they read it.
bool endpointOfPort(int port, Endpoint* endpoint) {
    if (port < 0 || port >= kPortCount) {
        return false;
    }
    *endpoint = endpointForPort(static_cast<Port>(port));
    return true;
}

}  // namespace

bool SvManager::setProfilePortParameter(int id, int port, int param, ValueList values) {
    ensureControl();
    Endpoint endpoint;
    // endpointOfPort stands first, and a false result returns at once, so the uninitialised
    // endpoint is never read.
    if (!endpointOfPort(port, &endpoint) || !validProfileId(id) || adapter == nullptr) {
        return false;
    }
    adapter->setProfileEndpointParameter(id, endpoint, param, values);
    if (param == kBassEnhancerEnable) {
        // The second switch goes to the same endpoint as the first and takes the list as the first
        // write left it.
        adapter->setProfileEndpointParameter(id, endpoint, kVirtualBassEnable, values);
    }
    return true;
}

SvManager::ValueList SvManager::getProfilePortParameter(int id, int port, int param) {
    Endpoint endpoint;
    if (!endpointOfPort(port, &endpoint) || !validProfileId(id) || adapter == nullptr) {
        return {};
    }
    return adapter->getProfileEndpointParameter(id, endpoint, param);
}

std::vector<std::string> SvManager::getAvailableTuningDevices(Port port) {
    return context != nullptr ? context->getAvailableTuningDevice(port)
                              : std::vector<std::string>();
}

int SvManager::getAvailableTuningDevicesLen(Port port) {
    // Summed in 64 bits and cut to the int range only at the end. The names "ab" and "cde" give 3
    // + 4 = 7.
    uint64_t total = 0;
    for (const std::string& name : getAvailableTuningDevices(port)) {
        total += static_cast<uint64_t>(name.size()) + 1;
    }
    return total > static_cast<uint64_t>(std::numeric_limits<int>::max())
                   ? std::numeric_limits<int>::max()
                   : static_cast<int>(total);
}

std::string SvManager::getSelectedTuningName(Port port) {
    return context != nullptr ? context->getSelectedTuningDevice(port) : "";
}

bool SvManager::setSelectedTuning(Port port, const std::string& device) {
    return context != nullptr && context->setSelectedTuning(port, device);
}

}  // namespace nuvora
