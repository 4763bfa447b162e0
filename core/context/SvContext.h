#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <utils/Mutex.h>

#include "core/context/OnSvContextChange.h"
#include "core/context/ProfileContext.h"
#include "core/context/SvContextChangeObservable.h"
#include "core/database/Provider.h"
#include "core/model/GeqPreset.h"
#include "core/model/IeqPreset.h"
#include "core/model/ParameterValues.h"
#include "core/model/Profile.h"
#include "core/model/ProfileEndpoint.h"
#include "core/model/Tuning.h"
#include "core/model/Vocabulary.h"

namespace nuvora {

// The in-memory state of the tuning service: effect on/off, one ProfileContext per profile,
// the selected profile, and per supported port the selected tuning device and its tuning.
//
// One non-recursive mutex guards the state and every use of the provider. Each operation takes
// it at most once at a time and makes its announcements after releasing it, because observers
// call back into the context. Profile ids that match no profile make readers return null,
// false or an empty list and make edits do nothing.
class SvContext {
  public:
    using ValueList = ParameterValues::ValueList;

    // The ports the context keeps a tuning for: every Port except OTHER, visited ascending.
    static const std::set<Port> kSupportedPorts;

    // Creates one ProfileContext per profile of the provider; nothing is selected until load.
    // Neither the provider nor the observable is owned; both must outlive the context.
    SvContext(Provider* provider, SvContextChangeObservable* observable);
    ~SvContext();
    SvContext(const SvContext&) = delete;
    SvContext& operator=(const SvContext&) = delete;

    // Loads profiles, selection, per-port tunings and the on/off state; announces onLoad.
    // When no profile carries the saved selected id, profile 0 is selected.
    void load() EXCLUDES(mLock);
    // Re-reads every profile, the selection and the on/off state, discarding unsaved edits.
    void reloadAllProfile() EXCLUDES(mLock);
    // Registers the observer and replays onLoad to it alone.
    void registerObserver(OnSvContextChange* observer);
    void unregisterObserver(OnSvContextChange* observer);

    // Everything: profiles, selected profile, on/off state, per-port devices, in one transaction.
    void save() EXCLUDES(mLock);
    // Whether a save() of any context of the process is under way (waiting for the lock
    // included): a stop that cannot finish in time says what it waited for.
    static bool isSaving() { return sSavesRunning.load() > 0; }
    void saveSvState() EXCLUDES(mLock);
    void saveSvProfile() EXCLUDES(mLock);
    // Profiles and the selected profile, in one transaction.
    void saveSvProfileSettings() EXCLUDES(mLock);

    bool getNpeOn() EXCLUDES(mLock);
    // Announces only a real change; persisting is saveSvState's job.
    void setNpeOn(bool on) EXCLUDES(mLock);

    int getNumOfProfiles() EXCLUDES(mLock);
    // Lock-free: the set of profile contexts never changes after construction.
    bool isSelected(int id) const;
    ProfileContext* getContext(int id) const;
    Profile* getSelectedProfile() EXCLUDES(mLock);
    void setSelectedProfile(int id) EXCLUDES(mLock);
    Profile* getProfile(int id) EXCLUDES(mLock);
    // The profile's values as stored from the tuning file.
    Profile* getDefaultProfile(int id) EXCLUDES(mLock);
    bool isProfileModified(int id) EXCLUDES(mLock);
    bool isProfileSpecificSettingsModified(int id) EXCLUDES(mLock);
    // In memory only; announces onSelectedProfileChanged when the profile is selected.
    void resetProfile(int id) EXCLUDES(mLock);

    IeqPreset* getSelectedProfileIeq() EXCLUDES(mLock);
    GeqPreset* getSelectedProfileGeq() EXCLUDES(mLock);
    GeqPreset* getProfileGeq(int id) EXCLUDES(mLock);
    bool isProfileGeqModified(int id) EXCLUDES(mLock);
    void resetProfileGeq(int id) EXCLUDES(mLock);
    void setProfileGeqParameter(int id, Parameter p, const ValueList& values) EXCLUDES(mLock);
    ValueList getProfileGeqParameter(int id, Parameter p) EXCLUDES(mLock);

    // The selected profile's endpoint of the kind of the port's tuning; null without a tuning.
    ProfileEndpoint* getSelectedProfileEndpoint(Port port) EXCLUDES(mLock);
    ProfileEndpoint* getProfileEndpoint(Endpoint e) EXCLUDES(mLock);
    ProfileEndpoint* getProfileEndpoint(int id, Endpoint e) EXCLUDES(mLock);

    // The change test of every edit: stores values and returns true unless p already holds
    // exactly this list.
    static bool setParameter(ParameterValues& target, Parameter p, const ValueList& values);
    // IEQ_ID selects the IEQ preset named by the first value (an empty list changes nothing)
    // and switches IEQ_ENABLE to match it, announcing that edit first.
    void setProfileParameter(int id, Parameter p, const ValueList& values) EXCLUDES(mLock);
    // Announces once per port whose selected tuning is of endpoint kind e. Virtual bass is a
    // speaker-only setting and is refused for other endpoints.
    void setProfileParameter(int id, Endpoint e, Parameter p, const ValueList& values)
            EXCLUDES(mLock);
    // For IEQ_ID: the type of the IEQ preset in force.
    ValueList getProfileParameter(int id, Parameter p) EXCLUDES(mLock);
    ValueList getProfileParameter(int id, Endpoint e, Parameter p) EXCLUDES(mLock);

    Tuning* getSelectedTuning(Port port) EXCLUDES(mLock);
    std::string getSelectedTuningDevice(Port port) EXCLUDES(mLock);
    // Device names of the port's device tunings, in ascending name order.
    std::vector<std::string> getAvailableTuningDevice(Port port) EXCLUDES(mLock);
    // The device named like the port.
    std::string getDefaultTuningDevice(Port port) const;
    bool selectDefaultTuning(Port port) EXCLUDES(mLock);
    // False, with the selection unchanged, for a device the provider has no tuning for; any port
    // may select one, but only the ports of kSupportedPorts are saved. Devices sharing the
    // current tuning are recorded without an announcement.
    bool setSelectedTuning(Port port, const std::string& device) EXCLUDES(mLock);
    ValueList getSelectedTuningParameter(Port port, Parameter p) EXCLUDES(mLock);

  private:
    // Loads every profile context and selects the saved profile (profile 0 when none has it).
    void loadProfilesLocked() REQUIRES(mLock);
    void saveProfilesLocked() REQUIRES(mLock);
    void selectIeqPreset(int id, const ValueList& values) EXCLUDES(mLock);

    Provider* const mProvider;
    SvContextChangeObservable* const mObservable;
    // Indexed by profile id; fixed after construction. The contexts' contents are guarded by
    // mLock.
    std::vector<std::unique_ptr<ProfileContext>> mProfiles;

    android::Mutex mLock;
    // Written under mLock; atomic so that isSelected and getContext can read it without it.
    std::atomic<ProfileContext*> mSelected{nullptr};
    // Guarded by mLock: the per-port selection and the effect state.
    std::map<Port, std::string> mSelectedTuningDevice GUARDED_BY(mLock);
    std::map<Port, Tuning*> mSelectedTuning GUARDED_BY(mLock);
    bool mNpeOn GUARDED_BY(mLock) = false;

    // save() calls under way, of every context.
    static std::atomic<int> sSavesRunning;
};

}  // namespace nuvora
