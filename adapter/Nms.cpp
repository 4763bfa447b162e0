// Forwards each remote call to the one manager service, turning byte vectors into pointer and
// length pairs on the way in and results into vectors for the reply callback on the way out.
// Stored parameters take another path: both forms of that fetch answer from a reply cache over the
// process-wide store, without calling the manager. The forwarding methods use the manager without
// a null check, so calls must come after the first strong reference is taken and before the
// manager is released.
#define LOG_TAG "NMSService"

#include "adapter/Nms.h"

#include <memory>
#include <string>
#include <vector>

#include <log/log.h>
#include <utils/String16.h>
#include <utils/Vector.h>

#include "paramstore/NpeParamStore.h"
#include "platform/hidl/IPCThreadState.h"
#include "platform/hidl/ProcessState.h"

namespace vendor {
namespace nuvora {
namespace hardware {
namespace nms {
namespace V1_0 {
namespace implementation {

using ::android::NuvoraManagerService;
using ::android::String16;
using ::android::Vector;
using ::android::hardware::hidl_handle;
using ::android::hardware::hidl_string;
using ::android::hardware::Void;
using ::nuvora::NpeParamStore;

namespace {

// A name as the clients read it: its bytes followed by one space, no NUL.
hidl_vec<uint8_t> nameWithSpace(const std::string& name) {
    hidl_vec<uint8_t> out;
    out.resize(name.size() + 1);
    for (size_t i = 0; i < name.size(); ++i) {
        out[i] = static_cast<uint8_t>(name[i]);
    }
    out[name.size()] = ' ';
    return out;
}

// The process behind the call being served, from the connection's peer credentials.
NuvoraManagerService::Caller caller() {
    // self() is per thread, so this must run on the thread that serves the call; from a task
    // handed to another thread it would not describe this caller.
    const ::android::hardware::IPCThreadState* state = ::android::hardware::IPCThreadState::self();
    return NuvoraManagerService::Caller{state->getCallingUid(), state->getCallingPid()};
}

}  // namespace

// Builds only the reply cache; the manager has to wait for onFirstRef.
Nms::Nms(::nuvora::SvContextManager* contextManager)
    : mContextManager(contextManager),
      mStoredParams(std::make_shared<StoredParamsReply>(NpeParamStore::getInstance())) {}

Nms::~Nms() {
    // Does nothing after releaseService, as the pointer is then already empty.
    mService.clear();
}

void Nms::releaseService() {
    // Drops this object's reference, which destroys the manager only if no other strong reference
    // to it is left.
    mService.clear();
}

void Nms::onFirstRef() {
    mService = new NuvoraManagerService(mContextManager);
    // The lambdas below capture this copy rather than `this`, so work still queued on the pool
    // keeps the cache alive even when this object is gone.
    std::shared_ptr<StoredParamsReply> reply = mStoredParams;
    // On a pool thread: the thread that handled the message (the loop's, or the RPC thread for a
    // held command) has just woken the notified clients, whose threads the kernel may place on
    // its CPU, expecting it to sleep now.
    mService->setIdleWork([reply] {
        ::android::hardware::ProcessState::self().enqueue([reply] { reply->current(); });
    });
}

Return<void> Nms::registerClient(const sp<INmsCallbacks>& client, NuvoraClientType type,
                                 uint32_t uid) {
    ALOGI("registerClient type = %d, uid = %x", static_cast<int32_t>(type), uid);
    // uid is the number the client sent, while caller() supplies what the connection reports; the
    // manager receives both.
    mService->registerClient(client, type, uid, caller());
    return Void();
}

Return<void> Nms::unregisterClient(const sp<INmsCallbacks>& client, NuvoraClientType type,
                                   uint32_t uid) {
    ALOGI("unregisterClient type = %d, uid = %x", static_cast<int32_t>(type), uid);
    mService->unregisterClient(client, type, uid, caller());
    return Void();
}

Return<bool> Nms::hasDecCP() {
    return mService->hasDecCP();
}

Return<bool> Nms::isMonoInternalSpeaker() {
    return mService->isMonoInternalSpeaker();
}

Return<bool> Nms::getNpeEnabled() {
    return mService->getNpeEnabled();
}

Return<bool> Nms::isSharedParam(NpeParameterId id) {
    // The cast keeps the number, so the RPC enum and the manager's enum must number their
    // parameters alike.
    return mService->isSharedParam(static_cast<::nuvora::NpeParameterId>(id));
}

Return<void> Nms::getStoredParams(bool onlyIfChanged, int32_t version,
                                  getStoredParams_cb _hidl_cb) {
    // Every fetch answers from the last complete commit: the device list is built once per
    // commit and shared; a caller whose version is current needs nothing but the version.
    const bool unchanged =
            onlyIfChanged && version == NpeParamStore::getInstance().committedVersion();
    // Stays null when the caller is up to date, and is also null when encoding failed; either way
    // the answer below is copied = false.
    std::shared_ptr<const StoredParamsReply::Encoded> encoded;
    if (!unchanged) {
        encoded = mStoredParams->current();
    }
    // The version is compared again because a commit may land after the first check: a caller at 5
    // that found the store at 4 may now hold a list at 5, and is told that nothing changed.
    const bool copied =
            encoded != nullptr && (!onlyIfChanged || version != encoded->snapshot->version());
    // For version 3 and a list at 5, onlyIfChanged returns 5, while an unconditional fetch gets
    // its own 3 back.
    int32_t v = copied && onlyIfChanged ? encoded->snapshot->version() : version;
    hidl_vec<int32_t> versions;
    // Borrows v without copying it, so v has to outlive the callback.
    versions.setToExternal(&v, 1);
    if (!copied) {
        _hidl_cb(false, versions, hidl_vec<KeyValue_AudioDevice_NpeParamCache>());
        return Void();
    }
    _hidl_cb(true, versions, encoded->devices);
    return Void();
}

::android::status_t Nms::getStoredParamsEncoded(bool onlyIfChanged, int32_t version,
                                                ::android::hardware::Parcel* _hidl_reply) {
    return mStoredParams->write(onlyIfChanged, version, _hidl_reply);
}

Return<int32_t> Nms::setNpeParam(const hidl_vec<uint8_t>& command) {
    // The cast only fits the manager's non-const parameter; the pointer is to the RPC argument
    // itself, not to a copy.
    return mService->setNpeParam(const_cast<uint8_t*>(command.data()),
                                 static_cast<uint32_t>(command.size()));
}

Return<void> Nms::getNpeParam(const hidl_vec<uint8_t>& query, getNpeParam_cb _hidl_cb) {
    // The reply is exactly as long as the query and starts all zero (resize value-initialises).
    hidl_vec<uint8_t> reply;
    reply.resize(query.size());
    const int32_t status = mService->getNpeParam(const_cast<uint8_t*>(query.data()),
                                                 static_cast<uint32_t>(query.size()), reply.data(),
                                                 static_cast<uint32_t>(reply.size()));
    // Runs whatever the status is, so a failed query still returns a buffer of the query's length.
    _hidl_cb(status, reply);
    return Void();
}

Return<int32_t> Nms::getProfileNameLen(int32_t profile) {
    return mService->getProfileNameLen(profile);
}

Return<void> Nms::getProfileName(int32_t profile, getProfileName_cb _hidl_cb) {
    ALOGI("getProfileName called with profile=%d.", profile);
    // A five-letter name goes out as six bytes, and an empty name as a single space.
    _hidl_cb(nameWithSpace(mService->getProfileName(profile)));
    return Void();
}

Return<int32_t> Nms::getAvailableTuningDevicesLen(int32_t port) {
    return mService->getAvailableTuningDevicesLen(port);
}

Return<void> Nms::getAvailableTuningDevices(int32_t port, getAvailableTuningDevices_cb _hidl_cb) {
    const int32_t n = mService->getAvailableTuningDevicesLen(port);
    hidl_vec<uint8_t> buffer;
    // A negative length must not reach the cast, which would turn it into a huge size; it gives an
    // empty buffer, as zero does.
    buffer.resize(n > 0 ? static_cast<size_t>(n) : 0);
    mService->getAvailableTuningDevices(port, buffer.data(), static_cast<int32_t>(buffer.size()));
    _hidl_cb(buffer);
    return Void();
}

Return<void> Nms::getSelectedTuningDevice(int32_t port, getSelectedTuningDevice_cb _hidl_cb) {
    ALOGI("getSelectedTuningDevice called with port=%d.", port);
    _hidl_cb(nameWithSpace(mService->getSelectedTuningDevice(port)));
    return Void();
}

Return<void> Nms::setSelectedTuningDevice(int32_t port, const hidl_vec<uint8_t>& name) {
    // The name travels as bytes with a length; no terminator is added here.
    mService->setSelectedTuningDevice(port, const_cast<uint8_t*>(name.data()),
                                      static_cast<int32_t>(name.size()));
    return Void();
}

Return<void> Nms::setActiveDevice(uint32_t device) {
    ALOGD("setActiveDevice called with device = 0x%X", device);
    mService->setActiveDevice(device);
    return Void();
}

Return<uint32_t> Nms::getActiveDevice() {
    return mService->getActiveDevice();
}

Return<void> Nms::setChannelCount(uint32_t count) {
    ALOGD("setChannelCount called with channel count = %u", count);
    mService->setChannelCount(count);
    return Void();
}

Return<uint32_t> Nms::getChannelCount() {
    return mService->getChannelCount();
}

Return<void> Nms::debug(const hidl_handle& fd, const hidl_vec<hidl_string>& options) {
    const native_handle_t* handle = fd.getNativeHandle();
    // A native handle stores its descriptors before its plain integers, so data[0] is a descriptor
    // only when numFds is at least 1.
    if (handle == nullptr || handle->numFds < 1) {
        ALOGE("debug called without a file descriptor");
        return Void();
    }
    Vector<String16> args;
    for (size_t i = 0; i < options.size(); ++i) {
        args.add(String16(options[i].c_str()));
    }
    // The descriptor is only lent to the dump; it is neither duplicated nor closed here.
    mService->dump(handle->data[0], args);
    return Void();
}

}  // namespace implementation
}  // namespace V1_0
}  // namespace nms
}  // namespace hardware
}  // namespace nuvora
}  // namespace vendor
