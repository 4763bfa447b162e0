// End to end: clients that answer slowly, never answer, register without end or open
// connections without end, against a real daemon, while a healthy client of this process goes on.
// Hostile peers run as another user, so this process keeps its own connection budget. Nothing is
// timed: a slow peer stays blocked until the test releases it, and what the healthy client needs
// must complete before that.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <vendor/nuvora/hardware/nms/1.0/INms.h>

#include "bench/support/TuningFileGenerator.h"
#include "platform/hidl/ServiceManagement.h"
#include "tests/core/manager/ManagerTestSupport.h"
#include "tests/daemon/DaemonSupport.h"

namespace nuvora {
namespace daemon_test {
namespace {

using ::android::sp;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::nuvora::testing_support::codeBuffer;
using ::nuvora::testing_support::hex;
using ::nuvora::testing_support::Journal;
using ::nuvora::testing_support::readFile;
using ::nuvora::testing_support::RecordingCallbacks;
using ::nuvora::testing_support::writeFile;
using ::testing::HasSubstr;
using ::testing::Not;
using ::vendor::nuvora::hardware::nms::V1_0::INms;
using ::vendor::nuvora::hardware::nms::V1_0::INmsCallbacks;
using ::vendor::nuvora::hardware::nms::V1_0::NuvoraClientType;

constexpr const char* kStranger = "65534";

// Records like RecordingCallbacks, after taking delayMs for each call.
class PromptCallbacks : public RecordingCallbacks {
  public:
    PromptCallbacks(std::string name, Journal* journal, int delayMs)
        : RecordingCallbacks(std::move(name), journal), mDelayMs(delayMs) {}
    Return<void> onNpeParamUpdate(const hidl_vec<uint8_t>& buffer) override {
        usleep(static_cast<useconds_t>(mDelayMs) * 1000);
        return RecordingCallbacks::onNpeParamUpdate(buffer);
    }

  private:
    const int mDelayMs;
};

class SlowClientsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs to start processes as another user";
        }
        // The other users reach the socket through group 0, as the daemon's own files grant.
        ASSERT_EQ(chmod(mRoot.path().c_str(), 0770), 0);
    }

    void startAndConnect() {
        mDaemon = std::make_unique<Process>(
                std::vector<std::string>{NMS_E2E_HELPER, "daemon", mRoot.path()},
                mRoot.path() + "/daemon.out", mRoot.path() + "/daemon.log");
        ASSERT_TRUE(daemonLogged("Registered INms vendor service success!")) << daemonLog();
        ::android::hardware::setServiceSocketDir(mRoot.socketDir());
        mService = INms::getService("default");
        ASSERT_NE(nullptr, mService.get());
    }
    void TearDown() override {
        release();
        mPeers.clear();
        if (mDaemon != nullptr) {
            mDaemon->kill();
        }
    }

    std::string daemonLog() const { return readFile(mRoot.path() + "/daemon.log"); }
    bool daemonLogged(const std::string& text, std::chrono::milliseconds timeout = 10s) {
        return eventually([&] { return daemonLog().find(text) != std::string::npos; }, timeout);
    }

    // Starts a peer process and waits until it printed ready.
    void peer(const std::vector<std::string>& args, const std::string& tag,
              const std::string& ready) {
        std::vector<std::string> argv = {NMS_E2E_PEER};
        argv.insert(argv.end(), args.begin(), args.end());
        const std::string out = mRoot.path() + "/" + tag + ".out";
        mPeers.push_back(std::make_unique<Process>(argv, out, mRoot.path() + "/" + tag + ".log"));
        ASSERT_TRUE(eventually([&] { return readFile(out).find(ready) != std::string::npos; }, 30s))
                << readFile(mRoot.path() + "/" + tag + ".log");
    }
    bool released() const {
        struct stat st;
        return stat((mRoot.path() + "/release").c_str(), &st) == 0;
    }
    void release() { writeFile(mRoot.path() + "/release", ""); }

    // What the healthy client of this process needs, each of which must complete while the slow
    // peers are still held: its own notification of a command, a query, a new registration.
    void healthyClientIsServed(const std::string& what) {
        SCOPED_TRACE(what);
        // Outlives the client: a notification on its way when it leaves may still come.
        Journal& journal = *mJournals.emplace_back(std::make_unique<Journal>());
        sp<RecordingCallbacks> me = new RecordingCallbacks("me", &journal);
        ASSERT_TRUE(mService->registerClient(me, NuvoraClientType::TYPE_0, ++mUid).isOk());
        ASSERT_TRUE(journal.waitFor(1, 30s));
        const std::vector<uint8_t> command = codeBuffer(10, {0, 1});
        ASSERT_EQ(0, static_cast<int32_t>(mService->setNpeParam(command)));
        // Client-set notices of the peers may come in between.
        const std::string echo = "me:" + hex(codeBuffer(10, {1, 1}));
        ASSERT_TRUE(eventually(
                [&] {
                    const std::vector<std::string> entries = journal.entries();
                    return std::find(entries.begin(), entries.end(), echo) != entries.end();
                },
                30s));
        int32_t profiles = -1;
        ASSERT_TRUE(mService->getNpeParam(codeBuffer(3),
                                          [&](int32_t status, const hidl_vec<uint8_t>& reply) {
                                              if (status == 0 && reply.size() == 4) {
                                                  memcpy(&profiles, reply.data(), 4);
                                              }
                                          })
                            .isOk());
        EXPECT_EQ(profiles, 5);
        EXPECT_FALSE(released());
        mService->unregisterClient(me, NuvoraClientType::TYPE_0, mUid);
    }

    // Destroyed last: the clients of this process record into them.
    std::vector<std::unique_ptr<Journal>> mJournals;
    DeviceRoot mRoot;
    std::unique_ptr<Process> mDaemon;
    sp<INms> mService;
    std::vector<std::unique_ptr<Process>> mPeers;
    uint32_t mUid = 1000;
};

struct SlowPeer {
    const char* name;
    // Keys the peer registers on its one callback.
    const char* keys;
};

class SlowPeerTest : public SlowClientsTest, public ::testing::WithParamInterface<SlowPeer> {};

TEST_P(SlowPeerTest, WhileItsHandlerIsBlocked_OthersAreServedAtOnce) {
    startAndConnect();
    peer({"hold", mRoot.path(), kStranger, "1", "3000", GetParam().keys, "-1"}, "slow",
         "registered");
    // Its handler now blocks on the first notification, and on every one after.
    healthyClientIsServed("first");
    healthyClientIsServed("second");
    release();
}

INSTANTIATE_TEST_SUITE_P(Kinds, SlowPeerTest,
                         ::testing::Values(SlowPeer{"OneKey", "1"}, SlowPeer{"ManyKeys", "200"}),
                         [](const ::testing::TestParamInfo<SlowPeer>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(SlowClientsTest, PeersThatNeverAnswerAndRegisterAgain_HoldNobodyUp) {
    startAndConnect();
    for (int i = 0; i < 4; ++i) {
        const std::string tag = "again" + std::to_string(i);
        peer({"reregister", mRoot.path(), std::to_string(65530 + i), std::to_string(4000 + i), "2"},
             tag, "");
    }
    // Each is cut off at the deadline of its first call and registers again, twice.
    for (int i = 0; i < 4; ++i) {
        healthyClientIsServed("round " + std::to_string(i));
    }
    for (int i = 0; i < 4; ++i) {
        const std::string out = mRoot.path() + "/again" + std::to_string(i) + ".out";
        EXPECT_TRUE(
                eventually([&] { return readFile(out).find("done") != std::string::npos; }, 60s))
                << readFile(out);
    }
    healthyClientIsServed("after");
    EXPECT_THAT(daemonLog(), HasSubstr("Call client failed on 4000"));
}

TEST_F(SlowClientsTest, PromptClient_KeepsItsRegistrationThroughALargeImportAndABurst) {
    // A first boot that imports 1,500 profiles, then 800 commands from 8 senders at once, to a
    // client that takes 10 ms for every notification: it falls behind, never too far.
    writeFile(mRoot.path() + "/vendor/etc/nuvora/orb-default.xml",
              ::nuvora::bench_support::generateTuningFile(NMS_SAMPLE_TUNING_FILE, 1500));
    startAndConnect();
    Journal journal;
    sp<PromptCallbacks> prompt = new PromptCallbacks("p", &journal, 10);
    ASSERT_TRUE(mService->registerClient(prompt, NuvoraClientType::TYPE_0, 2000).isOk());
    ASSERT_TRUE(journal.waitFor(1, 60s));
    std::vector<std::thread> senders;
    std::atomic<int> sent{0};
    for (int s = 0; s < 8; ++s) {
        senders.emplace_back([&, s] {
            for (int i = 0; i < 100; ++i) {
                const std::vector<uint8_t> command = codeBuffer(0x60, {s, i});
                while (static_cast<int32_t>(mService->setNpeParam(command)) == -11) {
                    usleep(1000);
                }
                ++sent;
            }
        });
    }
    for (std::thread& sender : senders) {
        sender.join();
    }
    ASSERT_EQ(sent.load(), 800);
    ASSERT_TRUE(journal.waitFor(1 + 800, 120s));
    // Each sender's commands arrive in the order it sent them.
    std::vector<int> next(8, 0);
    const std::vector<std::string> entries = journal.entries();
    for (size_t e = 1; e < entries.size(); ++e) {
        for (int s = 0; s < 8; ++s) {
            if (entries[e] == "p:" + hex(codeBuffer(0x60, {s, next[s]}))) {
                ++next[s];
            }
        }
    }
    EXPECT_EQ(next, std::vector<int>(8, 100));
    EXPECT_THAT(daemonLog(), Not(HasSubstr("taken for dead")));
    EXPECT_THAT(daemonLog(), Not(HasSubstr("Call client failed")));
}

TEST_F(SlowClientsTest, ConnectionsWithoutEnd_FromOnePeer_LockNobodyOut) {
    startAndConnect();
    peer({"connections", mRoot.path(), kStranger, "600"}, "hog", "open");
    // Another process of this user reaches the service as before.
    healthyClientIsServed("hog holds its connections");
    for (int i = 0; i < 8; ++i) {
        peer({"unregister", mRoot.path(), "4242", "0", "-1"}, "newcomer" + std::to_string(i),
             "done");
    }
    EXPECT_THAT(daemonLog(), HasSubstr("connections of one process are the limit"));
}

TEST_F(SlowClientsTest, UnknownKeysWithoutEnd_LeaveOnlyAFewLines) {
    startAndConnect();
    Journal journal;
    sp<RecordingCallbacks> me = new RecordingCallbacks("me", &journal);
    // For more than a second, so that a line reports those left out before it.
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < 1500ms) {
        mService->unregisterClient(me, NuvoraClientType::TYPE_0, 777);
    }
    const long seconds = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
    ASSERT_TRUE(daemonLogged("uid 777 does not exist in Nuvora Server"));
    EXPECT_LE(occurrences(daemonLog(), "does not exist in Nuvora Server"),
              static_cast<size_t>(seconds) + 2);
    EXPECT_THAT(daemonLog(), HasSubstr("more like the line above left out"));
}

}  // namespace
}  // namespace daemon_test
}  // namespace nuvora
