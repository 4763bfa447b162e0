#pragma once

#include <stdint.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include <vendor/nuvora/hardware/nms/1.0/INms.h>

#include "platform/hidl/hidl_death_recipient.h"

namespace nms_test {

using ::android::sp;
using ::android::wp;
using ::android::hardware::hidl_death_recipient;
using ::android::hardware::hidl_vec;
using ::android::hardware::IBase;
using ::android::hardware::Return;
using namespace ::vendor::nuvora::hardware::nms::V1_0;

// An INms whose every result is a plain function of its arguments, so that a client can check
// each round trip. Some argument values trigger misbehaviour on purpose (see the constants).
class TestNms : public INms, public hidl_death_recipient {
  public:
    // getStoredParams version / getProfileName profile values that break the callback rule.
    static constexpr int32_t kSkipCallback = -100;
    static constexpr int32_t kCallbackTwice = -200;
    // getProfileName of this profile answers with a name above the frame limit.
    static constexpr int32_t kHugeReply = -300;
    // getProfileNameLen / getAvailableTuningDevicesLen of this answer the caller's pid / uid.
    static constexpr int32_t kAskCaller = -1;
    // setActiveDevice of this never returns.
    static constexpr uint32_t kHangDevice = 0xDEADu;
    // setSelectedTuningDevice of this port sends the name to every client from a thread of its
    // own, holding the client list's lock all the time, as a service's event loop does: the
    // registry calls (registerClient, unregisterClient, hasDecCP) wait for it meanwhile.
    static constexpr int32_t kFanOutPort = -400;
    // getProfileNameLen of this answers the fan-outs completed, getAvailableTuningDevicesLen
    // the client calls of fan-outs that failed, getProfileNameLen(kAskDeaths) the death notices.
    static constexpr int32_t kAskFanOuts = -2;
    static constexpr int32_t kAskDeaths = -3;

    static hidl_vec<KeyValue_AudioDevice_NpeParamCache> storedParams(int32_t version);
    static int32_t checksum(const hidl_vec<uint8_t>& bytes);
    static hidl_vec<uint8_t> reversed(const hidl_vec<uint8_t>& bytes);
    static hidl_vec<uint8_t> profileName(int32_t profile);
    // The buffer registerClient sends to the new client before it returns.
    static hidl_vec<uint8_t> welcome(NuvoraClientType type, uint32_t uid);

    // Called when setActiveDevice(kHangDevice) starts to hang.
    std::function<void()> onHang;

    // Waits until count death notices arrived; false after the timeout.
    bool waitForDeaths(int count, int timeoutMs);
    bool waitForClients(size_t count, int timeoutMs);
    int deaths();
    size_t clients();
    // The registered client at index, or null.
    sp<INmsCallbacks> client(size_t index);

    Return<void> registerClient(const sp<INmsCallbacks>& client, NuvoraClientType type,
                                uint32_t uid) override;
    Return<void> unregisterClient(const sp<INmsCallbacks>& client, NuvoraClientType type,
                                  uint32_t uid) override;
    Return<bool> hasDecCP() override;
    Return<bool> isMonoInternalSpeaker() override;
    Return<bool> getNpeEnabled() override;
    Return<bool> isSharedParam(NpeParameterId id) override;
    Return<void> getStoredParams(bool onlyIfChanged, int32_t version,
                                 getStoredParams_cb _hidl_cb) override;
    Return<int32_t> setNpeParam(const hidl_vec<uint8_t>& command) override;
    Return<void> getNpeParam(const hidl_vec<uint8_t>& query, getNpeParam_cb _hidl_cb) override;
    Return<int32_t> getProfileNameLen(int32_t profile) override;
    Return<void> getProfileName(int32_t profile, getProfileName_cb _hidl_cb) override;
    Return<int32_t> getAvailableTuningDevicesLen(int32_t port) override;
    Return<void> getAvailableTuningDevices(int32_t port,
                                           getAvailableTuningDevices_cb _hidl_cb) override;
    Return<void> getSelectedTuningDevice(int32_t port,
                                         getSelectedTuningDevice_cb _hidl_cb) override;
    Return<void> setSelectedTuningDevice(int32_t port, const hidl_vec<uint8_t>& name) override;
    Return<void> setActiveDevice(uint32_t device) override;
    Return<uint32_t> getActiveDevice() override;
    Return<void> setChannelCount(uint32_t count) override;
    Return<uint32_t> getChannelCount() override;

    // Writes the options, one per line, to every descriptor of the handle.
    Return<void> debug(const ::android::hardware::hidl_handle& fd,
                       const hidl_vec<::android::hardware::hidl_string>& options) override;

    void serviceDied(uint64_t cookie, const wp<IBase>& who) override;

  private:
    void fanOut(const hidl_vec<uint8_t>& buffer);

    std::mutex mLock;
    int mFanOuts = 0;
    int mFanOutFailures = 0;
    std::condition_variable mChanged;
    std::vector<sp<INmsCallbacks>> mClients;
    bool mLastUnregisterMatched = false;
    bool mLastWelcomeOk = false;
    int mDeaths = 0;
    std::map<int32_t, hidl_vec<uint8_t>> mSelected;
    uint32_t mActiveDevice = 2;
    uint32_t mChannelCount = 2;
};

}  // namespace nms_test
