// Client processes of the end-to-end tests that misbehave or act as another user, over a device
// root given on the command line:
//   E2ePeer stuck <root> <uid>
//       registers a client of type 0 whose handler never returns, prints "registered" and waits
//       to be killed
//   E2ePeer unregister <root> <uid> <type> <as-uid>
//       as user <as-uid> (unchanged when it is -1), asks to unregister the client (type, uid);
//       prints "done"
//   E2ePeer hold <root> <as-uid> <type> <first-uid> <count> <delay-ms>
//       as user <as-uid> (unchanged when it is -1), registers count clients (type, uids from
//       first-uid on) on one callback whose handler takes delay-ms, or with -1 blocks until the
//       file <root>/release exists; prints "registered" and waits to be killed
//   E2ePeer reregister <root> <as-uid> <uid> <rounds>
//       as user <as-uid>, registers a client whose handler never returns; each time the service
//       cuts the connection off, connects and registers again, printing "cut <n>"; after rounds
//       cuts prints "done" and waits to be killed
//   E2ePeer connections <root> <as-uid> <count>
//       as user <as-uid>, opens count connections to the service and holds them; prints "open"
//       once they are made and waits to be killed
//   E2ePeer register-many <root> <first-uid> <count>
//       registers count clients of type 0 (uids from first-uid on) on one callback and prints
//       "registered"; when the callback gets a command of code 0x52, prints "calls <n>" with the
//       number of calls the command of code 0x51 before it made; then waits to be killed

#include <grp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include <vendor/nuvora/hardware/nms/1.0/INms.h>
#include <vendor/nuvora/hardware/nms/1.0/INmsCallbacks.h>

#include "adapter/NmsCallbacks.h"
#include "platform/hidl/HidlTransportSupport.h"
#include "platform/hidl/ServiceManagement.h"

namespace {

using ::android::sp;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::vendor::nuvora::hardware::nms::V1_0::INms;
using ::vendor::nuvora::hardware::nms::V1_0::INmsCallbacks;
using ::vendor::nuvora::hardware::nms::V1_0::NuvoraClientType;
using ::vendor::nuvora::hardware::nms::V1_0::implementation::NmsCallbacks;

// A handler that never returns: the service's call into it waits until this process dies.
class StuckCallbacks : public INmsCallbacks {
  public:
    Return<void> onNpeParamUpdate(const hidl_vec<uint8_t>&) override {
        for (;;) {
            pause();
        }
    }
};

// Counts the calls a command of code 0x51 makes into this process, and reports them when the
// next command (code 0x52) arrives: the service's fan-out of the first is over by then.
class CountingCallbacks : public INmsCallbacks {
  public:
    Return<void> onNpeParamUpdate(const hidl_vec<uint8_t>& buffer) override {
        if (buffer.size() >= 4 && buffer[0] == 0 && buffer[1] == 0 && buffer[2] == 0) {
            if (buffer[3] == 0x51) {
                ++mCalls;
            } else if (buffer[3] == 0x52 && !mReported.exchange(true)) {
                printf("calls %d\n", mCalls.load());
                fflush(stdout);
            }
        }
        return ::android::hardware::Void();
    }

  private:
    std::atomic<int> mCalls{0};
    std::atomic<bool> mReported{false};
};

// A handler that takes its time: delayMs, or with -1 until the release file exists.
class SlowCallbacks : public INmsCallbacks {
  public:
    SlowCallbacks(std::string releasePath, long delayMs)
        : mReleasePath(std::move(releasePath)), mDelayMs(delayMs) {}
    Return<void> onNpeParamUpdate(const hidl_vec<uint8_t>&) override {
        if (mDelayMs >= 0) {
            usleep(static_cast<useconds_t>(mDelayMs) * 1000);
            return ::android::hardware::Void();
        }
        struct stat st;
        while (stat(mReleasePath.c_str(), &st) != 0) {
            usleep(10 * 1000);
        }
        return ::android::hardware::Void();
    }

  private:
    const std::string mReleasePath;
    const long mDelayMs;
};

// Becomes user asUid (unchanged for -1), keeping group 0, which the test's device root and the
// service's socket grant access to.
bool becomeUser(long asUid) {
    if (asUid >= 0 &&
        (setgroups(0, nullptr) != 0 || setgid(0) != 0 || setuid(static_cast<uid_t>(asUid)) != 0)) {
        perror("cannot change user");
        return false;
    }
    return true;
}

sp<INms> connect(const std::string& root) {
    ::android::hardware::setServiceSocketDir(root + "/dev/socket/hwbinder");
    sp<INms> service = INms::getService("default");
    if (service == nullptr) {
        fprintf(stderr, "no service\n");
    }
    return service;
}

int runStuck(const std::string& root, uint32_t uid) {
    sp<INms> service = connect(root);
    if (service == nullptr) {
        return 2;
    }
    sp<StuckCallbacks> callbacks = new StuckCallbacks();
    if (!service->registerClient(callbacks, static_cast<NuvoraClientType>(0), uid).isOk()) {
        fprintf(stderr, "registration failed\n");
        return 3;
    }
    printf("registered\n");
    fflush(stdout);
    // The test kills this process; the timeout only bounds a helper left behind.
    sleep(60);
    return 0;
}

int runUnregister(const std::string& root, uint32_t uid, int32_t type, long asUid) {
    if (!becomeUser(asUid)) {
        return 4;
    }
    sp<INms> service = connect(root);
    if (service == nullptr) {
        return 2;
    }
    sp<NmsCallbacks> callbacks = new NmsCallbacks();
    if (!service->unregisterClient(callbacks, static_cast<NuvoraClientType>(type), uid).isOk()) {
        fprintf(stderr, "call failed\n");
        return 3;
    }
    printf("done\n");
    fflush(stdout);
    return 0;
}

int runHold(const std::string& root, long asUid, int32_t type, uint32_t firstUid, uint32_t count,
            long delayMs) {
    if (!becomeUser(asUid)) {
        return 4;
    }
    sp<INms> service = connect(root);
    if (service == nullptr) {
        return 2;
    }
    sp<SlowCallbacks> callbacks = new SlowCallbacks(root + "/release", delayMs);
    for (uint32_t i = 0; i < count; ++i) {
        if (!service->registerClient(callbacks, static_cast<NuvoraClientType>(type), firstUid + i)
                     .isOk()) {
            fprintf(stderr, "registration %u failed\n", i);
            return 3;
        }
    }
    printf("registered\n");
    fflush(stdout);
    sleep(300);
    return 0;
}

// Tells when the service's connection ends.
class CutOff : public ::android::hardware::hidl_death_recipient {
  public:
    void serviceDied(uint64_t, const ::android::wp<::android::hardware::IBase>&) override {
        mCut = true;
    }
    std::atomic<bool> mCut{false};
};

// A handler that does not return while its round's connection lives: the service's call into
// it gets no answer; the cut-off ends it, so that the pool thread is free for the next round.
class UnansweringCallbacks : public INmsCallbacks {
  public:
    Return<void> onNpeParamUpdate(const hidl_vec<uint8_t>&) override {
        const int round = mRound.load();
        while (mCutRound.load() < round) {
            usleep(10 * 1000);
        }
        return ::android::hardware::Void();
    }
    std::atomic<int> mRound{1};
    std::atomic<int> mCutRound{0};
};

int runReregister(const std::string& root, long asUid, uint32_t uid, int rounds) {
    if (!becomeUser(asUid)) {
        return 4;
    }
    // A thread for the death notice while another waits in the handler.
    ::android::hardware::configureRpcThreadpool(4, false);
    sp<UnansweringCallbacks> callbacks = new UnansweringCallbacks();
    for (int round = 1; round <= rounds; ++round) {
        sp<INms> service;
        for (int i = 0; i < 1000 && service == nullptr; ++i) {
            service = connect(root);
            if (service == nullptr) {
                usleep(10 * 1000);
            }
        }
        if (service == nullptr) {
            return 2;
        }
        sp<CutOff> cut = new CutOff();
        service->linkToDeath(cut, 0);
        if (!service->registerClient(callbacks, static_cast<NuvoraClientType>(0), uid).isOk()) {
            fprintf(stderr, "registration failed\n");
            return 3;
        }
        while (!cut->mCut) {
            usleep(10 * 1000);
        }
        callbacks->mCutRound = round;
        callbacks->mRound = round + 1;
        printf("cut %d\n", round);
        fflush(stdout);
    }
    printf("done\n");
    fflush(stdout);
    sleep(300);
    return 0;
}

int runConnections(const std::string& root, long asUid, int count) {
    if (!becomeUser(asUid)) {
        return 4;
    }
    // Relative to the socket's directory: the test's root may be deeper than a socket address.
    if (chdir((root + "/dev/socket/hwbinder").c_str()) != 0) {
        perror("chdir");
        return 2;
    }
    const std::string path = std::string(INms::descriptor) + "-default";
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) {
        fprintf(stderr, "socket path too long\n");
        return 2;
    }
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    std::vector<int> fds;
    for (int i = 0; i < count; ++i) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 ||
            connect(fd, reinterpret_cast<const struct sockaddr*>(&address), sizeof(address)) != 0) {
            perror("connect");
            return 2;
        }
        fds.push_back(fd);
    }
    printf("open\n");
    fflush(stdout);
    sleep(300);
    return 0;
}

int runRegisterMany(const std::string& root, uint32_t firstUid, uint32_t count) {
    sp<INms> service = connect(root);
    if (service == nullptr) {
        return 2;
    }
    sp<CountingCallbacks> callbacks = new CountingCallbacks();
    for (uint32_t i = 0; i < count; ++i) {
        if (!service->registerClient(callbacks, static_cast<NuvoraClientType>(0), firstUid + i)
                     .isOk()) {
            fprintf(stderr, "registration %u failed\n", i);
            return 3;
        }
    }
    printf("registered\n");
    fflush(stdout);
    sleep(60);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && strcmp(argv[1], "stuck") == 0) {
        return runStuck(argv[2], static_cast<uint32_t>(strtoul(argv[3], nullptr, 0)));
    }
    if (argc == 6 && strcmp(argv[1], "unregister") == 0) {
        return runUnregister(argv[2], static_cast<uint32_t>(strtoul(argv[3], nullptr, 0)),
                             static_cast<int32_t>(strtol(argv[4], nullptr, 0)),
                             strtol(argv[5], nullptr, 0));
    }
    if (argc == 8 && strcmp(argv[1], "hold") == 0) {
        return runHold(argv[2], strtol(argv[3], nullptr, 0),
                       static_cast<int32_t>(strtol(argv[4], nullptr, 0)),
                       static_cast<uint32_t>(strtoul(argv[5], nullptr, 0)),
                       static_cast<uint32_t>(strtoul(argv[6], nullptr, 0)),
                       strtol(argv[7], nullptr, 0));
    }
    if (argc == 6 && strcmp(argv[1], "reregister") == 0) {
        return runReregister(argv[2], strtol(argv[3], nullptr, 0),
                             static_cast<uint32_t>(strtoul(argv[4], nullptr, 0)),
                             static_cast<int>(strtol(argv[5], nullptr, 0)));
    }
    if (argc == 5 && strcmp(argv[1], "connections") == 0) {
        return runConnections(argv[2], strtol(argv[3], nullptr, 0),
                              static_cast<int>(strtol(argv[4], nullptr, 0)));
    }
    if (argc == 5 && strcmp(argv[1], "register-many") == 0) {
        return runRegisterMany(argv[2], static_cast<uint32_t>(strtoul(argv[3], nullptr, 0)),
                               static_cast<uint32_t>(strtoul(argv[4], nullptr, 0)));
    }
    fprintf(stderr,
            "usage: %s stuck <root> <uid> | unregister <root> <uid> <type> <as-uid> | "
            "hold <root> <as-uid> <type> <first-uid> <count> <delay-ms> | "
            "reregister <root> <as-uid> <uid> <rounds> | connections <root> <as-uid> <count> | "
            "register-many <root> <first-uid> <count>\n",
            argv[0]);
    return 64;
}
