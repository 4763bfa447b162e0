/*
 * Implements the INms service for RPC tests with results a client can compute for itself, plus
 * reserved arguments that make a call misbehave or report internal counters. Clients enter
 * mClients through registerClient and leave through unregisterClient or serviceDied; fanOut sends
 * a buffer to those registered. mLock guards this list, the counters and the stored settings, and
 * mChanged wakes the waitFor methods when a client is added, a death arrives or a fan-out ends.
 * The results of the last welcome and the last unregister are read back through
 * isMonoInternalSpeaker and hasDecCP.
 */
#include "tests/interface/TestNms.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "platform/hidl/IPCThreadState.h"

namespace nms_test {

using ::android::hardware::IPCThreadState;
using ::android::hardware::Void;

// Builds nested data whose shape follows from version. For example, version 7 gives 7 % 4 = 3
// devices with keys 0x100, 0x200 and 0x400 and with 1, 2 and 3 params; the second param of the
// last device has key -7, updated set and values 1, -2, 7. A negative version gives an empty list,
// which also keeps the remainder from turning into a huge size.
hidl_vec<KeyValue_AudioDevice_NpeParamCache> TestNms::storedParams(int32_t version) {
    hidl_vec<KeyValue_AudioDevice_NpeParamCache> devices;
    if (version < 0) {
        return devices;
    }
    devices.resize(static_cast<size_t>(version % 4));
    for (size_t d = 0; d < devices.size(); ++d) {
        devices[d].key = 0x100u << d;
        devices[d].value.params.resize(d + 1);
        for (size_t p = 0; p <= d; ++p) {
            auto& entry = devices[d].value.params[p];
            entry.key = p % 2 == 0 ? NpeParameterId::DOM : static_cast<NpeParameterId>(-7);
            entry.value.updated = p % 2 == 1;
            entry.value.values = {static_cast<int32_t>(p), -static_cast<int32_t>(d), version};
        }
    }
    return devices;
}

// Starts from the length and multiplies by 31 before each byte, so both length and order count:
// bytes 1, 2 give 2 * 31 + 1 = 63, then 63 * 31 + 2 = 1955. The sum is unsigned because it may
// wrap on long input, which would be undefined for a signed type.
int32_t TestNms::checksum(const hidl_vec<uint8_t>& bytes) {
    uint32_t sum = static_cast<uint32_t>(bytes.size());
    for (uint8_t byte : bytes) {
        sum = sum * 31 + byte;
    }
    return static_cast<int32_t>(sum);
}

hidl_vec<uint8_t> TestNms::reversed(const hidl_vec<uint8_t>& bytes) {
    return hidl_vec<uint8_t>(std::reverse_iterator<const uint8_t*>(bytes.end()),
                             std::reverse_iterator<const uint8_t*>(bytes.begin()));
}

hidl_vec<uint8_t> TestNms::profileName(int32_t profile) {
    std::string name = "profile " + std::to_string(profile);
    return hidl_vec<uint8_t>(name.begin(), name.end());
}

// Packs the low 16 bits of uid, low byte first, then the low byte of type and a fixed end byte:
// uid 0x1234 starts with 0x34, 0x12.
hidl_vec<uint8_t> TestNms::welcome(NuvoraClientType type, uint32_t uid) {
    return {static_cast<uint8_t>(uid), static_cast<uint8_t>(uid >> 8),
            static_cast<uint8_t>(static_cast<int32_t>(type)), 0xFF};
}

// mDeaths only grows, so notices that arrived before this call count too.
bool TestNms::waitForDeaths(int count, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mLock);
    return mChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return mDeaths >= count; });
}

bool TestNms::waitForClients(size_t count, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mLock);
    return mChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return mClients.size() >= count; });
}

int TestNms::deaths() {
    std::lock_guard<std::mutex> lock(mLock);
    return mDeaths;
}

size_t TestNms::clients() {
    std::lock_guard<std::mutex> lock(mLock);
    return mClients.size();
}

sp<INmsCallbacks> TestNms::client(size_t index) {
    std::lock_guard<std::mutex> lock(mLock);
    return index < mClients.size() ? mClients[index] : nullptr;
}

Return<void> TestNms::registerClient(const sp<INmsCallbacks>& client, NuvoraClientType type,
                                     uint32_t uid) {
    if (client == nullptr) {
        return Void();
    }
    client->linkToDeath(this, uid);
    // Calls back into the client while the client still waits for this call.
    bool ok = client->onNpeParamUpdate(welcome(type, uid)).isOk();
    // The lock is taken only after the welcome call, so the client's handler can use the registry
    // meanwhile. Since the client is added last, waitForClients sees it only once its welcome has
    // finished.
    std::lock_guard<std::mutex> lock(mLock);
    mLastWelcomeOk = ok;
    mClients.push_back(client);
    mChanged.notify_all();
    return Void();
}

Return<void> TestNms::unregisterClient(const sp<INmsCallbacks>& client, NuvoraClientType,
                                       uint32_t) {
    // Holds a reference past the locked block, so that unlinkToDeath runs without mLock, which
    // serviceDied also takes.
    sp<INmsCallbacks> removed;
    {
        std::lock_guard<std::mutex> lock(mLock);
        auto it = std::find(mClients.begin(), mClients.end(), client);
        mLastUnregisterMatched = it != mClients.end();
        if (it != mClients.end()) {
            removed = *it;
            mClients.erase(it);
        }
    }
    if (removed != nullptr) {
        removed->unlinkToDeath(this);
    }
    return Void();
}

Return<bool> TestNms::hasDecCP() {
    std::lock_guard<std::mutex> lock(mLock);
    return mLastUnregisterMatched;
}

Return<bool> TestNms::isMonoInternalSpeaker() {
    std::lock_guard<std::mutex> lock(mLock);
    return mLastWelcomeOk;
}

Return<bool> TestNms::getNpeEnabled() {
    return true;
}

Return<bool> TestNms::isSharedParam(NpeParameterId id) {
    return (static_cast<int32_t>(id) & 1) != 0;
}

Return<void> TestNms::getStoredParams(bool onlyIfChanged, int32_t version,
                                      getStoredParams_cb _hidl_cb) {
    if (version == kSkipCallback) {
        return Void();
    }
    // The version reported back is one above the request, so a client can tell it from an echo of
    // its argument.
    hidl_vec<int32_t> versions = {version + 1};
    _hidl_cb(onlyIfChanged, versions, storedParams(version));
    if (version == kCallbackTwice) {
        _hidl_cb(onlyIfChanged, versions, storedParams(version));
    }
    return Void();
}

Return<int32_t> TestNms::setNpeParam(const hidl_vec<uint8_t>& command) {
    return checksum(command);
}

Return<void> TestNms::getNpeParam(const hidl_vec<uint8_t>& query, getNpeParam_cb _hidl_cb) {
    _hidl_cb(static_cast<int32_t>(query.size()), reversed(query));
    return Void();
}

Return<int32_t> TestNms::getProfileNameLen(int32_t profile) {
    if (profile == kAskCaller) {
        return IPCThreadState::self()->getCallingPid();
    }
    // These reserved values read counters under the lock, so during a fan-out the answer waits
    // until that round is over. Other profiles give twice their number.
    if (profile == kAskFanOuts || profile == kAskDeaths) {
        std::lock_guard<std::mutex> lock(mLock);
        return profile == kAskFanOuts ? mFanOuts : mDeaths;
    }
    return profile * 2;
}

Return<void> TestNms::getProfileName(int32_t profile, getProfileName_cb _hidl_cb) {
    if (profile == kSkipCallback) {
        return Void();
    }
    if (profile == kHugeReply) {
        _hidl_cb(hidl_vec<uint8_t>(2 * 1024 * 1024));
        return Void();
    }
    _hidl_cb(profileName(profile));
    if (profile == kCallbackTwice) {
        _hidl_cb(profileName(profile));
    }
    return Void();
}

Return<int32_t> TestNms::getAvailableTuningDevicesLen(int32_t port) {
    if (port == kAskCaller) {
        return static_cast<int32_t>(IPCThreadState::self()->getCallingUid());
    }
    if (port == kAskFanOuts) {
        std::lock_guard<std::mutex> lock(mLock);
        return mFanOutFailures;
    }
    return port + 1;
}

Return<void> TestNms::getAvailableTuningDevices(int32_t port,
                                                getAvailableTuningDevices_cb _hidl_cb) {
    // A negative port is clamped to 0 before the cast and gives an empty list. Port 3 gives bytes
    // 0, 1, 2; beyond 256 entries the values start again at 0.
    hidl_vec<uint8_t> names(static_cast<size_t>(std::max(port, 0)));
    for (size_t i = 0; i < names.size(); ++i) {
        names[i] = static_cast<uint8_t>(i);
    }
    _hidl_cb(names);
    return Void();
}

Return<void> TestNms::getSelectedTuningDevice(int32_t port, getSelectedTuningDevice_cb _hidl_cb) {
    // The name is copied under the lock and handed over after its release, so the callback never
    // runs with mLock held. A port with no stored name yields an empty vector.
    hidl_vec<uint8_t> name;
    {
        std::lock_guard<std::mutex> lock(mLock);
        auto it = mSelected.find(port);
        if (it != mSelected.end()) {
            name = it->second;
        }
    }
    _hidl_cb(name);
    return Void();
}

Return<void> TestNms::setSelectedTuningDevice(int32_t port, const hidl_vec<uint8_t>& name) {
    if (port == kFanOutPort) {
        // The detached thread may outlive this call, so it holds a strong reference to the service
        // and its own copy of the name.
        sp<TestNms> self = this;
        std::thread([self, name] { self->fanOut(name); }).detach();
        return Void();
    }
    std::lock_guard<std::mutex> lock(mLock);
    mSelected[port] = name;
    return Void();
}

void TestNms::fanOut(const hidl_vec<uint8_t>& buffer) {
    std::lock_guard<std::mutex> lock(mLock);
    for (const sp<INmsCallbacks>& client : mClients) {
        if (!client->onNpeParamUpdate(buffer).isOk()) {
            ++mFanOutFailures;
        }
    }
    // Counts rounds, not client calls: a round with three clients of which one fails adds 1 here
    // and 1 to mFanOutFailures.
    ++mFanOuts;
    mChanged.notify_all();
}

Return<void> TestNms::setActiveDevice(uint32_t device) {
    if (device == kHangDevice) {
        // The hook has to run first, as nothing after the loop is reached; mActiveDevice keeps its
        // old value.
        if (onHang) {
            onHang();
        }
        // pause returns after a handled signal, hence the loop.
        for (;;) {
            pause();
        }
    }
    std::lock_guard<std::mutex> lock(mLock);
    mActiveDevice = device;
    return Void();
}

Return<uint32_t> TestNms::getActiveDevice() {
    std::lock_guard<std::mutex> lock(mLock);
    return mActiveDevice;
}

Return<void> TestNms::setChannelCount(uint32_t count) {
    std::lock_guard<std::mutex> lock(mLock);
    mChannelCount = count;
    return Void();
}

Return<uint32_t> TestNms::getChannelCount() {
    std::lock_guard<std::mutex> lock(mLock);
    return mChannelCount;
}

Return<void> TestNms::debug(const ::android::hardware::hidl_handle& fd,
                            const hidl_vec<::android::hardware::hidl_string>& options) {
    std::string text;
    for (const auto& option : options) {
        text += std::string(option.c_str(), option.size()) + "\n";
    }
    // A null handle skips the loop and the call succeeds. A short write counts as a failure and
    // ends the loop, leaving later descriptors unwritten.
    for (int i = 0; fd != nullptr && i < fd->numFds; ++i) {
        if (write(fd->data[i], text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            return ::android::hardware::Status::fromStatusT(::android::UNKNOWN_ERROR);
        }
    }
    return Void();
}

void TestNms::serviceDied(uint64_t /*cookie*/, const wp<IBase>& who) {
    // Declared outside the locked block so that this reference to the client is dropped only after
    // mLock is released.
    sp<INmsCallbacks> dead;
    {
        std::lock_guard<std::mutex> lock(mLock);
        // Counted even when the dead client is no longer in the list.
        ++mDeaths;
        auto it = std::find_if(mClients.begin(), mClients.end(), [&](const sp<INmsCallbacks>& c) {
            // The pointer from who is only compared, never dereferenced, so no strong reference is
            // needed.
            return static_cast<IBase*>(c.get()) == who.unsafe_get();
        });
        if (it != mClients.end()) {
            dead = *it;
            mClients.erase(it);
        }
        mChanged.notify_all();
    }
}

}  // namespace nms_test
