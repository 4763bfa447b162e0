// The daemon's stop: a stop signal destroys the service, which saves every setting, so that a
// restart finds the edits made since the last save point; a second signal ends a stop that
// cannot finish, and a stop that does not finish in time ends the daemon with a log of what it
// waited for.

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <vendor/nuvora/hardware/nms/1.0/INms.h>

#include "platform/hidl/ServiceManagement.h"
#include "tests/core/manager/ManagerTestSupport.h"
#include "tests/daemon/ProcessSupport.h"

namespace {

using ::android::sp;
using ::android::hardware::hidl_handle;
using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::nuvora::testing_support::codeBuffer;
using ::nuvora::testing_support::DeviceRoot;
using ::nuvora::testing_support::eventually;
using ::nuvora::testing_support::Journal;
using ::nuvora::testing_support::readFile;
using ::nuvora::testing_support::RecordingCallbacks;
using ::nuvora::testing_support::SpawnedProcess;
using ::vendor::nuvora::hardware::nms::V1_0::INms;
using ::vendor::nuvora::hardware::nms::V1_0::INmsCallbacks;
using ::vendor::nuvora::hardware::nms::V1_0::NuvoraClientType;
using namespace std::chrono_literals;

constexpr auto kDecoder = static_cast<NuvoraClientType>(4);

// The start of the line a stop that did not finish in time logs; what it waited for follows.
constexpr char kStopTimedOut[] = "The stop did not finish within 4500 ms of signal 15: ";
// Well past the stop's bound, only so that a daemon that does not stop cannot hang the test.
constexpr auto kStopGuard = 20s;

class DaemonStopTest : public ::testing::Test {
  protected:
    void startDaemon(const std::string& mode = "daemon") {
        mDaemon = std::make_unique<SpawnedProcess>(
                std::vector<std::string>{NMS_E2E_HELPER, mode, mRoot->path()},
                mRoot->path() + "/daemon.out", logPath());
        ASSERT_TRUE(eventually([&] {
            return readFile(logPath()).find("Registered INms vendor service success!") !=
                   std::string::npos;
        })) << readFile(logPath());
        ::android::hardware::setServiceSocketDir(mRoot->socketDir());
        mService = INms::getService("default");
        ASSERT_NE(nullptr, mService.get());
    }

    std::string logPath() const { return mRoot->path() + "/daemon.log"; }

    // The values of public parameter 107 (IEQ amount) of profile 0, and the selected tuning
    // device of the USB port.
    std::vector<int32_t> ieqAmount() {
        std::vector<int32_t> values;
        mService->getNpeParam(codeBuffer(1, {107, 0, 0}),
                              [&](int32_t, const hidl_vec<uint8_t>& reply) {
                                  int32_t first = 0;
                                  memcpy(&first, reply.data(), sizeof(first));
                                  values.push_back(first);
                              });
        return values;
    }
    std::string usbTuning() {
        std::string name;
        mService->getSelectedTuningDevice(5, [&](const hidl_vec<uint8_t>& bytes) {
            name.assign(bytes.begin(), bytes.end());
        });
        return name;
    }

    void TearDown() override {
        if (mDaemon != nullptr) {
            mDaemon->kill();
        }
        mService.clear();
    }

    std::unique_ptr<DeviceRoot> mRoot = std::make_unique<DeviceRoot>();
    std::unique_ptr<SpawnedProcess> mDaemon;
    sp<INms> mService;
};

TEST_F(DaemonStopTest, StopSignal_AfterADecoderClientsEdits_KeepsThemOverARestart) {
    struct Case {
        int signal;
        int exitStatus;
        bool kept;
    };
    // SIGKILL shows what the stop path mends: a killed daemon loses the edits.
    const Case cases[] = {{SIGTERM, 0, true}, {SIGINT, 0, true}, {SIGKILL, 128 + SIGKILL, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("signal " + std::to_string(c.signal));
        mRoot = std::make_unique<DeviceRoot>();
        startDaemon();
        Journal journal;
        sp<RecordingCallbacks> client = new RecordingCallbacks("decoder", &journal);
        ASSERT_TRUE(mService->registerClient(client, kDecoder, 77).isOk());
        ASSERT_TRUE(journal.waitFor(1));
        ASSERT_EQ(0, static_cast<int32_t>(mService->setNpeParam(codeBuffer(1, {0, 0, 107, 3}))));
        ASSERT_TRUE(mService->setSelectedTuningDevice(
                                    5, hidl_vec<uint8_t>({'u', 's', 'b', '_', 'h', 'e', 'a', 'd',
                                                          's', 'e', 't'}))
                            .isOk());
        ASSERT_TRUE(journal.waitFor(3));
        // A decoder client's leaving saves nothing.
        ASSERT_TRUE(mService->unregisterClient(client, kDecoder, 77).isOk());

        mDaemon->signal(c.signal);
        EXPECT_EQ(c.exitStatus, mDaemon->waitForExit(10s)) << readFile(logPath());
        mService.clear();

        startDaemon();
        sp<RecordingCallbacks> again = new RecordingCallbacks("again", &journal);
        ASSERT_TRUE(mService->registerClient(again, kDecoder, 78).isOk());
        // Its notice is delivered on its own: once it is in, no call into the journal is left.
        ASSERT_TRUE(journal.waitFor(4));
        EXPECT_EQ(std::vector<int32_t>{c.kept ? 3 : 10}, ieqAmount());
        EXPECT_EQ(c.kept ? "usb_headset " : "usb ", usbTuning());
        mService->unregisterClient(again, kDecoder, 78);
        mDaemon->kill();
        mService.clear();
    }
}

// A client whose handler blocks until released.
class BlockingCallbacks : public INmsCallbacks {
  public:
    Return<void> onNpeParamUpdate(const hidl_vec<uint8_t>& buffer) override {
        if (buffer.size() > 4) {
            mEntered.set_value();
            mRelease.get_future().wait();
        }
        return ::android::hardware::Void();
    }
    std::promise<void> mEntered;
    std::promise<void> mRelease;
};

TEST_F(DaemonStopTest, Stop_WhileAClientIsStuckInItsHandler_EndsCleanly) {
    startDaemon();
    sp<BlockingCallbacks> client = new BlockingCallbacks();
    ASSERT_TRUE(mService->registerClient(client, NuvoraClientType::TYPE_0, 77).isOk());
    ASSERT_EQ(0, static_cast<int32_t>(mService->setNpeParam(codeBuffer(0, {0, 1}))));
    ASSERT_EQ(std::future_status::ready, client->mEntered.get_future().wait_for(10s));

    // Nothing in the service waits for the client: the stop goes through while it is stuck.
    mDaemon->signal(SIGTERM);
    EXPECT_EQ(0, mDaemon->waitForExit(10s)) << readFile(logPath());
    client->mRelease.set_value();
}

// A stop the daemon cannot finish: an in-process client of the daemon (trusted code, called on
// the event loop itself) never returns from its handler, so the event loop cannot stop. The stop
// waits for it only up to its bound, then says so and ends the daemon with exit code 2.
TEST_F(DaemonStopTest,
       StopSignal_WhileTheEventLoopCannotFinish_EndsTheDaemonSayingWhatItWaitedFor) {
    startDaemon("daemon-stuck-loop");
    ASSERT_TRUE(eventually([&] {
        return readFile(mRoot->path() + "/daemon.out").find("stuck client registered") !=
               std::string::npos;
    })) << readFile(logPath());
    ASSERT_EQ(0, static_cast<int32_t>(mService->setNpeParam(codeBuffer(0, {0, 1}))));
    ASSERT_TRUE(eventually([&] {
        return readFile(mRoot->path() + "/daemon.out").find("stuck in its handler") !=
               std::string::npos;
    })) << readFile(logPath());

    mDaemon->signal(SIGTERM);
    EXPECT_EQ(2, mDaemon->waitForExit(kStopGuard)) << readFile(logPath());
    EXPECT_NE(readFile(logPath()).find(std::string(kStopTimedOut) +
                                       "the event loop is still handling a message"),
              std::string::npos)
            << readFile(logPath());
}

}  // namespace
