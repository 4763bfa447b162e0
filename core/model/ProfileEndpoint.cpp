/*
 * Creates, compares and prints the settings a profile has for one endpoint, identified by profile
 * id and endpoint together.
 */
#include "core/model/ProfileEndpoint.h"

namespace nuvora {

ProfileEndpoint::ProfileEndpoint(int profileId, Endpoint endpoint)
    : profileId(profileId), endpoint(endpoint) {
    id = -1;
    dirty = true;
}

ProfileEndpoint::ProfileEndpoint(int64_t id, int profileId, Endpoint endpoint)
    : profileId(profileId), endpoint(endpoint) {
    this->id = id;
    dirty = false;
}

bool ProfileEndpoint::equals(const ProfileEndpoint& o) const {
    if (&o == this) {
        return true;
    }
    // Profile 1 on SPEAKER and profile 1 on HEADPHONE differ here even when their values are the
    // same.
    return endpoint == o.endpoint && profileId == o.profileId && ParameterValues::equals(o);
}

std::string ProfileEndpoint::toString() const {
    return "id=" + std::to_string(id) + "\nprofileId=" + std::to_string(profileId) +
           "\nendpoint=" + kEndpointNames[endpoint] + "\n" + valuesToString();
}

}  // namespace nuvora
