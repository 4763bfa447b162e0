// Keeps the tuning state in memory and sits between the callers that read and edit it, the
// provider that stores it and the observable that passes changes on. load() fills the state, after
// which an edit runs in two phases: under mLock it looks up its target, compares and stores, and
// once the lock is released it announces the result. An edit of a profile that is not selected is
// stored without an announcement. Edits stay in memory until one of the save methods hands them to
// the provider, and reloadAllProfile() replaces the profile state with what the provider holds.
#define LOG_TAG "SvContext"

#include "core/context/SvContext.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include <log/log.h>

namespace nuvora {

using android::Mutex;

namespace {

// The list stored for p, or an empty list; reading never adds an entry.
ParameterValues::ValueList storedList(const ParameterValues* target, Parameter p) {
    // Accepting null lets the getters pass on a failed lookup directly, so an unknown profile and
    // an unset parameter both read as an empty list.
    if (target == nullptr) {
        return {};
    }
    auto it = target->values.find(p);
    return it == target->values.end() ? ParameterValues::ValueList{} : it->second;
}

}  // namespace

// The set sorts by Port value, so the order written here has no effect on the order in which
// load() and save() visit the ports.
const std::set<Port> SvContext::kSupportedPorts = {
        Port::INTERNAL_SPEAKER, Port::HDMI,      Port::MIRACAST,
        Port::HEADPHONE_PORT,   Port::BLUETOOTH, Port::USB,
};

SvContext::SvContext(Provider* provider, SvContextChangeObservable* observable)
    : mProvider(provider), mObservable(observable) {
    const int count = mProvider->getNumOfProfiles();
    // Ids are handed out in step with the vector, so mProfiles[id] is the context created with
    // that id. getContext() indexes by id and depends on this.
    for (int id = 0; id < count; ++id) {
        mProfiles.push_back(std::make_unique<ProfileContext>(mProvider, id));
    }
}

SvContext::~SvContext() = default;

void SvContext::loadProfilesLocked() {
    const int savedId = mProvider->getSelectedProfile();
    // The result is gathered in a local and stored in mSelected once, at the end. isSelected() and
    // getContext() may read mSelected without the lock, and during a reload they see the old
    // selection or the new one, never a passing null.
    ProfileContext* selected = nullptr;
    // There is no early exit at the match, because the profiles after the selected one have to be
    // loaded as well.
    for (auto& profile : mProfiles) {
        profile->load();
        if (profile->getId() == savedId) {
            selected = profile.get();
        }
    }
    if (selected == nullptr && !mProfiles.empty()) {
        // The rest of the system relies on a selected profile.
        ALOGW("%s(): no profile with the saved id %d, selecting profile 0", "load", savedId);
        selected = mProfiles.front().get();
    }
    // With no profiles at all this stores null, which is why the users of mSelected check it.
    mSelected = selected;
}

void SvContext::load() {
    {
        Mutex::Autolock lock(mLock);
        // One lock of the database file for all the reads instead of one per read.
        const bool reading = mProvider->beginRead();
        loadProfilesLocked();
        for (Port port : kSupportedPorts) {
            std::string device = mProvider->getDeviceTuning(kPortNames[port]);
            // Fills the provider's device tunings of the port, which loadTuningForDevice
            // searches.
            mProvider->loadDeviceTuningsForPort(port);
            // The result may be null when the provider has no tuning for the device. It is stored
            // all the same, so readers of mSelectedTuning check the pointer as well as the
            // presence of the port.
            mSelectedTuning[port] = mProvider->loadTuningForDevice(device);
            mSelectedTuningDevice[port] = std::move(device);
        }
        mNpeOn = mProvider->isNpeOn();
        // The read is ended only if beginRead() reported that it started one.
        if (reading) {
            mProvider->endRead();
        }
    }
    // Called after the inner block has released mLock: the mutex is not recursive, so an observer
    // that calls a getter from onLoad would otherwise deadlock.
    mObservable->onLoad(*this);
}

// The per-port devices and tunings are not read again, so a tuning selected but not yet saved
// survives this call. Both announcements are made even if the values read equal the old ones.
void SvContext::reloadAllProfile() {
    bool on;
    {
        Mutex::Autolock lock(mLock);
        const bool reading = mProvider->beginRead();
        loadProfilesLocked();
        mNpeOn = mProvider->isNpeOn();
        // Copied while the lock is held, because mNpeOn may not be read at the announcement below,
        // where the lock is already released.
        on = mNpeOn;
        if (reading) {
            mProvider->endRead();
        }
    }
    mObservable->onSelectedProfileChanged(*this);
    mObservable->onNpeOnChanged(*this, on);
}

void SvContext::registerObserver(OnSvContextChange* observer) {
    // The observable ignores null by itself, but the direct onLoad call below would dereference
    // it.
    if (observer == nullptr) {
        return;
    }
    mObservable->registerObserver(observer);
    observer->onLoad(*this);
}

void SvContext::unregisterObserver(OnSvContextChange* observer) {
    mObservable->unregisterObserver(observer);
}

// Hands over every profile, selected or not, then the id of the selection, which is left alone
// while nothing is selected. Both callers open a transaction first, so that profiles and selection
// are committed together.
void SvContext::saveProfilesLocked() {
    for (auto& profile : mProfiles) {
        profile->save();
    }
    if (ProfileContext* selected = mSelected.load()) {
        mProvider->setSelectedProfile(selected->getId());
    }
}

std::atomic<int> SvContext::sSavesRunning{0};

void SvContext::save() {
    struct Running {
        Running() { ++sSavesRunning; }
        ~Running() { --sSavesRunning; }
    } running;
    // Taken after running is constructed, so the counter already includes a save that is still
    // waiting here. Destruction goes in reverse: the lock is released first, then the counter
    // drops.
    Mutex::Autolock lock(mLock);
    mProvider->beginTransaction();
    saveProfilesLocked();
    mProvider->setNpeOn(mNpeOn);
    for (Port port : kSupportedPorts) {
        auto device = mSelectedTuningDevice.find(port);
        // A port has no entry before load() or a selection has given it one. Such a port is
        // skipped and its stored device stays as it is.
        if (device != mSelectedTuningDevice.end()) {
            mProvider->updateDeviceTuning(kPortNames[port], device->second);
        }
    }
    mProvider->commitTransaction();
}

void SvContext::saveSvState() {
    Mutex::Autolock lock(mLock);
    mProvider->setNpeOn(mNpeOn);
}

void SvContext::saveSvProfile() {
    Mutex::Autolock lock(mLock);
    if (ProfileContext* selected = mSelected.load()) {
        mProvider->setSelectedProfile(selected->getId());
    }
}

void SvContext::saveSvProfileSettings() {
    Mutex::Autolock lock(mLock);
    mProvider->beginTransaction();
    saveProfilesLocked();
    mProvider->commitTransaction();
}

bool SvContext::getNpeOn() {
    Mutex::Autolock lock(mLock);
    return mNpeOn;
}

void SvContext::setNpeOn(bool on) {
    {
        Mutex::Autolock lock(mLock);
        // Setting the current value again ends here, which also stops an observer that sets the
        // same value from its callback from causing endless announcements.
        if (on == mNpeOn) {
            return;
        }
        mNpeOn = on;
    }
    mObservable->onNpeOnChanged(*this, on);
}

int SvContext::getNumOfProfiles() {
    Mutex::Autolock lock(mLock);
    return mProvider->getNumOfProfiles();
}

// The edit methods call this while holding mLock, so taking the lock here would deadlock them.
bool SvContext::isSelected(int id) const {
    ProfileContext* selected = mSelected.load();
    return selected != nullptr && selected->getId() == id;
}

// Tries the selected context first, then falls back to the index. With 3 profiles, ids 0 to 2 give
// a context, while -1 and 3 give null. It takes no lock, so it can be called with mLock held, as
// the methods here do.
ProfileContext* SvContext::getContext(int id) const {
    ProfileContext* selected = mSelected.load();
    if (selected != nullptr && selected->getId() == id) {
        return selected;
    }
    // The negative test has to come before the cast, which would turn -1 into a huge size_t.
    if (id < 0 || static_cast<size_t>(id) >= mProfiles.size()) {
        return nullptr;
    }
    return mProfiles[id].get();
}

Profile* SvContext::getSelectedProfile() {
    Mutex::Autolock lock(mLock);
    ProfileContext* selected = mSelected.load();
    return selected != nullptr ? selected->getProfile() : nullptr;
}

void SvContext::setSelectedProfile(int id) {
    {
        Mutex::Autolock lock(mLock);
        ProfileContext* context = getContext(id);
        // Contexts are unique per id, so comparing pointers is enough to recognise a profile that
        // is already selected; selecting it again is silent.
        if (context == nullptr || context == mSelected.load()) {
            return;
        }
        mSelected = context;
    }
    mObservable->onSelectedProfileChanged(*this);
}

Profile* SvContext::getProfile(int id) {
    Mutex::Autolock lock(mLock);
    ProfileContext* context = getContext(id);
    return context != nullptr ? context->getProfile() : nullptr;
}

Profile* SvContext::getDefaultProfile(int id) {
    Mutex::Autolock lock(mLock);
    // The context serves only as a check of the id here, so the provider is not asked for a
    // profile outside the known range.
    return getContext(id) != nullptr ? mProvider->loadDefaultProfile(id) : nullptr;
}

bool SvContext::isProfileModified(int id) {
    Mutex::Autolock lock(mLock);
    ProfileContext* context = getContext(id);
    return context != nullptr && context->isModified();
}

bool SvContext::isProfileSpecificSettingsModified(int id) {
    Mutex::Autolock lock(mLock);
    ProfileContext* context = getContext(id);
    return context != nullptr && context->isProfileSpecificSettingsModified();
}

void SvContext::resetProfile(int id) {
    {
        Mutex::Autolock lock(mLock);
        ProfileContext* context = getContext(id);
        if (context == nullptr) {
            return;
        }
        context->reset();
        // The reset has already taken effect at this point; only the announcement is skipped for a
        // profile that is not selected.
        if (!isSelected(id)) {
            return;
        }
    }
    mObservable->onSelectedProfileChanged(*this);
}

IeqPreset* SvContext::getSelectedProfileIeq() {
    Mutex::Autolock lock(mLock);
    ProfileContext* selected = mSelected.load();
    return selected != nullptr ? selected->getSelectedIeqPreset() : nullptr;
}

GeqPreset* SvContext::getSelectedProfileGeq() {
    Mutex::Autolock lock(mLock);
    ProfileContext* selected = mSelected.load();
    return selected != nullptr ? selected->getSelectedGeqPreset() : nullptr;
}

GeqPreset* SvContext::getProfileGeq(int id) {
    Mutex::Autolock lock(mLock);
    ProfileContext* context = getContext(id);
    return context != nullptr ? context->getSelectedGeqPreset() : nullptr;
}

bool SvContext::isProfileGeqModified(int id) {
    Mutex::Autolock lock(mLock);
    ProfileContext* context = getContext(id);
    return context != nullptr && context->isGeqModified();
}

void SvContext::resetProfileGeq(int id) {
    GeqPreset* preset;
    {
        Mutex::Autolock lock(mLock);
        ProfileContext* context = getContext(id);
        if (context == nullptr) {
            return;
        }
        context->resetGeq();
        preset = context->getSelectedGeqPreset();
        if (preset == nullptr || !isSelected(id)) {
            return;
        }
    }
    mObservable->onSelectedProfileGeqChanged(*this, *preset);
}

void SvContext::setProfileGeqParameter(int id, Parameter p, const ValueList& values) {
    GeqPreset* preset;
    {
        Mutex::Autolock lock(mLock);
        ProfileContext* context = getContext(id);
        preset = context != nullptr ? context->getSelectedGeqPreset() : nullptr;
        // The order of the tests matters: setParameter() stores the values before isSelected() is
        // asked, so a profile that is not selected is edited too, just without an announcement.
        if (preset == nullptr || !setParameter(*preset, p, values) || !isSelected(id)) {
            return;
        }
    }
    mObservable->onSelectedProfileGeqChanged(*this, *preset);
}

SvContext::ValueList SvContext::getProfileGeqParameter(int id, Parameter p) {
    Mutex::Autolock lock(mLock);
    ProfileContext* context = getContext(id);
    return storedList(context != nullptr ? context->getSelectedGeqPreset() : nullptr, p);
}

ProfileEndpoint* SvContext::getSelectedProfileEndpoint(Port port) {
    Mutex::Autolock lock(mLock);
    ProfileContext* selected = mSelected.load();
    // Goes from the port to its tuning, from the tuning to its endpoint kind, and from there to
    // the selected profile's endpoint of that kind. Ports whose tunings share a kind therefore get
    // the same endpoint.
    auto tuning = mSelectedTuning.find(port);
    if (selected == nullptr || tuning == mSelectedTuning.end() || tuning->second == nullptr) {
        return nullptr;
    }
    return selected->getProfileEndpoint(tuning->second->getEndpoint());
}

ProfileEndpoint* SvContext::getProfileEndpoint(Endpoint e) {
    Mutex::Autolock lock(mLock);
    ProfileContext* selected = mSelected.load();
    return selected != nullptr ? selected->getProfileEndpoint(e) : nullptr;
}

ProfileEndpoint* SvContext::getProfileEndpoint(int id, Endpoint e) {
    Mutex::Autolock lock(mLock);
    ProfileContext* context = getContext(id);
    return context != nullptr ? context->getProfileEndpoint(e) : nullptr;
}

bool SvContext::setParameter(ParameterValues& target, Parameter p, const ValueList& values) {
    auto it = target.values.find(p);
    // For a stored {3}, the list {3} is no change, while {4} or an empty list is stored. If p has
    // no entry, an empty list counts as no change, so no empty entry is added for it.
    if (it != target.values.end() ? it->second == values : values.empty()) {
        return false;
    }
    target.set(p, values);
    return true;
}

void SvContext::setProfileParameter(int id, Parameter p, const ValueList& values) {
    // The preset selection is not stored as a plain parameter, so it branches off before the lock
    // is taken; selectIeqPreset() locks for itself.
    if (p == IEQ_ID) {
        selectIeqPreset(id, values);
        return;
    }
    Profile* profile;
    {
        Mutex::Autolock lock(mLock);
        ProfileContext* context = getContext(id);
        profile = context != nullptr ? context->getProfile() : nullptr;
        if (profile == nullptr || !setParameter(*profile, p, values) || !isSelected(id)) {
            return;
        }
    }
    mObservable->onSelectedProfileParameterChanged(*this, *profile);
}

// Works in three steps: check under the lock, switch IEQ_ENABLE through setProfileParameter(),
// then lock again to select the preset. Observers of the IEQ_ENABLE edit therefore still see the
// previous preset selected. Selecting the preset that is already selected ends at the first step
// and leaves IEQ_ENABLE untouched.
void SvContext::selectIeqPreset(int id, const ValueList& values) {
    if (values.empty()) {
        return;
    }
    // Read as unsigned so that negative values are out of range too.
    const uint32_t type = static_cast<uint32_t>(values[0]);
    {
        Mutex::Autolock lock(mLock);
        // A value of -1 has become 4294967295 and fails this single comparison, so no separate
        // test for negative values is needed.
        if (type > static_cast<uint32_t>(DETAILED)) {
            ALOGE("%s(): Invalid IEq preset %d", "setProfileParameter", values[0]);
            return;
        }
        ProfileContext* context = getContext(id);
        Profile* profile = context != nullptr ? context->getProfile() : nullptr;
        if (profile == nullptr ||
            profile->getSelectedIeqPreset() == static_cast<PresetType>(type)) {
            return;
        }
    }
    // Selecting a preset switches the IEQ on, selecting OFF switches it off. This edit takes
    // the lock itself and makes its own announcement.
    setProfileParameter(id, IEQ_ENABLE, ValueList{type != OFF ? 1 : 0});

    IeqPreset* inForce;
    {
        Mutex::Autolock lock(mLock);
        // Looked up afresh, because the lock was released in between and observers may have run;
        // they may also have selected another profile, which the isSelected() test below takes
        // into account.
        ProfileContext* context = getContext(id);
        Profile* profile = context != nullptr ? context->getProfile() : nullptr;
        if (profile == nullptr) {
            return;
        }
        profile->setSelectedIeqPreset(static_cast<PresetType>(type));
        if (!isSelected(id)) {
            return;
        }
        inForce = context->getSelectedIeqPreset();
        if (inForce == nullptr) {
            return;
        }
    }
    mObservable->onSelectedProfileIeqChanged(*this, *inForce);
}

void SvContext::setProfileParameter(int id, Endpoint e, Parameter p, const ValueList& values) {
    if (e != Endpoint::SPEAKER && p == VIRTUAL_BASS_ENABLE) {
        ALOGW("Setting virtual-bass-enable is not supported for non-speaker endpoints");
        return;
    }
    ProfileEndpoint* endpoint;
    std::vector<Port> ports;
    {
        Mutex::Autolock lock(mLock);
        ProfileContext* context = getContext(id);
        endpoint = context != nullptr ? context->getProfileEndpoint(e) : nullptr;
        if (endpoint == nullptr || !setParameter(*endpoint, p, values) || !isSelected(id)) {
            return;
        }
        // The ports are collected under the lock, which guards mSelectedTuning, and announced
        // after its release. If the tunings of HEADPHONE_PORT and USB are both of kind e,
        // observers get two calls with the same endpoint. If no port matches, the edit is stored
        // without any call.
        for (const auto& [port, tuning] : mSelectedTuning) {
            if (tuning != nullptr && tuning->getEndpoint() == e) {
                ports.push_back(port);
            }
        }
    }
    for (Port port : ports) {
        mObservable->onSelectedProfileEndpointChanged(*this, port, *endpoint);
    }
}

SvContext::ValueList SvContext::getProfileParameter(int id, Parameter p) {
    Mutex::Autolock lock(mLock);
    ProfileContext* context = getContext(id);
    if (context == nullptr) {
        return {};
    }
    // Mirrors the IEQ_ID branch of the setter: the answer comes from the selected preset's own
    // values, not from the profile's.
    if (p == IEQ_ID) {
        return storedList(context->getSelectedIeqPreset(), IEQ_ID);
    }
    return storedList(context->getProfile(), p);
}

SvContext::ValueList SvContext::getProfileParameter(int id, Endpoint e, Parameter p) {
    Mutex::Autolock lock(mLock);
    ProfileContext* context = getContext(id);
    return storedList(context != nullptr ? context->getProfileEndpoint(e) : nullptr, p);
}

Tuning* SvContext::getSelectedTuning(Port port) {
    Mutex::Autolock lock(mLock);
    auto it = mSelectedTuning.find(port);
    return it != mSelectedTuning.end() ? it->second : nullptr;
}

std::string SvContext::getSelectedTuningDevice(Port port) {
    Mutex::Autolock lock(mLock);
    auto it = mSelectedTuningDevice.find(port);
    return it != mSelectedTuningDevice.end() ? it->second : std::string();
}

std::vector<std::string> SvContext::getAvailableTuningDevice(Port port) {
    std::vector<std::string> names;
    {
        Mutex::Autolock lock(mLock);
        for (DeviceTuning* deviceTuning : mProvider->loadDeviceTuningsForPort(port)) {
            names.push_back(deviceTuning->getDevice());
        }
    }
    // The provider lists them by device name.
    return names;
}

std::string SvContext::getDefaultTuningDevice(Port port) const {
    return kPortNames[port];
}

bool SvContext::selectDefaultTuning(Port port) {
    return setSelectedTuning(port, getDefaultTuningDevice(port));
}

// Any port may select a device that has a tuning; only the ports of kSupportedPorts are loaded
// and saved with one.
bool SvContext::setSelectedTuning(Port port, const std::string& device) {
    Tuning* tuning;
    {
        Mutex::Autolock lock(mLock);
        // Comparing device names first spares the provider lookup when nothing changes, and counts
        // as success.
        if (device == mSelectedTuningDevice[port]) {
            return true;
        }
        tuning = mProvider->loadTuningForDevice(device);
        // Tested before anything is assigned, so an unknown device leaves the port's earlier
        // device and tuning in place.
        if (tuning == nullptr) {
            return false;
        }
        mSelectedTuningDevice[port] = device;
        Tuning*& current = mSelectedTuning[port];
        // Tunings are compared by name. When devices A and B share one tuning, going from A to B
        // records B, so that save() stores it, but keeps the current pointer and announces
        // nothing.
        if (current != nullptr && current->getName() == tuning->getName()) {
            return true;
        }
        current = tuning;
    }
    mObservable->onSelectedTuningChanged(*this, port, *tuning);
    return true;
}

SvContext::ValueList SvContext::getSelectedTuningParameter(Port port, Parameter p) {
    Mutex::Autolock lock(mLock);
    auto it = mSelectedTuning.find(port);
    return storedList(it != mSelectedTuning.end() ? it->second : nullptr, p);
}

}  // namespace nuvora
