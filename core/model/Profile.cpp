/*
 * Creates, edits, compares and prints a profile, whose own setters raise the same dirty flag that
 * set() raises for the values in the base class.
 */
#include "core/model/Profile.h"

#include <utility>

namespace nuvora {

Profile::Profile(int profileId, std::string name, PresetType selectedIeqPreset)
    : Profile(-1, profileId, std::move(name), selectedIeqPreset) {
    // The constructor delegated to has just cleared the flag, so it is raised again after that one
    // returns.
    dirty = true;
}

Profile::Profile(int64_t id, int profileId, std::string name, PresetType selectedIeqPreset)
    : profileId(profileId),
      name(std::move(name)),
      selectedIeqPreset(selectedIeqPreset),
      selectedGeqPreset(profileId) {
    this->id = id;
    dirty = false;
}

// The flag is raised without comparing, so setting the current name again also marks the profile
// dirty.
void Profile::setName(std::string n) {
    name = std::move(n);
    dirty = true;
}

void Profile::setSelectedIeqPreset(PresetType type) {
    selectedIeqPreset = type;
    dirty = true;
}

void Profile::setSelectedGeqPreset(int geqProfileId) {
    selectedGeqPreset = geqProfileId;
    dirty = true;
}

bool Profile::equals(const Profile& o) const {
    if (&o == this) {
        return true;
    }
    // The two plain fields are tested first, so the value maps are compared only if both match.
    return selectedIeqPreset == o.selectedIeqPreset && profileId == o.profileId &&
           ParameterValues::equals(o);
}

std::string Profile::toString() const {
    return "id=" + std::to_string(id) + "\nprofileId=" + std::to_string(profileId) +
           "\nname=" + name + "\nselectedIeqPreset=" + kPresetTypeNames[selectedIeqPreset] +
           "\nselectedGeqPreset=" + std::to_string(selectedGeqPreset) + "\n" + valuesToString();
}

}  // namespace nuvora
