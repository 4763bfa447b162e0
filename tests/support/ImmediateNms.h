/*
 * Answers the HIDL interface without a service behind it: methods return a constant or a value
 * derived from their arguments, and those whose results travel by callback run it before they
 * return. No state links the methods apart from the client pointer that registerClient stores, so
 * calls may come in any order and a set is not seen by a later get.
 */
#pragma once

#include <stdint.h>

#include <vendor/nuvora/hardware/nms/1.0/INms.h>
#include <vendor/nuvora/hardware/nms/1.0/INmsCallbacks.h>

namespace nuvora {
namespace testing_support {

// An INms that answers every call at once with a plain function of its arguments and never calls
// the client proxies it is given (nobody would answer them), for benchmarks and fuzz targets that
// measure or stress the transport, not the service. It keeps the last registered client.
class ImmediateNms : public ::vendor::nuvora::hardware::nms::V1_0::INms {
  public:
    using INmsCallbacks = ::vendor::nuvora::hardware::nms::V1_0::INmsCallbacks;
    using NuvoraClientType = ::vendor::nuvora::hardware::nms::V1_0::NuvoraClientType;
    using NpeParameterId = ::vendor::nuvora::hardware::nms::V1_0::NpeParameterId;
    using KeyValue_AudioDevice_NpeParamCache =
            ::vendor::nuvora::hardware::nms::V1_0::KeyValue_AudioDevice_NpeParamCache;
    template <typename T>
    using Return = ::android::hardware::Return<T>;
    template <typename T>
    using hidl_vec = ::android::hardware::hidl_vec<T>;

    ::android::sp<INmsCallbacks> client;

    Return<void> registerClient(const ::android::sp<INmsCallbacks>& c, NuvoraClientType,
                                uint32_t) override {
        // The strong pointer keeps the client's object alive until another registration replaces
        // it or this object is destroyed; unregisterClient leaves it in place.
        client = c;
        return ::android::hardware::Void();
    }
    Return<void> unregisterClient(const ::android::sp<INmsCallbacks>&, NuvoraClientType,
                                  uint32_t) override {
        return ::android::hardware::Void();
    }
    Return<bool> hasDecCP() override { return true; }
    Return<bool> isMonoInternalSpeaker() override { return false; }
    Return<bool> getNpeEnabled() override { return true; }
    // Positive ids count as shared, zero and negative ones do not, so a caller can reach both
    // answers through the argument.
    Return<bool> isSharedParam(NpeParameterId id) override { return static_cast<int32_t>(id) > 0; }
    // One device with one parameter holding the version.
    Return<void> getStoredParams(bool copied, int32_t version,
                                 getStoredParams_cb _hidl_cb) override {
        hidl_vec<KeyValue_AudioDevice_NpeParamCache> devices(1);
        // The elements must exist before they are indexed, hence the sized constructor and the
        // resize. With copied true and version 7 the callback gets true, {7} and one device whose
        // single parameter holds {7}.
        devices[0].value.params.resize(1);
        devices[0].value.params[0].value.values = {version};
        _hidl_cb(copied, {version}, devices);
        return ::android::hardware::Void();
    }
    Return<int32_t> setNpeParam(const hidl_vec<uint8_t>& command) override {
        // The reply is the command's length in bytes, so an empty command gives 0 and a caller can
        // tell that the whole vector arrived.
        return static_cast<int32_t>(command.size());
    }
    Return<void> getNpeParam(const hidl_vec<uint8_t>& query, getNpeParam_cb _hidl_cb) override {
        _hidl_cb(0, query);
        return ::android::hardware::Void();
    }
    // The argument comes back unchanged and has no bearing on getProfileName, which answers the
    // same two bytes for any profile.
    Return<int32_t> getProfileNameLen(int32_t profile) override { return profile; }
    Return<void> getProfileName(int32_t, getProfileName_cb _hidl_cb) override {
        _hidl_cb({'a', ' '});
        return ::android::hardware::Void();
    }
    Return<int32_t> getAvailableTuningDevicesLen(int32_t port) override { return port; }
    Return<void> getAvailableTuningDevices(int32_t, getAvailableTuningDevices_cb cb) override {
        // The empty braces make an empty vector: the callback still runs, with no bytes in it.
        cb({});
        return ::android::hardware::Void();
    }
    Return<void> getSelectedTuningDevice(int32_t, getSelectedTuningDevice_cb cb) override {
        cb({' '});
        return ::android::hardware::Void();
    }
    Return<void> setSelectedTuningDevice(int32_t, const hidl_vec<uint8_t>&) override {
        return ::android::hardware::Void();
    }
    Return<void> setActiveDevice(uint32_t) override { return ::android::hardware::Void(); }
    Return<uint32_t> getActiveDevice() override { return 2; }
    Return<void> setChannelCount(uint32_t) override { return ::android::hardware::Void(); }
    Return<uint32_t> getChannelCount() override { return 2; }
};

}  // namespace testing_support
}  // namespace nuvora
