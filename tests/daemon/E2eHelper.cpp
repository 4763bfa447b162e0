// The processes of the end-to-end tests, over a device root given on the command line:
//   E2eHelper daemon <root>       the service daemon, exactly as nmsd runs, but over <root>
//   E2eHelper client <root> <uid> registers a client of type 0, prints "registered" on stdout
//                                 and waits to be killed
// nmsd itself has no options: its paths are fixed when it is built.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include <vendor/nuvora/hardware/nms/1.0/INms.h>
#include <vendor/nuvora/hardware/nms/1.0/INmsCallbacks.h>

#include "adapter/NmsCallbacks.h"
#include "core/context/SvContextManager.h"
#include "daemon/ServiceMain.h"
#include "platform/hidl/ServiceManagement.h"

namespace {

using ::android::sp;
using ::vendor::nuvora::hardware::nms::V1_0::INms;
using ::vendor::nuvora::hardware::nms::V1_0::NuvoraClientType;
using ::vendor::nuvora::hardware::nms::V1_0::implementation::NmsCallbacks;

int runDaemon(const std::string& root) {
    ::android::hardware::setServiceSocketDir(root + "/dev/socket/hwbinder");
    // Lives for the whole process: the service refers to it until the process ends.
    static ::nuvora::SvContextManager* contextManager = new ::nuvora::SvContextManager(
            root + "/vendor/etc/nuvora/orb-default.xml", root + "/data/vendor/media/");
    return nms::runService(contextManager);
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
    if (argc == 4 && strcmp(argv[1], "client") == 0) {
        return runClient(argv[2], static_cast<uint32_t>(strtoul(argv[3], nullptr, 0)));
    }
    fprintf(stderr, "usage: %s daemon <root> | client <root> <uid>\n", argv[0]);
    return 64;
}
