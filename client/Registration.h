#pragma once

#include <stdint.h>

#include <mutex>
#include <string>
#include <vector>

#include <utils/StrongPointer.h>
#include <vendor/nuvora/hardware/nms/1.0/INms.h>
#include <vendor/nuvora/hardware/nms/1.0/INmsCallbacks.h>

#include "nms/client/CallStatus.h"

namespace nms {
namespace client {

class SessionCore;

// One client registration of this process with the service: the callback object the service
// calls, registered once per service under one client key (uid + type, the service's key), and
// the sessions it hands every buffer to. Sessions of the process with the same key share it
// (the service would keep only the first callback of a key), or the second one is refused.
class Registration : public ::vendor::nuvora::hardware::nms::V1_0::INmsCallbacks {
  public:
    // Makes the session a member of the key's registration at the service's socket, creating it
    // when there is none. DUPLICATE_KEY when the key is held by a registration that does not
    // share (or by this session's wish not to share, or under another client type).
    static CallStatus join(const std::string& socketPath, int32_t type, uint32_t uid, bool share,
                           SessionCore* session, ::android::sp<Registration>* out);

    // Registers with the service unless it did already with this proxy of it (the same
    // connection); a new proxy after the service died means a new service.
    CallStatus registerWith(
            const ::android::sp<::vendor::nuvora::hardware::nms::V1_0::INms>& service);
    // The service behind this proxy died, and the registration with it: there is nothing to
    // unregister from it any more.
    void serviceDied(const ::android::sp<::vendor::nuvora::hardware::nms::V1_0::INms>& service);
    // The session leaves: no buffer reaches it once this returns. The last one to leave
    // unregisters from the service it registered with.
    void leave(SessionCore* session);

    ::android::hardware::Return<void> onNpeParamUpdate(
            const ::android::hardware::hidl_vec<uint8_t>& buffer) override;

  private:
    Registration(std::string socketPath, int32_t type, uint32_t uid);

    const std::string mSocketPath;
    const int32_t mType;
    const uint32_t mUid;

    // Guards the members; held while a buffer is handed to them. Taken after the registry's
    // lock, never before it.
    std::mutex mLock;
    std::vector<SessionCore*> mMembers;
    bool mExclusive = false;

    // Serialises registering and unregistering; held during those calls.
    std::mutex mRegisterLock;
    ::android::sp<::vendor::nuvora::hardware::nms::V1_0::INms> mRegisteredWith;
};

}  // namespace client
}  // namespace nms
