#include "nms/client/Controller.h"

#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <string.h>
#include <unistd.h>

#include <climits>
#include <thread>

#include <cutils/native_handle.h>

#include "client/SessionCore.h"

namespace nms {
namespace client {

namespace {

using ::android::sp;
using ::android::hardware::hidl_handle;
using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::vendor::nuvora::hardware::nms::V1_0::INms;
using ::vendor::nuvora::hardware::nms::V1_0::KeyValue_AudioDevice_NpeParamCache;

CallStatus notConnected(const char* call) {
    return CallStatus(CallStatus::NOT_CONNECTED, call, "not connected to the service");
}

CallStatus checked(const char* call, const ::android::hardware::details::return_status& r) {
    if (r.isOk()) {
        return CallStatus();
    }
    return CallStatus(r.isDeadObject() ? CallStatus::DEAD : CallStatus::TRANSPORT, call,
                      r.description());
}

// A name as the service delivers it: its bytes followed by one space.
std::string withoutSpace(const hidl_vec<uint8_t>& bytes) {
    std::string text(bytes.begin(), bytes.end());
    if (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

template <typename T>
CallStatus value(const char* call, const Return<T>& r, T* out) {
    const CallStatus status = checked(call, r);
    if (status.ok()) {
        *out = r.withDefault(T());
    }
    return status;
}

}  // namespace

CallStatus Controller::send(const Command& command) {
    const sp<INms> service = mCore.service();
    if (service == nullptr) {
        return notConnected("setNpeParam");
    }
    const Return<int32_t> r = service->setNpeParam(command.bytes());
    CallStatus status = checked("setNpeParam", r);
    if (status.ok() && r.withDefault(0) != 0) {
        const int32_t refused = r.withDefault(0);
        status = CallStatus(CallStatus::REFUSED, "setNpeParam",
                            "command " + std::to_string(command.code()) + " with status " +
                                    std::to_string(refused),
                            refused);
    }
    return status;
}

CallStatus Controller::setSelectedTuningDevice(int32_t port, const std::string& name) {
    const sp<INms> service = mCore.service();
    if (service == nullptr) {
        return notConnected("setSelectedTuningDevice");
    }
    const std::vector<uint8_t> bytes(name.begin(), name.end());
    return checked("setSelectedTuningDevice", service->setSelectedTuningDevice(port, bytes));
}

CallStatus Controller::setActiveDevice(uint32_t device) {
    const sp<INms> service = mCore.service();
    return service == nullptr ? notConnected("setActiveDevice")
                              : checked("setActiveDevice", service->setActiveDevice(device));
}

CallStatus Controller::setChannelCount(uint32_t count) {
    const sp<INms> service = mCore.service();
    return service == nullptr ? notConnected("setChannelCount")
                              : checked("setChannelCount", service->setChannelCount(count));
}

CallStatus Controller::query(const Query& query, std::vector<uint8_t>* reply) {
    if (!query.valid()) {
        return CallStatus(CallStatus::INVALID_ARGUMENT, "getNpeParam",
                          "the query cannot address that profile or port");
    }
    const sp<INms> service = mCore.service();
    if (service == nullptr) {
        return notConnected("getNpeParam");
    }
    int32_t result = 0;
    CallStatus status = checked(
            "getNpeParam",
            service->getNpeParam(query.bytes(), [&](int32_t s, const hidl_vec<uint8_t>& bytes) {
                result = s;
                reply->assign(bytes.begin(), bytes.end());
            }));
    if (status.ok() && result != 0) {
        status = CallStatus(
                CallStatus::REFUSED, "getNpeParam",
                "query " + std::to_string(query.code()) + " with status " + std::to_string(result),
                result);
    }
    return status;
}

namespace {

// The first reply word of a one-word query.
CallStatus wordOf(Controller* controller, const Query& q, int32_t* out) {
    std::vector<uint8_t> reply;
    CallStatus status = controller->query(q, &reply);
    if (status.ok() && !Query::replyWord(reply, 0, out)) {
        status = CallStatus(CallStatus::MALFORMED, "getNpeParam", "the reply holds no word");
    }
    return status;
}

}  // namespace

CallStatus Controller::enabled(bool* out) {
    int32_t word = 0;
    const CallStatus status = wordOf(this, Query::enabled(), &word);
    if (status.ok()) {
        *out = word != 0;
    }
    return status;
}

CallStatus Controller::profileCount(int32_t* out) {
    return wordOf(this, Query::profileCount(), out);
}

CallStatus Controller::selectedProfile(int32_t* out) {
    return wordOf(this, Query::selectedProfile(), out);
}

CallStatus Controller::profileModified(int32_t profile, bool* out) {
    int32_t word = 0;
    const CallStatus status = wordOf(this, Query::profileModified(profile), &word);
    if (status.ok()) {
        *out = word != 0;
    }
    return status;
}

CallStatus Controller::parameter(int32_t profile, int32_t parameter, size_t count,
                                 std::vector<int32_t>* out, int32_t port) {
    const Query q = port < 0 ? Query::parameter(parameter, profile, count)
                             : Query::portParameter(parameter, profile, port, count);
    std::vector<uint8_t> reply;
    const CallStatus status = query(q, &reply);
    if (!status.ok()) {
        return status;
    }
    out->assign(count, 0);
    for (size_t i = 0; i < count; ++i) {
        Query::replyWord(reply, i, &(*out)[i]);
    }
    return status;
}

CallStatus Controller::profileName(int32_t profile, std::string* out) {
    const sp<INms> service = mCore.service();
    if (service == nullptr) {
        return notConnected("getProfileName");
    }
    return checked("getProfileName",
                   service->getProfileName(profile, [&](const hidl_vec<uint8_t>& bytes) {
                       *out = withoutSpace(bytes);
                   }));
}

CallStatus Controller::availableTuningDevices(int32_t port, std::vector<std::string>* out) {
    const sp<INms> service = mCore.service();
    if (service == nullptr) {
        return notConnected("getAvailableTuningDevices");
    }
    std::string names;
    const CallStatus status =
            checked("getAvailableTuningDevices",
                    service->getAvailableTuningDevices(port, [&](const hidl_vec<uint8_t>& bytes) {
                        names.assign(bytes.begin(), bytes.end());
                    }));
    if (!status.ok()) {
        return status;
    }
    // The names, each followed by one space.
    out->clear();
    size_t start = 0;
    for (size_t i = 0; i <= names.size(); ++i) {
        if (i == names.size() || names[i] == ' ') {
            if (i > start) {
                out->push_back(names.substr(start, i - start));
            }
            start = i + 1;
        }
    }
    return status;
}

CallStatus Controller::selectedTuningDevice(int32_t port, std::string* out) {
    const sp<INms> service = mCore.service();
    if (service == nullptr) {
        return notConnected("getSelectedTuningDevice");
    }
    return checked("getSelectedTuningDevice",
                   service->getSelectedTuningDevice(port, [&](const hidl_vec<uint8_t>& bytes) {
                       *out = withoutSpace(bytes);
                   }));
}

CallStatus Controller::activeDevice(uint32_t* out) {
    const sp<INms> service = mCore.service();
    return service == nullptr ? notConnected("getActiveDevice")
                              : value("getActiveDevice", service->getActiveDevice(), out);
}

CallStatus Controller::channelCount(uint32_t* out) {
    const sp<INms> service = mCore.service();
    return service == nullptr ? notConnected("getChannelCount")
                              : value("getChannelCount", service->getChannelCount(), out);
}

CallStatus Controller::monoInternalSpeaker(bool* out) {
    const sp<INms> service = mCore.service();
    return service == nullptr
                   ? notConnected("isMonoInternalSpeaker")
                   : value("isMonoInternalSpeaker", service->isMonoInternalSpeaker(), out);
}

CallStatus Controller::decClientPresent(bool* out) {
    const sp<INms> service = mCore.service();
    return service == nullptr ? notConnected("hasDecCP")
                              : value("hasDecCP", service->hasDecCP(), out);
}

CallStatus Controller::npeEnabled(bool* out) {
    const sp<INms> service = mCore.service();
    return service == nullptr ? notConnected("getNpeEnabled")
                              : value("getNpeEnabled", service->getNpeEnabled(), out);
}

CallStatus Controller::storedParams(Store* out) {
    const sp<INms> service = mCore.service();
    if (service == nullptr) {
        return notConnected("getStoredParams");
    }
    out->devices.clear();
    bool versionGiven = false;
    // The store counts up from 1, so this version is never current: everything is copied and
    // the version reported.
    const CallStatus status = checked(
            "getStoredParams",
            service->getStoredParams(
                    true, INT32_MIN,
                    [&](bool, const hidl_vec<int32_t>& versions,
                        const hidl_vec<KeyValue_AudioDevice_NpeParamCache>& devices) {
                        if (versions.size() == 1) {
                            versionGiven = true;
                            out->version = versions[0];
                        }
                        for (const auto& device : devices) {
                            auto& params = out->devices[device.key];
                            for (const auto& entry : device.value.params) {
                                params[static_cast<int32_t>(entry.key)] = std::vector<int32_t>(
                                        entry.value.values.begin(), entry.value.values.end());
                            }
                        }
                    }));
    if (status.ok() && !versionGiven) {
        return CallStatus(CallStatus::MALFORMED, "getStoredParams", "the reply holds no version");
    }
    return status;
}

CallStatus Controller::dump(std::string* out) {
    const sp<INms> service = mCore.service();
    if (service == nullptr) {
        return notConnected("debug");
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return CallStatus(CallStatus::TRANSPORT, "debug",
                          std::string("cannot make a pipe: ") + strerror(errno));
    }
    // Read while the service writes, so that a dump larger than the pipe cannot block it.
    std::string text;
    std::thread reader([&] {
        char chunk[4096];
        for (;;) {
            const ssize_t n = read(fds[0], chunk, sizeof(chunk));
            if (n > 0) {
                text.append(chunk, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                return;
            }
        }
    });
    // One descriptor, no ints.
    alignas(native_handle_t) unsigned char storage[sizeof(native_handle_t) + sizeof(int)];
    native_handle_t* handle = reinterpret_cast<native_handle_t*>(storage);
    handle->version = sizeof(native_handle_t);
    handle->numFds = 1;
    handle->numInts = 0;
    memcpy(storage + offsetof(native_handle_t, data), &fds[1], sizeof(int));
    const Return<void> r = service->debug(hidl_handle(handle), hidl_vec<hidl_string>());
    close(fds[1]);
    reader.join();
    close(fds[0]);
    const CallStatus status = checked("debug", r);
    if (status.ok()) {
        *out = text;
    }
    return status;
}

}  // namespace client
}  // namespace nms
