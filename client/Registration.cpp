// Lets several sessions of the process share one callback object at the service. join() finds or
// creates the object in a process-wide registry, registerWith() makes the service call,
// onNpeParamUpdate() passes buffers on to the members, and leave() takes a session out again. The
// registry's lock is taken before mLock; mRegisterLock is taken with neither of them held, so a
// slow service call does not hold up buffers or other joins.
#define LOG_TAG "NmsClient"

#include "client/Registration.h"

#include <stdio.h>

#include <algorithm>
#include <map>
#include <utility>

#include <log/log.h>

#include "client/SessionCore.h"

namespace nms {
namespace client {

namespace {

using ::android::sp;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::vendor::nuvora::hardware::nms::V1_0::INms;
using ::vendor::nuvora::hardware::nms::V1_0::NuvoraClientType;

// The key the service files a client under.
uint32_t clientKey(int32_t type, uint32_t uid) {
    // Different pairs can give the same key: type 1 with uid 10 and type 2 with uid 9 both give
    // 11. join() therefore compares type and uid as well.
    return uid + static_cast<uint32_t>(type);
}

std::string hex(uint32_t value) {
    // The longest text, "0x" with eight digits and the terminator, takes 11 characters.
    char text[16];
    snprintf(text, sizeof(text), "0x%x", value);
    return text;
}

// The registrations of this process, by socket path and client key.
struct Registry {
    std::mutex lock;
    std::map<std::pair<std::string, uint32_t>, sp<Registration>> entries;
};

Registry& registry() {
    // Allocated once and never freed, so threads still running at process exit do not meet a
    // destroyed lock or map.
    static Registry* instance = new Registry();
    return *instance;
}

}  // namespace

Registration::Registration(std::string socketPath, int32_t type, uint32_t uid)
    : mSocketPath(std::move(socketPath)), mType(type), mUid(uid) {}

CallStatus Registration::join(const std::string& socketPath, int32_t type, uint32_t uid, bool share,
                              SessionCore* session, sp<Registration>* out) {
    const uint32_t key = clientKey(type, uid);
    Registry& r = registry();
    // Held from the lookup to the insertion, so two sessions starting with the same key cannot
    // both create an entry.
    std::lock_guard<std::mutex> registryGuard(r.lock);
    auto it = r.entries.find({socketPath, key});
    if (it == r.entries.end()) {
        sp<Registration> created = new Registration(socketPath, type, uid);
        // No mLock is needed yet: the object becomes visible to other threads through the
        // registry, whose lock is still held.
        created->mMembers.push_back(session);
        created->mExclusive = !share;
        r.entries[{socketPath, key}] = created;
        *out = created;
        return CallStatus();
    }
    sp<Registration> existing = it->second;
    std::lock_guard<std::mutex> guard(existing->mLock);
    // A registration that its last member is leaving is taken over as it is.
    const bool idle = existing->mMembers.empty();
    // Type and uid are fixed for the life of the object, so they must match even when it is idle.
    // The sharing rule applies only while there are members, and both sides have to agree to
    // share.
    if (existing->mType != type || existing->mUid != uid ||
        (!idle && (existing->mExclusive || !share))) {
        return CallStatus(CallStatus::DUPLICATE_KEY, "start",
                          "another session of this process registers client key " + hex(key) +
                                  " (type " + std::to_string(existing->mType) + ", uid " +
                                  hex(existing->mUid) + ") and " +
                                  (existing->mType != type || existing->mUid != uid
                                           ? "the service keeps one callback per key"
                                           : "the two do not share it"));
    }
    if (idle) {
        // The old members' choice left with them; the newcomer's decides from here on.
        existing->mExclusive = !share;
    }
    existing->mMembers.push_back(session);
    *out = existing;
    return CallStatus();
}

CallStatus Registration::registerWith(const sp<INms>& service) {
    // Held during the service call, so a second member waits and then finds the work done.
    std::lock_guard<std::mutex> guard(mRegisterLock);
    if (mRegisteredWith == service) {
        return CallStatus();
    }
    const Return<void> r =
            service->registerClient(this, static_cast<NuvoraClientType>(mType), mUid);
    if (!r.isOk()) {
        // mRegisteredWith is left as it was, so a later attempt makes the call again.
        return CallStatus(r.isDeadObject() ? CallStatus::DEAD : CallStatus::TRANSPORT,
                          "registerClient", r.description());
    }
    mRegisteredWith = service;
    return CallStatus();
}

void Registration::serviceDied(const sp<INms>& service) {
    std::lock_guard<std::mutex> guard(mRegisterLock);
    // Another member may have registered with a newer proxy already; a late report about the old
    // one must not erase that.
    if (mRegisteredWith == service) {
        mRegisteredWith.clear();
    }
}

void Registration::leave(SessionCore* session) {
    // The registry may hold the last reference besides the caller's; keep this one alive until
    // the end.
    const sp<Registration> self(this);
    Registry& r = registry();
    {
        std::lock_guard<std::mutex> registryGuard(r.lock);
        // onNpeParamUpdate() holds this lock while it delivers, so getting it means that no
        // delivery to the leaving session is still under way.
        std::lock_guard<std::mutex> guard(mLock);
        mMembers.erase(std::remove(mMembers.begin(), mMembers.end(), session), mMembers.end());
        if (!mMembers.empty()) {
            return;
        }
    }
    {
        std::lock_guard<std::mutex> guard(mRegisterLock);
        if (mRegisteredWith != nullptr) {
            const Return<void> result = mRegisteredWith->unregisterClient(
                    this, static_cast<NuvoraClientType>(mType), mUid);
            // A service that is gone has dropped the registration with its process.
            if (!result.isOk() && !result.isDeadObject()) {
                ALOGW("unregisterClient of client key %s failed: %s",
                      hex(clientKey(mType, mUid)).c_str(), result.description().c_str());
            }
            mRegisteredWith.clear();
        }
    }
    std::lock_guard<std::mutex> registryGuard(r.lock);
    std::lock_guard<std::mutex> guard(mLock);
    auto it = r.entries.find({mSocketPath, clientKey(mType, mUid)});
    // The locks were free during the unregistering, so a new session may have joined meanwhile.
    // The entry goes only if it is still memberless and still this object.
    if (mMembers.empty() && it != r.entries.end() && it->second.get() == this) {
        r.entries.erase(it);
    }
}

Return<void> Registration::onNpeParamUpdate(const hidl_vec<uint8_t>& buffer) {
    std::lock_guard<std::mutex> guard(mLock);
    // Runs under mLock, so members must return quickly and must not call join() or leave() from
    // here.
    for (SessionCore* member : mMembers) {
        member->onBuffer(buffer.data(), buffer.size());
    }
    return ::android::hardware::Void();
}

}  // namespace client
}  // namespace nms
