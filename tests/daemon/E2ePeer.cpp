// Client processes of the end-to-end tests that misbehave or act as another user, over a device
// root given on the command line:
//   E2ePeer stuck <root> <uid>
//       registers a client of type 0 whose handler never returns, prints "registered" and waits
//       to be killed
//   E2ePeer unregister <root> <uid> <type> <as-uid>
//       as user <as-uid> (unchanged when it is -1), asks to unregister the client (type, uid);
//       prints "done"
//   E2ePeer register-many <root> <first-uid> <count>
//       registers count clients of type 0 (uids from first-uid on) on one callback and prints
//       "registered"; when the callback gets a command of code 0x52, prints "calls <n>" with the
//       number of calls the command of code 0x51 before it made; then waits to be killed

#include <grp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include <vendor/nuvora/hardware/nms/1.0/INms.h>
#include <vendor/nuvora/hardware/nms/1.0/INmsCallbacks.h>

#include "adapter/NmsCallbacks.h"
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
    // Keeps group 0, which the test's device root and the service's socket grant access to.
    if (asUid >= 0 &&
        (setgroups(0, nullptr) != 0 || setgid(0) != 0 || setuid(static_cast<uid_t>(asUid)) != 0)) {
        perror("cannot change user");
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
    if (argc == 5 && strcmp(argv[1], "register-many") == 0) {
        return runRegisterMany(argv[2], static_cast<uint32_t>(strtoul(argv[3], nullptr, 0)),
                               static_cast<uint32_t>(strtoul(argv[4], nullptr, 0)));
    }
    fprintf(stderr,
            "usage: %s stuck <root> <uid> | unregister <root> <uid> <type> <as-uid> | "
            "register-many <root> <first-uid> <count>\n",
            argv[0]);
    return 64;
}
