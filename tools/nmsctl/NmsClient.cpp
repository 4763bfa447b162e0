#include "tools/nmsctl/NmsClient.h"

#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <thread>

#include <cutils/native_handle.h>

#include "core/command/NpeParameter.h"
#include "platform/hidl/ServiceManagement.h"

namespace nmsctl {

using ::android::hardware::hidl_handle;
using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::vendor::nuvora::hardware::nms::V1_0::INms;
using ::vendor::nuvora::hardware::nms::V1_0::KeyValue_AudioDevice_NpeParamCache;
using ::vendor::nuvora::hardware::nms::V1_0::NuvoraClientType;
using namespace std::chrono_literals;

namespace {

// Reaching the service, from the process start: within 2 s the client has its answer.
constexpr auto kConnectLimit = 1500ms;
// Every later phase of calls; the first registration runs the service's whole start-up.
constexpr auto kCallLimit = 20s;
// The notification of one's own command.
constexpr auto kNotificationLimit = 5s;

// A query's reply is as long as the query: room for the longest parameter (20 values).
constexpr size_t kValueReplyWords = 32;

// The uid nmsctl registers with: its process id with the top bit set. The client key is uid
// plus type, so concurrent invocations are distinct clients that each receive every
// notification, and none collides with an application uid.
uint32_t clientUid() {
    return 0x80000000u | static_cast<uint32_t>(getpid());
}

// Why nobody answers at path: what is (not) there.
std::string whyUnreachable(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        return strerror(errno);
    }
    if (!S_ISSOCK(info.st_mode)) {
        return "not a socket";
    }
    return "nobody listens on it";
}

// A name as the service delivers it: the bytes followed by one space.
std::string withoutSpace(const hidl_vec<uint8_t>& bytes) {
    std::string text(bytes.begin(), bytes.end());
    if (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

}  // namespace

void die(int status, const std::string& message) {
    fflush(stdout);
    fprintf(stderr, "nmsctl: %s\n", message.c_str());
    fflush(stderr);
    _exit(status);
}

std::vector<uint8_t> codeBuffer(uint8_t code, const std::vector<int32_t>& words) {
    std::vector<uint8_t> out(4 + 4 * words.size(), 0);
    out[3] = code;
    if (!words.empty()) {
        memcpy(out.data() + 4, words.data(), 4 * words.size());
    }
    return out;
}

NmsClient::NmsClient(const std::string& socketDir)
    : mSocketDir(socketDir),
      mSocketPath(socketDir + "/" + INms::descriptor + "-default"),
      mQueue(new NotificationQueue()) {}

void NmsClient::armCalls() {
    mWatchdog.arm(kCallLimit, "nmsctl: nmsd at " + mSocketPath + " stopped answering");
}

void NmsClient::check(const ::android::hardware::details::return_status& status, const char* what) {
    if (!status.isOk()) {
        die(2, "nmsd at " + mSocketPath + " failed " + what + ": " + status.description());
    }
}

void NmsClient::start() {
    const std::string unreachable = "nmsctl: no nmsd serving at " + mSocketPath + ": ";
    mWatchdog.arm(kConnectLimit, unreachable + "no answer in time");
    ::android::hardware::setServiceSocketDir(mSocketDir);
    mService = INms::getService("default");
    if (mService == nullptr) {
        mWatchdog.disarm();
        die(2, "no nmsd serving at " + mSocketPath + ": " + whyUnreachable(mSocketPath));
    }
    if (!mService->ping().isOk()) {
        mWatchdog.disarm();
        die(2, "no nmsd serving at " + mSocketPath + ": it does not answer");
    }
    armCalls();
    mUid = clientUid();
    check(mService->registerClient(mQueue, NuvoraClientType::TYPE_0, mUid), "registerClient");
    mRegistered = true;
    int32_t status = 0;
    check(mService->getNpeParam(codeBuffer(3, {}),
                                [&](int32_t s, const hidl_vec<uint8_t>&) { status = s; }),
          "getNpeParam");
    if (status != 0) {
        stop();
        die(1, "nmsd at " + mSocketPath + " is not initialised (status " + std::to_string(status) +
                       "): its start-up failed, its log says why");
    }
}

void NmsClient::stop() {
    if (mRegistered) {
        armCalls();
        check(mService->unregisterClient(mQueue, NuvoraClientType::TYPE_0, mUid),
              "unregisterClient");
        mRegistered = false;
    }
    mWatchdog.disarm();
}

bool NmsClient::command(const std::vector<uint8_t>& buffer, const std::vector<uint8_t>& echo) {
    const Return<int32_t> status = mService->setNpeParam(buffer);
    check(status, "setNpeParam");
    if (static_cast<int32_t>(status) != 0) {
        return false;
    }
    return mQueue->waitFor(echo, kNotificationLimit);
}

bool NmsClient::selectTuning(int32_t port, const std::string& name) {
    const std::vector<uint8_t> bytes(name.begin(), name.end());
    check(mService->setSelectedTuningDevice(port, bytes), "setSelectedTuningDevice");
    return mQueue->waitFor(bytes, kNotificationLimit);
}

std::vector<int32_t> NmsClient::query(uint8_t code, const std::vector<int32_t>& words,
                                      size_t replyWords) {
    std::vector<int32_t> padded = words;
    if (padded.size() + 1 < replyWords) {
        padded.resize(replyWords - 1, 0);
    }
    int32_t status = 0;
    std::vector<int32_t> reply;
    check(mService->getNpeParam(codeBuffer(code, padded),
                                [&](int32_t s, const hidl_vec<uint8_t>& bytes) {
                                    status = s;
                                    reply.resize(bytes.size() / 4);
                                    if (!reply.empty()) {
                                        memcpy(reply.data(), bytes.data(), 4 * reply.size());
                                    }
                                }),
          "getNpeParam");
    if (status != 0) {
        die(1, "nmsd refused query " + std::to_string(code) + " with status " +
                       std::to_string(status));
    }
    return reply;
}

bool NmsClient::enabled() {
    return query(0, {}, 1).at(0) != 0;
}

int32_t NmsClient::selectedProfile() {
    return query(10, {}, 1).at(0);
}

int32_t NmsClient::profileCount() {
    return query(3, {}, 1).at(0);
}

bool NmsClient::profileModified(int32_t profile) {
    return query(11, {profile}, 2).at(0) != 0;
}

std::string NmsClient::profileName(int32_t profile) {
    std::string name;
    check(mService->getProfileName(
                  profile, [&](const hidl_vec<uint8_t>& bytes) { name = withoutSpace(bytes); }),
          "getProfileName");
    return name;
}

bool NmsClient::monoSpeaker() {
    const Return<bool> r = mService->isMonoInternalSpeaker();
    check(r, "isMonoInternalSpeaker");
    return r;
}

bool NmsClient::decClient() {
    const Return<bool> r = mService->hasDecCP();
    check(r, "hasDecCP");
    return r;
}

uint32_t NmsClient::activeDevice() {
    const Return<uint32_t> r = mService->getActiveDevice();
    check(r, "getActiveDevice");
    return r;
}

uint32_t NmsClient::channelCount() {
    const Return<uint32_t> r = mService->getChannelCount();
    check(r, "getChannelCount");
    return r;
}

std::vector<std::string> NmsClient::availableTunings(int32_t port) {
    std::string names;
    check(mService->getAvailableTuningDevices(port,
                                              [&](const hidl_vec<uint8_t>& bytes) {
                                                  names.assign(bytes.begin(), bytes.end());
                                              }),
          "getAvailableTuningDevices");
    // The names, each followed by one space.
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i <= names.size(); ++i) {
        if (i == names.size() || names[i] == ' ') {
            if (i > start) {
                out.push_back(names.substr(start, i - start));
            }
            start = i + 1;
        }
    }
    return out;
}

std::string NmsClient::selectedTuning(int32_t port) {
    std::string name;
    check(mService->getSelectedTuningDevice(
                  port, [&](const hidl_vec<uint8_t>& bytes) { name = withoutSpace(bytes); }),
          "getSelectedTuningDevice");
    return name;
}

std::vector<int32_t> NmsClient::parameter(int32_t profile, const PublicParameter& p, int32_t port) {
    std::vector<int32_t> reply;
    if (port < 0) {
        reply = query(1, {p.number, profile}, kValueReplyWords);
    } else {
        // Byte 8: the profile in the high four bits, the port in the low four.
        const int32_t packed = ((profile & 0x0F) << 4) | (port & 0x0F);
        reply = query(2, {p.number, packed}, kValueReplyWords);
    }
    reply.resize(static_cast<size_t>(p.length));
    return reply;
}

StoreContent NmsClient::storedParams(int32_t* version) {
    StoreContent content;
    // The store's version starts at 1 and only grows, so this is never current: everything is
    // copied and the version reported.
    *version = INT32_MIN;
    check(mService->getStoredParams(
                  true, INT32_MIN,
                  [&](bool, const hidl_vec<int32_t>& versions,
                      const hidl_vec<KeyValue_AudioDevice_NpeParamCache>& devices) {
                      if (versions.size() == 1) {
                          *version = versions[0];
                      }
                      for (const auto& device : devices) {
                          auto& params = content[device.key];
                          for (const auto& entry : device.value.params) {
                              params[nuvora::getNpeParameterIdText(
                                      static_cast<int32_t>(entry.key))] =
                                      std::vector<int32_t>(entry.value.values.begin(),
                                                           entry.value.values.end());
                          }
                      }
                  }),
          "getStoredParams");
    return content;
}

bool NmsClient::dump(std::string* out, std::string* reason) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *reason = std::string("cannot make a pipe: ") + strerror(errno);
        return false;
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
    const Return<void> r = mService->debug(hidl_handle(handle), hidl_vec<hidl_string>());
    close(fds[1]);
    reader.join();
    close(fds[0]);
    if (!r.isOk()) {
        *reason = r.description();
        return false;
    }
    *out = text;
    return true;
}

}  // namespace nmsctl
