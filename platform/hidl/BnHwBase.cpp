#define LOG_TAG "HwStub"

#include "platform/hidl/BnHwBase.h"

#include <log/log.h>
#include <string.h>

#include "platform/hidl/IBase.h"
#include "platform/hidl/LogRateLimit.h"

namespace android {
namespace hardware {

namespace {

// Runs a base-interface query whose one result arrives through a callback, writing it with
// write; UNKNOWN_ERROR when the object does not answer.
template <typename Result, typename Query>
status_t serveQuery(Query query, status_t (*write)(const Result&, Parcel*), Parcel* reply) {
    status_t status = UNKNOWN_ERROR;
    Return<void> result = query([&](const Result& value) { status = write(value, reply); });
    return result.isOk() ? status : UNKNOWN_ERROR;
}

status_t writeDescriptor(const hidl_string& descriptor, Parcel* reply) {
    return reply->writeString(descriptor);
}

}  // namespace

status_t BnHwBase::transact(const sp<IBase>& object, uint32_t code, Parcel& data, Parcel* reply) {
    if (code != kPingTransaction && code != kInterfaceDescriptorTransaction &&
        code != kInterfaceChainTransaction && code != kHashChainTransaction &&
        code != kDebugTransaction) {
        ALOGE_LIMITED("Unknown transaction code %u", code);
        return UNKNOWN_TRANSACTION;
    }
    if (!data.enforceInterface(IBase::descriptor)) {
        ALOGE_LIMITED("Base transaction %u with a wrong interface descriptor", code);
        return BAD_TYPE;
    }
    if (code == kDebugTransaction) {
        return debug(object, data);
    }
    if (code == kPingTransaction) {
        Return<void> result = object->ping();
        return result.isOk() ? OK : UNKNOWN_ERROR;
    }
    if (code == kInterfaceChainTransaction) {
        return serveQuery<hidl_vec<hidl_string>>(
                [&](IBase::interfaceChain_cb cb) { return object->interfaceChain(cb); },
                &writeStrings, reply);
    }
    if (code == kHashChainTransaction) {
        return serveQuery<hidl_vec<hidl_array<uint8_t, 32>>>(
                [&](IBase::getHashChain_cb cb) { return object->getHashChain(cb); },
                &writeHashChain, reply);
    }
    return serveQuery<hidl_string>(
            [&](IBase::interfaceDescriptor_cb cb) { return object->interfaceDescriptor(cb); },
            &writeDescriptor, reply);
}

status_t BnHwBase::writeStrings(const hidl_vec<hidl_string>& strings, Parcel* parcel) {
    status_t status = parcel->writeUint32(static_cast<uint32_t>(strings.size()));
    for (size_t i = 0; status == OK && i < strings.size(); ++i) {
        status = parcel->writeString(strings[i]);
    }
    return status;
}

status_t BnHwBase::readStrings(Parcel& parcel, hidl_vec<hidl_string>* strings) {
    uint32_t count = 0;
    // A string takes at least its length word.
    status_t status = parcel.readCount(sizeof(uint32_t), &count);
    if (status == OK) {
        strings->resize(count);
    }
    for (uint32_t i = 0; status == OK && i < count; ++i) {
        status = parcel.readString(&(*strings)[i]);
    }
    return status;
}

status_t BnHwBase::writeHashChain(const hidl_vec<hidl_array<uint8_t, 32>>& chain, Parcel* reply) {
    status_t status = reply->writeUint32(static_cast<uint32_t>(chain.size()));
    for (size_t i = 0; status == OK && i < chain.size(); ++i) {
        status = reply->writeBytes(chain[i].data(), chain[i].size());
    }
    return status;
}

status_t BnHwBase::readHashChain(Parcel& reply, hidl_vec<hidl_array<uint8_t, 32>>* chain) {
    uint32_t count = 0;
    status_t status = reply.readCount(32, &count);
    if (status == OK) {
        chain->resize(count);
    }
    for (uint32_t i = 0; status == OK && i < count; ++i) {
        const void* bytes = nullptr;
        status = reply.readBytes(32, &bytes);
        if (status == OK) {
            memcpy((*chain)[i].data(), bytes, 32);
        }
    }
    return status;
}

status_t BnHwBase::debug(const sp<IBase>& object, Parcel& data) {
    native_handle_t* handle = nullptr;
    status_t status = data.readNativeHandle(&handle);
    hidl_vec<hidl_string> options;
    if (status == OK) {
        status = readStrings(data, &options);
    }
    if (status == OK && data.dataAvail() != 0) {
        status = BAD_VALUE;
    }
    if (status == OK) {
        Return<void> result = object->debug(hidl_handle(handle), options);
        status = result.isOk() ? OK : UNKNOWN_ERROR;
    } else {
        ALOGE_LIMITED("debug: malformed arguments");
    }
    // The descriptors were the transport's: the object had them for the call only.
    if (handle != nullptr) {
        native_handle_close(handle);
        native_handle_delete(handle);
    }
    return status;
}

}  // namespace hardware
}  // namespace android
