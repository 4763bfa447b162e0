#pragma once

#include <memory>
#include <vector>

#include "core/database/Provider.h"
#include "core/model/GeqPreset.h"
#include "core/model/IeqPreset.h"
#include "core/model/Profile.h"
#include "core/model/ProfileEndpoint.h"
#include "core/model/Vocabulary.h"

namespace nuvora {

// Working state of one profile: the user's copy of the profile, its endpoints and its GEQ
// preset next to the tuning file's copy of the same. The entity objects belong to the provider,
// which loads into them in place, so the pointers held here always show its latest load.
// No lock of its own: the global context calls it under its lock.
class ProfileContext {
  public:
    // The tuning file's copies of one profile's entities, as the provider last loaded them.
    struct Defaults {
        Defaults(Provider* provider, int id);

        Profile* profile;
        // In Endpoint order.
        std::vector<ProfileEndpoint*> endpoints;
        GeqPreset* geqPreset;
    };

    ProfileContext(Provider* provider, int id);
    ProfileContext(const ProfileContext&) = delete;
    ProfileContext& operator=(const ProfileContext&) = delete;

    int getId() const { return mId; }

    // Refreshes the user's copies from the database; the defaults are read on the first load only.
    void load();
    // Writes the user's copies to their rows.
    void save();
    // Puts the tuning file's values back into the user's copies, in memory only.
    void reset();
    void resetGeq();

    Profile* getProfile() const { return mProfile; }
    GeqPreset* getSelectedGeqPreset() const { return mGeqPreset; }
    // The user's endpoint for e; null when there is none.
    ProfileEndpoint* getProfileEndpoint(Endpoint e) const;
    // The preset in force: the profile's selected preset while its IEQ is on, OFF otherwise.
    // Re-reads the preset from the database.
    IeqPreset* getSelectedIeqPreset();

    // Whether any of the user's copies differs from the tuning file's. All three are false
    // before the first load.
    bool isModified();
    // The same without the GEQ preset.
    bool isProfileSpecificSettingsModified();
    // Re-reads the default GEQ preset and compares the user's with it.
    bool isGeqModified();

  private:
    bool endpointsModified() const;

    Provider* const mProvider;
    const int mId;
    Profile* mProfile = nullptr;
    // In Endpoint order.
    std::vector<ProfileEndpoint*> mEndpoints;
    GeqPreset* mGeqPreset = nullptr;
    std::unique_ptr<Defaults> mDefaults;
};

}  // namespace nuvora
