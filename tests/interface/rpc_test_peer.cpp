// The other process of the RPC tests.
//   rpc_test_peer service <socket dir>   serves a TestNms as "default", prints "ready"
//   rpc_test_peer client <socket dir>    registers a callback with the service, prints
//                                        "registered", then waits to be killed
//   rpc_test_peer stuck-client <dir>     the same, but its callback never returns from any
//                                        update after the first
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <memory>

#include <vendor/nuvora/hardware/nms/1.0/INms.h>

#include "platform/hidl/HidlTransportSupport.h"
#include "platform/hidl/ServiceManagement.h"
#include "tests/interface/TestCallbacks.h"
#include "tests/interface/TestNms.h"

using namespace nms_test;

namespace {

void say(const char* line) {
    printf("%s\n", line);
    fflush(stdout);
}

int serve() {
    sp<TestNms> service = new TestNms();
    service->onHang = [] { say("hang"); };
    ::android::hardware::configureRpcThreadpool(1, true);
    ::android::status_t status = service->registerAsService("default");
    if (status != ::android::OK) {
        printf("failed %d\n", status);
        fflush(stdout);
        return 1;
    }
    say("ready");
    ::android::hardware::joinRpcThreadpool();
    return 0;
}

int client(bool stuck) {
    sp<INms> service = INms::getService("default");
    if (service == nullptr) {
        say("no service");
        return 1;
    }
    sp<TestCallbacks> callbacks = new TestCallbacks();
    if (stuck) {
        auto updates = std::make_shared<int>(0);
        callbacks->onUpdate = [updates](const auto&) {
            if ((*updates)++ > 0) {
                for (;;) {
                    pause();
                }
            }
        };
    }
    if (!service->registerClient(callbacks, NuvoraClientType::TYPE_4, 1234).isOk()) {
        say("register failed");
        return 1;
    }
    say("registered");
    for (;;) {
        pause();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s service|client|stuck-client <socket dir>\n", argv[0]);
        return 2;
    }
    ::android::hardware::setServiceSocketDir(argv[2]);
    if (strcmp(argv[1], "service") == 0) {
        return serve();
    }
    if (strcmp(argv[1], "client") == 0 || strcmp(argv[1], "stuck-client") == 0) {
        return client(strcmp(argv[1], "stuck-client") == 0);
    }
    return 2;
}
