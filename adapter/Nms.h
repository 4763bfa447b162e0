#pragma once

#include <stdint.h>

#include <utils/RefBase.h>
#include <vendor/nuvora/hardware/nms/1.0/INms.h>

#include "adapter/StoredParamsReply.h"
#include "core/manager/NuvoraManagerService.h"

namespace nuvora {
class SvContextManager;
}  // namespace nuvora

namespace vendor {
namespace nuvora {
namespace hardware {
namespace nms {
namespace V1_0 {
namespace implementation {

using ::android::sp;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;

// The RPC face of the manager service: converts every INms call between the RPC types and the
// manager's plain types and forwards it. Owns the one manager service, created when the first
// strong reference to this object is taken.
class Nms : public INms {
  public:
    // The manager service starts its facade from the process-wide context manager, or from
    // contextManager when one is given (not owned; it must outlive this object).
    explicit Nms(::nuvora::SvContextManager* contextManager = nullptr);
    ~Nms() override;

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
    // The form the transport's stub uses: writes the reply from the device list encoded once per
    // store commit.
    ::android::status_t getStoredParamsEncoded(bool onlyIfChanged, int32_t version,
                                               ::android::hardware::Parcel* _hidl_reply) override;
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

    // Writes the manager service's diagnostic dump to the first file descriptor of fd; options
    // are passed on as the dump's arguments. A handle without a descriptor writes nothing.
    Return<void> debug(const ::android::hardware::hidl_handle& fd,
                       const hidl_vec<::android::hardware::hidl_string>& options) override;

    // Destroys the manager service now (which saves every setting when it was initialised and
    // stops its event loop), although the transport may still refer to this object. For the
    // daemon's stop: no call may reach this object afterwards.
    void releaseService();

  protected:
    void onFirstRef() override;

  private:
    ::nuvora::SvContextManager* const mContextManager;
    // Null until onFirstRef.
    sp<::android::NuvoraManagerService> mService;
    // The getStoredParams reply of the store's last commit.
    // Shared with the event loop's idle work, which builds the reply of the next fetch.
    const std::shared_ptr<StoredParamsReply> mStoredParams;
};

}  // namespace implementation
}  // namespace V1_0
}  // namespace nms
}  // namespace hardware
}  // namespace nuvora
}  // namespace vendor
