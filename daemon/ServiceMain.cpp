#define LOG_TAG "NuvoraManagerSvc"

#include "daemon/ServiceMain.h"

#include <pthread.h>
#include <signal.h>

#include <thread>

#include <log/log.h>
#include <utils/Errors.h>
#include <utils/StrongPointer.h>
#include <vendor/nuvora/hardware/nms/1.0/INms.h>
#include "platform/hidl/HidlTransportSupport.h"

#include "adapter/Nms.h"

namespace nms {

using ::android::OK;
using ::android::sp;
using ::android::status_t;
using ::android::hardware::configureRpcThreadpool;
using ::android::hardware::joinRpcThreadpool;
using ::android::hardware::leaveRpcThreadpool;
using ::vendor::nuvora::hardware::nms::V1_0::INms;
using ::vendor::nuvora::hardware::nms::V1_0::implementation::Nms;

namespace {

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

// Waits for the stop signals, which every thread of the process blocks. The first makes the
// serving thread leave the pool so that the service is destroyed in order; a second one, while
// that stop is under way, ends the process at once by the signal's default action.
void watchStopSignals() {
    const sigset_t set = stopSignals();
    int signal = 0;
    if (sigwait(&set, &signal) != 0) {
        return;
    }
    ALOGI("Stopping on signal %d", signal);
    leaveRpcThreadpool();
    if (sigwait(&set, &signal) != 0) {
        return;
    }
    ALOGW("Signal %d during the stop: ending at once", signal);
    ::signal(signal, SIG_DFL);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
}

}  // namespace

int runService(::nuvora::SvContextManager* contextManager) {
    // Blocked before any thread starts, so that every later thread inherits the mask and only
    // the watcher receives them.
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(watchStopSignals).detach();

    // Taking the strong reference creates the manager service and starts its event loop; the
    // tuning file and database wait for the first client registration.
    sp<Nms> nms = new Nms(contextManager);
    sp<INms> service = nms;

    configureRpcThreadpool(1, true /* callerWillJoin */);

    const status_t status = service->registerAsService("default");
    if (status != OK) {
        ALOGE("Cannot register INms vendor service");
        service.clear();
        nms.clear();
        return 1;
    }
    ALOGI("Registered INms vendor service success!");

    joinRpcThreadpool();
    // The transport still refers to the object, so the manager service is destroyed explicitly:
    // that saves the settings and stops the event loop. Nothing serves calls any more.
    nms->releaseService();
    ALOGI("Stopped");
    service.clear();
    nms.clear();
    return 0;
}

}  // namespace nms
