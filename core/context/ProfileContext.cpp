/*
 * Keeps a profile's user copies beside their defaults and answers whether they differ. load()
 * fills both sides through the provider, reset() changes the user's side, and save() hands that
 * side back to the provider. The modification checks depend on load() having run, since it creates
 * the defaults.
 */
#include "core/context/ProfileContext.h"

namespace nuvora {

ProfileContext::Defaults::Defaults(Provider* provider, int id)
    : profile(provider->loadDefaultProfile(id)),
      endpoints(provider->loadDefaultProfileEndpoints(id)),
      geqPreset(provider->loadDefaultGeqPreset(id)) {}

ProfileContext::ProfileContext(Provider* provider, int id) : mProvider(provider), mId(id) {}

void ProfileContext::load() {
    mProfile = mProvider->loadProfile(mId);
    mEndpoints = mProvider->loadProfileEndpoints(mId);
    mGeqPreset = mProvider->loadGeqPreset(mId);
    // Later loads refresh only the user's side. A set mDefaults also tells the modification checks
    // that a load has happened.
    if (!mDefaults) {
        mDefaults = std::make_unique<Defaults>(mProvider, mId);
    }
}

void ProfileContext::save() {
    if (mProfile != nullptr) {
        mProvider->save(mProfile);
    }
    // Each save rewrites the endpoint's row at the end of its table; in Endpoint order, the rows
    // take the same places in the file on every run.
    for (ProfileEndpoint* e : mEndpoints) {
        mProvider->save(e);
    }
    if (mGeqPreset != nullptr) {
        mProvider->save(mGeqPreset);
    }
}

void ProfileContext::reset() {
    if (mProfile != nullptr) {
        // The profile pointer is replaced by what the provider returns, while the endpoint and GEQ
        // pointers are kept as they are.
        mProfile = mProvider->reset(mProfile);
    }
    for (ProfileEndpoint* e : mEndpoints) {
        mProvider->reset(e);
    }
    resetGeq();
}

void ProfileContext::resetGeq() {
    if (mGeqPreset != nullptr) {
        mProvider->reset(mGeqPreset);
    }
}

ProfileEndpoint* ProfileContext::getProfileEndpoint(Endpoint e) const {
    for (ProfileEndpoint* endpoint : mEndpoints) {
        if (endpoint->getEndpoint() == e) {
            return endpoint;
        }
    }
    return nullptr;
}

IeqPreset* ProfileContext::getSelectedIeqPreset() {
    if (mProfile == nullptr) {
        return nullptr;
    }
    auto enable = mProfile->values.find(IEQ_ENABLE);
    // The order of the tests matters: the entry must exist and hold a value before its first word
    // is read. A missing entry, an empty list or {0} selects OFF; {1} selects the profile's own
    // preset.
    if (enable != mProfile->values.end() && !enable->second.empty() && enable->second[0] != 0) {
        return mProvider->loadIeqPreset(mProfile->getSelectedIeqPreset());
    }
    return mProvider->loadIeqPreset(OFF);
}

// Requires mDefaults, which both callers check first. It walks the defaults, so an endpoint the
// user's side lacks counts as modified.
bool ProfileContext::endpointsModified() const {
    for (ProfileEndpoint* d : mDefaults->endpoints) {
        ProfileEndpoint* user = getProfileEndpoint(d->getEndpoint());
        if (user == nullptr || !user->equals(*d)) {
            return true;
        }
    }
    return false;
}

bool ProfileContext::isProfileSpecificSettingsModified() {
    if (!mDefaults || mProfile == nullptr || mDefaults->profile == nullptr) {
        return false;
    }
    return !mProfile->equals(*mDefaults->profile) || endpointsModified();
}

bool ProfileContext::isModified() {
    if (!mDefaults || mProfile == nullptr || mDefaults->profile == nullptr) {
        return false;
    }
    // The selected IEQ preset gets a comparison of its own here, which
    // isProfileSpecificSettingsModified() does not make.
    if (!mProfile->equals(*mDefaults->profile) ||
        mProfile->getSelectedIeqPreset() != mDefaults->profile->getSelectedIeqPreset() ||
        endpointsModified()) {
        return true;
    }
    // By now everything else matches, so a GEQ preset absent on either side means unmodified.
    if (mGeqPreset == nullptr || mDefaults->geqPreset == nullptr) {
        return false;
    }
    return !mGeqPreset->equals(*mDefaults->geqPreset);
}

bool ProfileContext::isGeqModified() {
    if (!mDefaults || mGeqPreset == nullptr) {
        return false;
    }
    GeqPreset* defaults = mProvider->loadDefaultGeqPreset(mId);
    if (defaults == nullptr) {
        return false;
    }
    return !defaults->equals(*mGeqPreset);
}

}  // namespace nuvora
