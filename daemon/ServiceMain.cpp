#define LOG_TAG "NuvoraManagerSvc"

#include "daemon/ServiceMain.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <log/log.h>
#include <utils/Errors.h>
#include <utils/StrongPointer.h>
#include <vendor/nuvora/hardware/nms/1.0/INms.h>
#include "platform/hidl/HidlTransportSupport.h"

#include "adapter/Nms.h"
#include "core/context/SvContext.h"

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

// How long a stop may take from the first stop signal: short enough that the process is gone
// within 5 s of it, whatever its clients do. A stop still under way then ends the process.
constexpr std::chrono::milliseconds kStopDeadline{4500};
// The exit code of a stop that did not finish in time.
constexpr int kStopTimedOutExitCode = 2;

// Where the stop is, for the log of one that did not finish in time. The serving thread moves
// it forward; the watcher takes TIMED_OUT unless the stop is DONE.
enum StopStep : int { SERVING, RELEASING_SERVICE, DONE, TIMED_OUT };
std::atomic<int> gStopStep{SERVING};

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

// What a stop that is not done waits for.
const char* awaitedStep(int step) {
    if (step == RELEASING_SERVICE) {
        // The service's destruction stops the event loop, then saves.
        return ::nuvora::SvContext::isSaving()
                       ? "the save has not finished"
                       : "the event loop is still handling a message (a command or a call into a "
                         "client)";
    }
    return "the RPC thread is still serving a call";
}

// Waits until the deadline for a second stop signal; true when one came (in *signal).
bool secondSignalBefore(std::chrono::steady_clock::time_point deadline, const sigset_t& set,
                        int* signal) {
    for (;;) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            return false;
        }
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        const timespec timeout{
                static_cast<time_t>(seconds.count()),
                static_cast<long>(
                        std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds)
                                .count())};
        const int got = sigtimedwait(&set, nullptr, &timeout);
        if (got > 0) {
            *signal = got;
            return true;
        }
        if (errno != EINTR && errno != EAGAIN) {
            return false;
        }
    }
}

// Waits for the stop signals, which every thread of the process blocks. The first makes the
// serving thread leave the pool so that the service is destroyed in order; a second one, while
// that stop is under way, ends the process at once by the signal's default action. A stop
// that has not finished kStopDeadline after the first signal ends the process with
// kStopTimedOutExitCode, after a log of what it waited for.
void watchStopSignals() {
    const sigset_t set = stopSignals();
    int signal = 0;
    if (sigwait(&set, &signal) != 0) {
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + kStopDeadline;
    ALOGI("Stopping on signal %d", signal);
    leaveRpcThreadpool();
    int second = 0;
    if (secondSignalBefore(deadline, set, &second)) {
        ALOGW("Signal %d during the stop: ending at once", second);
        ::signal(second, SIG_DFL);
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        raise(second);
        return;
    }
    int step = gStopStep.load();
    while (step != DONE && !gStopStep.compare_exchange_weak(step, TIMED_OUT)) {
    }
    if (step == DONE) {
        // Saved and on its way out, yet still here: nothing of the stop is left to lose.
        _exit(0);
    }
    ALOGE("The stop did not finish within %lld ms of signal %d: %s; exiting without finishing "
          "it",
          static_cast<long long>(kStopDeadline.count()), signal, awaitedStep(step));
    _exit(kStopTimedOutExitCode);
}

// Moves the stop on from one step to the next; false when the watcher has ended the stop
// meanwhile.
bool advanceStop(int from, int to) {
    return gStopStep.compare_exchange_strong(from, to);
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
    if (advanceStop(SERVING, RELEASING_SERVICE)) {
        nms->releaseService();
    }
    if (!advanceStop(RELEASING_SERVICE, DONE)) {
        // The watcher gave up on this stop and ends the process.
        for (;;) {
            pause();
        }
    }
    ALOGI("Stopped");
    service.clear();
    nms.clear();
    return 0;
}

}  // namespace nms
