// End to end: what a damaged database, a stuck or flooding client, an oversized command or a
// client acting for another user does to a real daemon. Every test has its own device root.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <vendor/nuvora/hardware/nms/1.0/INms.h>

#include "platform/hidl/ServiceManagement.h"
#include "tests/core/manager/ManagerTestSupport.h"
#include "tests/daemon/DaemonSupport.h"

namespace nuvora {
namespace daemon_test {
namespace {

using ::android::sp;
using ::android::hardware::hidl_vec;
using ::nuvora::testing_support::codeBuffer;
using ::nuvora::testing_support::hex;
using ::nuvora::testing_support::Journal;
using ::nuvora::testing_support::readFile;
using ::nuvora::testing_support::RecordingCallbacks;
using ::nuvora::testing_support::writeFile;
using ::testing::HasSubstr;
using ::testing::Not;
using ::vendor::nuvora::hardware::nms::V1_0::INms;
using ::vendor::nuvora::hardware::nms::V1_0::KeyValue_AudioDevice_NpeParamCache;
using ::vendor::nuvora::hardware::nms::V1_0::NuvoraClientType;

class ServiceGuardsTest : public ::testing::Test {
  protected:
    void startDaemon() {
        // Under the sanitizer, freed memory is held back for a while; keep that small so the
        // daemon's memory shows what it really keeps.
        const char* asan = getenv("ASAN_OPTIONS");
        const std::string options = std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                                    (asan != nullptr && *asan != '\0' ? ":" : "") +
                                    "quarantine_size_mb=1";
        mDaemon = std::make_unique<Process>(
                std::vector<std::string>{NMS_E2E_HELPER, "daemon", mRoot.path()},
                mRoot.path() + "/daemon.out", daemonLogPath(), std::vector<std::string>{options});
    }

    std::string daemonLogPath() const { return mRoot.path() + "/daemon.log"; }
    std::string daemonLog() const { return readFile(daemonLogPath()); }
    bool daemonLogged(const std::string& text, std::chrono::milliseconds timeout = 10s) {
        return eventually([&] { return daemonLog().find(text) != std::string::npos; }, timeout);
    }

    void startAndConnect() {
        startDaemon();
        ASSERT_TRUE(daemonLogged("Registered INms vendor service success!")) << daemonLog();
        ::android::hardware::setServiceSocketDir(mRoot.socketDir());
        mService = INms::getService("default");
        ASSERT_NE(nullptr, mService.get());
    }

    void stopDaemon() {
        mDaemon->kill();
        mService.clear();
    }

    // Registers a recording client of this process and waits for its client-set notice.
    sp<RecordingCallbacks> registerClient(uint32_t uid) {
        sp<RecordingCallbacks> client = new RecordingCallbacks("me", &mJournal);
        const size_t before = mJournal.entries().size();
        EXPECT_TRUE(mService->registerClient(client, NuvoraClientType::TYPE_0, uid).isOk());
        EXPECT_TRUE(mJournal.waitFor(before + 1));
        return client;
    }

    // A helper process; its output files are named after tag.
    std::unique_ptr<Process> peer(const std::vector<std::string>& args, const std::string& tag) {
        std::vector<std::string> argv = {NMS_E2E_PEER};
        argv.insert(argv.end(), args.begin(), args.end());
        return std::make_unique<Process>(argv, peerOut(tag), mRoot.path() + "/" + tag + ".log");
    }
    std::string peerOut(const std::string& tag) const { return mRoot.path() + "/" + tag + ".out"; }

    int32_t profileCount() {
        int32_t count = -1;
        EXPECT_TRUE(mService->getNpeParam(codeBuffer(3),
                                          [&](int32_t status, const hidl_vec<uint8_t>& reply) {
                                              if (status == 0 && reply.size() == 4) {
                                                  memcpy(&count, reply.data(), 4);
                                              }
                                          })
                            .isOk());
        return count;
    }

    // The number of values of every parameter of every device; -1 when the call failed.
    long storedValues() {
        long values = 0;
        const bool ok =
                mService->getStoredParams(
                                false, 0,
                                [&](bool, const hidl_vec<int32_t>&,
                                    const hidl_vec<KeyValue_AudioDevice_NpeParamCache>& devices) {
                                    for (const auto& device : devices) {
                                        for (const auto& param : device.value.params) {
                                            values += static_cast<long>(param.value.values.size());
                                        }
                                    }
                                })
                        .isOk();
        return ok ? values : -1;
    }

    void TearDown() override {
        if (mDaemon != nullptr) {
            mDaemon->kill();
        }
        mService.clear();
    }

    DeviceRoot mRoot;
    std::unique_ptr<Process> mDaemon;
    sp<INms> mService;
    Journal mJournal;
};

// ---- a damaged settings database ----

TEST_F(ServiceGuardsTest, DamagedDatabase_IsMovedAsideAndTheServiceStartsFromTheTuningFile) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string& stored)> damage;
    };
    const Case cases[] = {
            {"garbage", [](const std::string&) { return std::string(10000, '\x42'); }},
            {"cut short", [](const std::string& stored) { return stored.substr(0, 6000); }},
            {"a page overwritten",
             [](const std::string& stored) {
                 std::string bytes = stored;
                 bytes.replace(4096, 4096, std::string(4096, '\x7F'));
                 return bytes;
             }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(mRoot.path() + "/data/vendor/media");
        mRoot.mkdirs("/data/vendor/media");
        // A first life of the daemon stores the settings; then the file is damaged.
        startAndConnect();
        sp<RecordingCallbacks> first = registerClient(1000);
        ASSERT_EQ(profileCount(), 5);
        stopDaemon();
        const std::string damaged = c.damage(readFile(mRoot.dbPath()));
        writeFile(mRoot.dbPath(), damaged);

        startAndConnect();
        sp<RecordingCallbacks> second = registerClient(1000);
        EXPECT_EQ(profileCount(), 5);
        EXPECT_TRUE(mService->getNpeEnabled());
        EXPECT_THAT(daemonLog(), HasSubstr("moved aside to")) << daemonLog();

        std::vector<std::string> moved;
        for (const auto& entry :
             std::filesystem::directory_iterator(mRoot.path() + "/data/vendor/media")) {
            if (entry.path().filename().string().rfind("orb_sqlite3.db.corrupt-", 0) == 0) {
                moved.push_back(entry.path().string());
            }
        }
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_EQ(readFile(moved[0]), damaged);
        stopDaemon();
    }
}

// ---- the event loop's queue ----

struct Flood {
    const char* name;
    int commands;
    size_t commandSize;
    // What the daemon may grow by (its peak over its size before): the bounds of the queue and
    // of what is kept for one client, with room for the transport's buffers and the allocator.
    long maxGrowthKiB;
};

class CommandFloodTest : public ServiceGuardsTest, public ::testing::WithParamInterface<Flood> {};

TEST_P(CommandFloodTest, WhileAClientIsStuck_KeepsTheDaemonsMemoryBounded) {
    const Flood& flood = GetParam();
    startAndConnect();
    std::unique_ptr<Process> stuck = peer({"stuck", mRoot.path(), "3000"}, "stuck");
    ASSERT_TRUE(eventually([&] { return readFile(peerOut("stuck")) == "registered\n"; }))
            << readFile(mRoot.path() + "/stuck.log");

    // What the stuck client has not received is kept for it, within its bound; the queue of
    // commands has its own.
    const long rssBefore = mDaemon->statusKiB("VmRSS");
    ASSERT_GT(rssBefore, 0);
    std::vector<uint8_t> bytes = codeBuffer(99);
    bytes.resize(flood.commandSize, 0x33);
    const hidl_vec<uint8_t> command(bytes);
    int refused = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < flood.commands; ++i) {
        const int32_t status = mService->setNpeParam(command);
        if (status != 0) {
            ASSERT_EQ(status, -11);
            ++refused;
        }
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
    const long peak = mDaemon->statusKiB("VmHWM");
    EXPECT_LT(peak - rssBefore, flood.maxGrowthKiB)
            << "refused " << refused << ", peak " << peak << " KiB, before " << rssBefore << " KiB";
    // Queries do not wait for the event loop.
    EXPECT_EQ(profileCount(), 5);
    // One refusal report a second at most, not one per refused call.
    EXPECT_LE(occurrences(daemonLog(), "setNpeParam : event queue full"),
              static_cast<size_t>(seconds) + 2);

    // A fresh client is served whether or not the stuck one has been cut off yet.
    sp<RecordingCallbacks> fresh = registerClient(1000);
    EXPECT_TRUE(mJournal.waitFor(1));
    EXPECT_EQ(0, static_cast<int32_t>(mService->setNpeParam(codeBuffer(0, {0, 1}))));
    EXPECT_TRUE(mJournal.waitFor(2));
    stuck->kill();
}

INSTANTIATE_TEST_SUITE_P(Kinds, CommandFloodTest,
                         ::testing::Values(Flood{"LargeCommands", 150, 1000 * 1000, 64 * 1024},
                                           Flood{"SmallCommands", 100000, 12, 16 * 1024}),
                         [](const ::testing::TestParamInfo<Flood>& info) {
                             return std::string(info.param.name);
                         });

// ---- value lists ----

TEST_F(ServiceGuardsTest, CommandWithTooManyValues_IsRefusedAndTheReadBackStaysAsItWas) {
    startAndConnect();
    sp<RecordingCallbacks> me = registerClient(1000);
    const long before = storedValues();
    ASSERT_GT(before, 0);
    struct Case {
        const char* name;
        std::vector<int32_t> words;
    };
    const Case cases[] = {
            {"profile-wide", {0, 0, 110}},  // the 20 GEQ band gains
            {"per port", {0, 0, 3, 108}},   // dialog enhancer amount of the headphone port
    };
    size_t delivered = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> words = c.words;
        words.resize(words.size() + 50000, 9);
        const hidl_vec<uint8_t> command(
                codeBuffer(static_cast<uint8_t>(c.words.size() == 3 ? 1 : 2), words));
        EXPECT_EQ(0, static_cast<int32_t>(mService->setNpeParam(command)));
        ASSERT_TRUE(mJournal.waitFor(++delivered));
        EXPECT_EQ(storedValues(), before);
        EXPECT_TRUE(daemonLogged("50000 values for parameter " + std::to_string(c.words.back())));
    }
}

// ---- the registry ----

TEST_F(ServiceGuardsTest, RegisterClient_WithoutEnd_IsBoundedAndTheFloodersDeathClearsItsPlaces) {
    startAndConnect();
    sp<RecordingCallbacks> me = registerClient(1000);
    constexpr int kRegistrations = 5000;
    constexpr int kPerProcess = 256;
    std::unique_ptr<Process> flooder = peer(
            {"register-many", mRoot.path(), "100000", std::to_string(kRegistrations)}, "flooder");
    ASSERT_TRUE(eventually([&] { return readFile(peerOut("flooder")) == "registered\n"; }, 60s))
            << readFile(mRoot.path() + "/flooder.log");
    ASSERT_TRUE(
            daemonLogged("registerClient() client uid 100256 refused: 257 clients registered, "
                         "256 of them by caller pid " +
                         std::to_string(flooder->pid())))
            << daemonLog();
    // Refusals are reported, not logged one by one.
    EXPECT_LT(occurrences(daemonLog(), "refusals since the last report"), 100u);

    // One command calls each stored entry once: the flooder's places, not its attempts.
    EXPECT_EQ(0, static_cast<int32_t>(mService->setNpeParam(codeBuffer(0x51))));
    EXPECT_EQ(0, static_cast<int32_t>(mService->setNpeParam(codeBuffer(0x52))));
    EXPECT_TRUE(eventually([&] {
        return readFile(peerOut("flooder")) ==
               "registered\ncalls " + std::to_string(kPerProcess) + "\n";
    })) << readFile(peerOut("flooder"));

    // The flooder's death takes its places away; ours stays and is served.
    const std::string death = "was registered by caller uid " + std::to_string(geteuid()) +
                              " pid " + std::to_string(flooder->pid()) + "\n";
    flooder->kill();
    EXPECT_TRUE(eventually([&] {
        return occurrences(daemonLog(), death) == static_cast<size_t>(kPerProcess);
    })) << occurrences(daemonLog(), death);
    const size_t received = mJournal.entries().size();
    EXPECT_EQ(0, static_cast<int32_t>(mService->setNpeParam(codeBuffer(10, {0, 1}))));
    ASSERT_TRUE(mJournal.waitFor(received + 1));
    EXPECT_EQ(mJournal.entries().back(), "me:" + hex(codeBuffer(10, {1, 1})));
}

// ---- the caller's identity ----

TEST_F(ServiceGuardsTest, ClientKeys_OfAnotherUser_NeitherTakeNorRemoveTheClientsPlace) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs to start a process as another user";
    }
    // The other user reaches the socket through group 0, as the daemon's own files grant.
    ASSERT_EQ(chmod(mRoot.path().c_str(), 0770), 0);
    startAndConnect();
    // Another user registers type 1 with uid 4241: key 4242, the key this process needs next.
    std::unique_ptr<Process> squatter =
            peer({"hold", mRoot.path(), "65534", "1", "4241", "1", "0"}, "squatter");
    ASSERT_TRUE(eventually([&] { return readFile(peerOut("squatter")) == "registered\n"; }))
            << readFile(mRoot.path() + "/squatter.log");
    sp<RecordingCallbacks> me = registerClient(4242);
    const std::string self = "caller uid 0 pid " + std::to_string(getpid());
    EXPECT_THAT(daemonLog(), HasSubstr("registerClient(type = 0, uid = 4242) from " + self));
    EXPECT_THAT(daemonLog(), Not(HasSubstr("register uid already existing 0x1092")));

    // A third user naming the key finds no client of its own under it.
    std::unique_ptr<Process> stranger =
            peer({"unregister", mRoot.path(), "4242", "0", "65533"}, "stranger");
    ASSERT_EQ(stranger->waitForExit(10s), 0) << readFile(mRoot.path() + "/stranger.log");
    ASSERT_TRUE(daemonLogged("uid 4242 does not exist in Nuvora Server")) << daemonLog();
    // Still registered: the next command reaches it.
    EXPECT_EQ(0, static_cast<int32_t>(mService->setNpeParam(codeBuffer(10, {0, 1}))));
    EXPECT_TRUE(mJournal.waitForEntry("me:" + hex(codeBuffer(10, {1, 1}))));

    // Another process of the registering user may remove it; the key is free for it again.
    std::unique_ptr<Process> sameUser =
            peer({"unregister", mRoot.path(), "4242", "0", "-1"}, "same");
    ASSERT_EQ(sameUser->waitForExit(10s), 0) << readFile(mRoot.path() + "/same.log");
    ASSERT_TRUE(daemonLogged("unregisterClient(type = 0, uid = 4242) from caller uid 0 pid " +
                             std::to_string(sameUser->pid())));
    sp<RecordingCallbacks> again = new RecordingCallbacks("again", &mJournal);
    ASSERT_TRUE(mService->registerClient(again, NuvoraClientType::TYPE_0, 4242).isOk());
    EXPECT_THAT(daemonLog(), Not(HasSubstr("register uid already existing 0x1092")));
    squatter->kill();
}

}  // namespace
}  // namespace daemon_test
}  // namespace nuvora
