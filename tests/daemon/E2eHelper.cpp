// The processes of the end-to-end tests, over a device root given on the command line:
//   E2eHelper daemon <root>       the service daemon, exactly as nmsd runs, but over <root>
//   E2eHelper daemon-stuck-loop <root>
//                                 the same with a client of its own whose handler never returns
//                                 from the first command (prints "stuck client registered",
//                                 then "stuck in its handler")
//   E2eHelper client <root> <uid> registers a client of type 0, prints "registered" on stdout
//                                 and waits to be killed
//   E2eHelper load <root> <uid> <n>
//                                 registers a client whose handler reads the stored parameters
//                                 back on every update, sends n commands that carry its uid and
//                                 their number, waits until each came back as an update, in
//                                 order, unregisters and prints "done <updates of its own>
//                                 <out of order> <failed read-backs>"
//   E2eHelper churn <root> <uid>  registers and unregisters a client again and again until it
//                                 is killed
// nmsd itself has no options: its paths are fixed when it is built.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <vendor/nuvora/hardware/nms/1.0/INms.h>
#include <vendor/nuvora/hardware/nms/1.0/INmsCallbacks.h>

#include "adapter/NmsCallbacks.h"
#include "core/context/SvContextManager.h"
#include "daemon/ServiceMain.h"
#include "platform/hidl/ServiceManagement.h"

namespace {

using ::android::sp;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::Void;
using ::vendor::nuvora::hardware::nms::V1_0::INms;
using ::vendor::nuvora::hardware::nms::V1_0::INmsCallbacks;
using ::vendor::nuvora::hardware::nms::V1_0::KeyValue_AudioDevice_NpeParamCache;
using ::vendor::nuvora::hardware::nms::V1_0::NuvoraClientType;
using ::vendor::nuvora::hardware::nms::V1_0::implementation::NmsCallbacks;

// The code of the load commands: no command the service knows, so it changes nothing, but the
// service still sends it to every client as an update.
constexpr uint8_t kLoadCode = 99;

hidl_vec<uint8_t> loadCommand(uint32_t uid, uint32_t number) {
    hidl_vec<uint8_t> command(12);
    memset(command.data(), 0, command.size());
    command[3] = kLoadCode;
    memcpy(command.data() + 4, &uid, 4);
    memcpy(command.data() + 8, &number, 4);
    return command;
}

// Reads the store back inside every update, as the effect instances do.
class LoadCallbacks : public INmsCallbacks {
  public:
    LoadCallbacks(sp<INms> service, uint32_t uid) : mService(service), mUid(uid) {}

    Return<void> onNpeParamUpdate(const hidl_vec<uint8_t>& buffer) override {
        Return<void> result =
                mService->getStoredParams(true, mVersion,
                                          [&](bool, const hidl_vec<int32_t>& version,
                                              const hidl_vec<KeyValue_AudioDevice_NpeParamCache>&) {
                                              if (version.size() == 1) {
                                                  mVersion = version[0];
                                              }
                                          });
        std::lock_guard<std::mutex> lock(mLock);
        if (!result.isOk()) {
            ++mFailedReadBacks;
        }
        uint32_t uid;
        uint32_t number;
        if (buffer.size() == 12 && buffer[3] == kLoadCode) {
            memcpy(&uid, buffer.data() + 4, 4);
            memcpy(&number, buffer.data() + 8, 4);
            if (uid == mUid) {
                if (number != mOwn) {
                    ++mOutOfOrder;
                }
                mOwn = number + 1;
                mChanged.notify_all();
            }
        }
        return Void();
    }

    // Waits until the update of command number count - 1 arrived.
    bool waitForOwn(uint32_t count, std::chrono::seconds timeout) {
        std::unique_lock<std::mutex> lock(mLock);
        return mChanged.wait_for(lock, timeout, [&] { return mOwn >= count; });
    }

    std::string summary() {
        std::lock_guard<std::mutex> lock(mLock);
        return std::to_string(mOwn) + " " + std::to_string(mOutOfOrder) + " " +
               std::to_string(mFailedReadBacks);
    }

  private:
    const sp<INms> mService;
    const uint32_t mUid;
    // Only the update handler uses it; updates arrive one at a time.
    int32_t mVersion = 0;
    std::mutex mLock;
    std::condition_variable mChanged;
    uint32_t mOwn = 0;
    uint32_t mOutOfOrder = 0;
    uint32_t mFailedReadBacks = 0;
};

int runLoad(const std::string& root, uint32_t uid, uint32_t commands) {
    ::android::hardware::setServiceSocketDir(root + "/dev/socket/hwbinder");
    sp<INms> service = INms::getService("default");
    if (service == nullptr) {
        fprintf(stderr, "no service\n");
        return 2;
    }
    sp<LoadCallbacks> callbacks = new LoadCallbacks(service, uid);
    if (!service->registerClient(callbacks, static_cast<NuvoraClientType>(0), uid).isOk()) {
        fprintf(stderr, "registration failed\n");
        return 3;
    }
    for (uint32_t number = 0; number < commands;) {
        Return<int32_t> status = service->setNpeParam(loadCommand(uid, number));
        if (!status.isOk()) {
            fprintf(stderr, "command %u failed\n", number);
            return 4;
        }
        if (static_cast<int32_t>(status) != 0) {
            // Refused while the service is busy: the same command again, a little later.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        ++number;
    }
    bool complete = callbacks->waitForOwn(commands, std::chrono::seconds(240));
    service->unregisterClient(callbacks, static_cast<NuvoraClientType>(0), uid);
    printf("done %s\n", callbacks->summary().c_str());
    fflush(stdout);
    return complete ? 0 : 5;
}

int runChurn(const std::string& root, uint32_t uid) {
    ::android::hardware::setServiceSocketDir(root + "/dev/socket/hwbinder");
    sp<INms> service = INms::getService("default");
    if (service == nullptr) {
        return 2;
    }
    sp<NmsCallbacks> callbacks = new NmsCallbacks();
    for (;;) {
        service->registerClient(callbacks, static_cast<NuvoraClientType>(4), uid);
        service->hasDecCP();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        service->unregisterClient(callbacks, static_cast<NuvoraClientType>(4), uid);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

int runDaemon(const std::string& root) {
    ::android::hardware::setServiceSocketDir(root + "/dev/socket/hwbinder");
    // Lives for the whole process: the service refers to it until the process ends.
    static ::nuvora::SvContextManager* contextManager = new ::nuvora::SvContextManager(
            root + "/vendor/etc/nuvora/orb-default.xml", root + "/data/vendor/media/");
    return nms::runService(contextManager);
}

// An in-process client whose handler never returns from the first command it gets.
class StuckLocalCallbacks : public INmsCallbacks {
  public:
    Return<void> onNpeParamUpdate(const hidl_vec<uint8_t>& buffer) override {
        if (buffer.size() > 8) {
            printf("stuck in its handler\n");
            fflush(stdout);
            for (;;) {
                pause();
            }
        }
        return ::android::hardware::Void();
    }
};

// The daemon with such a client of its own, registered once the service is up: its event loop
// cannot finish the first command.
int runDaemonWithStuckLoop(const std::string& root) {
    ::android::hardware::setServiceSocketDir(root + "/dev/socket/hwbinder");
    std::thread([] {
        sp<INms> service;
        while ((service = INms::getService("default")) == nullptr) {
            usleep(10 * 1000);
        }
        service->registerClient(new StuckLocalCallbacks(), static_cast<NuvoraClientType>(0), 9);
        printf("stuck client registered\n");
        fflush(stdout);
    }).detach();
    return runDaemon(root);
}

int runClient(const std::string& root, uint32_t uid) {
    ::android::hardware::setServiceSocketDir(root + "/dev/socket/hwbinder");
    sp<INms> service = INms::getService("default");
    if (service == nullptr) {
        fprintf(stderr, "no service\n");
        return 2;
    }
    sp<NmsCallbacks> callbacks = new NmsCallbacks();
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

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "daemon") == 0) {
        return runDaemon(argv[2]);
    }
    if (argc == 3 && strcmp(argv[1], "daemon-stuck-loop") == 0) {
        return runDaemonWithStuckLoop(argv[2]);
    }
    if (argc == 5 && strcmp(argv[1], "load") == 0) {
        return runLoad(argv[2], static_cast<uint32_t>(strtoul(argv[3], nullptr, 0)),
                       static_cast<uint32_t>(strtoul(argv[4], nullptr, 0)));
    }
    if (argc == 4 && strcmp(argv[1], "churn") == 0) {
        return runChurn(argv[2], static_cast<uint32_t>(strtoul(argv[3], nullptr, 0)));
    }
    if (argc == 4 && strcmp(argv[1], "client") == 0) {
        return runClient(argv[2], static_cast<uint32_t>(strtoul(argv[3], nullptr, 0)));
    }
    fprintf(stderr,
            "usage: %s daemon <root> | daemon-stuck-loop <root> | client <root> <uid> | "
            "load <root> <uid> <n> | "
            "churn <root> <uid>\n",
            argv[0]);
    return 64;
}
