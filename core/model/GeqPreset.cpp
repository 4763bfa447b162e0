/*
 * Creates, compares and prints a profile's equalizer curve, whose values live in the
 * ParameterValues base.
 */
#include "core/model/GeqPreset.h"

namespace nuvora {

GeqPreset::GeqPreset(int profileId) : profileId(profileId) {
    // id and dirty belong to the base class, so they are assigned here rather than in the
    // initialiser list.
    id = -1;
    dirty = true;
}

GeqPreset::GeqPreset(int64_t id, int profileId) : profileId(profileId) {
    this->id = id;
    dirty = false;
}

bool GeqPreset::equals(const GeqPreset& o) const {
    if (&o == this) {
        return true;
    }
    return profileId == o.profileId && ParameterValues::equals(o);
}

std::string GeqPreset::toString() const {
    return "id=" + std::to_string(id) + "\nprofileId=" + std::to_string(profileId) + "\n" +
           valuesToString();
}

}  // namespace nuvora
