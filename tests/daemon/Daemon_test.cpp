// End to end: the daemon in a process of its own over a temporary device root, clients talking
// to it over the real sockets. Every test has its own root, so tests may run in parallel.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <vendor/nuvora/hardware/nms/1.0/INms.h>

#include "platform/hidl/ServiceManagement.h"
#include "platform/hidl/SocketAddress.h"
#include "tests/core/manager/ManagerTestSupport.h"
#include "tests/daemon/DaemonSupport.h"
#include "tests/support/ProcFiles.h"

namespace {

using ::android::sp;
using ::android::hardware::hidl_vec;
using ::nuvora::daemon_test::DeviceRoot;
using ::nuvora::daemon_test::eventually;
using ::nuvora::daemon_test::occurrences;
using ::nuvora::daemon_test::Process;
using ::nuvora::testing_support::codeBuffer;
using ::nuvora::testing_support::hex;
using ::nuvora::testing_support::Journal;
using ::nuvora::testing_support::openDescriptorCount;
using ::nuvora::testing_support::openDescriptorCountExcept;
using ::nuvora::testing_support::openDescriptors;
using ::nuvora::testing_support::readFile;
using ::nuvora::testing_support::RecordingCallbacks;
using ::nuvora::testing_support::statusKb;
using ::vendor::nuvora::hardware::nms::V1_0::INms;
using ::vendor::nuvora::hardware::nms::V1_0::KeyValue_AudioDevice_NpeParamCache;
using ::vendor::nuvora::hardware::nms::V1_0::NuvoraClientType;
using namespace std::chrono_literals;

// User and system CPU time of a process, in clock ticks.
long cpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) {
            ticks += std::stol(field);
        }
    }
    return ticks;
}

class DaemonTest : public ::testing::Test {
  protected:
    void startDaemon() {
        mDaemon = std::make_unique<Process>(
                std::vector<std::string>{NMS_E2E_HELPER, "daemon", mRoot.path()},
                mRoot.path() + "/daemon.out", daemonLogPath());
    }

    // A connection that sends nothing; -1 when the connect failed.
    int connectRaw() const {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ::android::hardware::SocketAddress address(mRoot.socketDir(),
                                                   std::string(INms::descriptor) + "-default");
        if (connect(fd, address.get(), address.size()) != 0 && errno != EINPROGRESS &&
            errno != EAGAIN) {
            int error = errno;
            close(fd);
            errno = error;
            return -1;
        }
        return fd;
    }

    // Starts a client process and waits for its registration.
    bool clientRegisters(const std::string& name, uint32_t uid) {
        const std::string out = mRoot.path() + "/" + name + ".out";
        Process client({NMS_E2E_HELPER, "client", mRoot.path(), std::to_string(uid)}, out,
                       mRoot.path() + "/" + name + ".log");
        return eventually([&] { return readFile(out) == "registered\n"; });
    }

    std::string daemonLogPath() const { return mRoot.path() + "/daemon.log"; }
    std::string daemonLog() const { return readFile(daemonLogPath()); }

    bool daemonLogged(const std::string& text, std::chrono::milliseconds timeout = 10s) {
        return eventually([&] { return daemonLog().find(text) != std::string::npos; }, timeout);
    }

    // Starts the daemon and connects to it from this process.
    void startAndConnect() {
        startDaemon();
        ASSERT_TRUE(daemonLogged("Registered INms vendor service success!")) << daemonLog();
        ::android::hardware::setServiceSocketDir(mRoot.socketDir());
        mService = INms::getService("default");
        ASSERT_NE(nullptr, mService.get());
    }

    // Registers this process's recording client and waits for its client-set notice.
    void registerClient(uint32_t uid) {
        mClient = new RecordingCallbacks("me", &mJournal);
        ASSERT_TRUE(mService->registerClient(mClient, NuvoraClientType::TYPE_0, uid).isOk());
        ASSERT_TRUE(mJournal.waitFor(1));
    }

    void TearDown() override {
        // The daemon goes first, so that nothing calls into this process's client any more.
        if (mDaemon != nullptr) {
            mDaemon->kill();
        }
        mService.clear();
    }

    DeviceRoot mRoot;
    std::unique_ptr<Process> mDaemon;
    sp<INms> mService;
    Journal mJournal;
    sp<RecordingCallbacks> mClient;
};

TEST_F(DaemonTest, Start_WhenRegistered_LogsSuccessOnceAndKeepsServing) {
    startAndConnect();
    EXPECT_EQ(2u, static_cast<uint32_t>(mService->getChannelCount()));
    EXPECT_TRUE(mDaemon->running());
    EXPECT_EQ(1u, occurrences(daemonLog(), "Registered INms vendor service success!"));
}

TEST_F(DaemonTest, Start_WhenServicesCannotRegister_ExitsWithOne) {
    // A plain file where the socket directory should be: no service can bind there.
    mRoot.mkdirs("/dev");
    std::ofstream(mRoot.path() + "/dev/socket") << "not a directory";
    startDaemon();
    EXPECT_EQ(1, mDaemon->waitForExit(10s)) << daemonLog();
    // The log says why, with the path and the system's reason, before the daemon gives up.
    const std::string log = daemonLog();
    const size_t why =
            log.find("Cannot make the socket directory " + mRoot.socketDir() + ": Not a directory");
    EXPECT_NE(std::string::npos, why) << log;
    EXPECT_LT(why, log.find("Cannot register INms vendor service")) << log;
    EXPECT_EQ(0u, occurrences(daemonLog(), "Registered INms vendor service success!"));
}

TEST_F(DaemonTest, Client_SendsACommandAndFetchesTheTranslatedParameters) {
    startAndConnect();
    registerClient(getuid());

    const hidl_vec<uint8_t> on = codeBuffer(0, {0, 1});
    EXPECT_EQ(0, static_cast<int32_t>(mService->setNpeParam(on)));
    EXPECT_TRUE(mJournal.waitForEntry("me:" + hex(codeBuffer(0, {1, 1})), 1));
    EXPECT_TRUE(mService->getNpeEnabled());

    bool copied = false;
    int32_t version = 0;
    size_t devices = 0;
    ASSERT_TRUE(
            mService->getStoredParams(true, 1,
                                      [&](bool c, const hidl_vec<int32_t>& v,
                                          const hidl_vec<KeyValue_AudioDevice_NpeParamCache>& d) {
                                          copied = c;
                                          version = v.size() == 1 ? v[0] : -1;
                                          devices = d.size();
                                      })
                    .isOk());
    EXPECT_TRUE(copied);
    EXPECT_GT(version, 1);
    EXPECT_GT(devices, 0u);
    ASSERT_TRUE(mService->getStoredParams(true, version,
                                          [&](bool c, const hidl_vec<int32_t>&,
                                              const hidl_vec<KeyValue_AudioDevice_NpeParamCache>&) {
                                              copied = c;
                                          })
                        .isOk());
    EXPECT_FALSE(copied);

    int32_t status = -1;
    hidl_vec<uint8_t> reply;
    ASSERT_TRUE(mService->getNpeParam(codeBuffer(3),
                                      [&](int32_t s, const hidl_vec<uint8_t>& r) {
                                          status = s;
                                          reply = r;
                                      })
                        .isOk());
    EXPECT_EQ(0, status);
    EXPECT_THAT(std::vector<uint8_t>(reply), ::testing::ElementsAre(5, 0, 0, 0));
}

TEST_F(DaemonTest, ClientKilled_IsRemovedAndTheServiceGoesOn) {
    startAndConnect();
    registerClient(getuid());

    const std::string out = mRoot.path() + "/client.out";
    Process other({NMS_E2E_HELPER, "client", mRoot.path(), "4242"}, out,
                  mRoot.path() + "/client.log");
    ASSERT_TRUE(eventually([&] { return readFile(out) == "registered\n"; }))
            << readFile(mRoot.path() + "/client.log");
    // The other client's registration notice reached this one too.
    ASSERT_TRUE(mJournal.waitFor(2));

    other.kill();
    ASSERT_TRUE(daemonLogged("binderDied : client uid 4242")) << daemonLog();
    // A fan-out still under way when the process died may have failed on it; later ones must
    // not call it at all.
    const size_t failures = occurrences(daemonLog(), "Call client failed on 4242");

    const hidl_vec<uint8_t> select = codeBuffer(10, {0, 2});
    EXPECT_EQ(0, static_cast<int32_t>(mService->setNpeParam(select)));
    EXPECT_TRUE(mJournal.waitForEntry("me:" + hex(codeBuffer(10, {2, 2})), 2));
    EXPECT_EQ(failures, occurrences(daemonLog(), "Call client failed on 4242")) << daemonLog();
    EXPECT_TRUE(mDaemon->running());
}

TEST_F(DaemonTest, Descriptors_WhenExhausted_ExcessClientsAreClosedQuietlyAndLaterOnesServed) {
    startAndConnect();
    registerClient(getuid());
    // A few descriptors above what the daemon has open now.
    const pid_t pid = mDaemon->pid();
    const rlim_t descriptors = static_cast<rlim_t>(openDescriptorCount(pid)) + 6;
    struct rlimit limit = {descriptors, descriptors};
    ASSERT_EQ(0, prlimit(pid, RLIMIT_NOFILE, &limit, nullptr));

    std::vector<int> hogs;
    for (int i = 0; i < 50; ++i) {
        int fd = connectRaw();
        ASSERT_GE(fd, 0) << strerror(errno);
        hogs.push_back(fd);
    }
    // The ones beyond the limit are accepted with the reserve descriptor and closed at once.
    auto closedCount = [&] {
        std::vector<struct pollfd> polls;
        for (int fd : hogs) {
            polls.push_back({fd, POLLRDHUP, 0});
        }
        int ready = poll(polls.data(), polls.size(), 0);
        return ready > 0 ? static_cast<size_t>(ready) : 0;
    };
    EXPECT_TRUE(eventually([&] { return closedCount() >= 40; })) << closedCount() << daemonLog();
    // No busy loop on the listener, and no flood of log lines.
    const long before = cpuTicks(pid);
    std::this_thread::sleep_for(1s);
    EXPECT_LT(cpuTicks(pid) - before, sysconf(_SC_CLK_TCK) / 2);
    EXPECT_LE(occurrences(daemonLog(), "accept failed"), 5u) << daemonLog();
    EXPECT_TRUE(mDaemon->running());

    for (int fd : hogs) {
        close(fd);
    }
    EXPECT_TRUE(clientRegisters("fresh", 777)) << readFile(mRoot.path() + "/fresh.log");
    EXPECT_EQ(2u, static_cast<uint32_t>(mService->getChannelCount()));
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// The number of commands each load client sends in a round (fewer in the sanitizer builds). Every
// command reaches all 16 load clients, each reading back once per update: a round of 300 is
// about 77,000 callbacks with as many nested calls.
uint32_t loadCommands() {
    const char* value = getenv("NMS_LOAD_COMMANDS");
    return value != nullptr ? static_cast<uint32_t>(strtoul(value, nullptr, 10)) : 300;
}

TEST_F(DaemonTest, Load_ClientsReadingBackInTheirHandlers_GetEveryUpdateWhileOthersComeAndGo) {
    startAndConnect();
    const pid_t pid = mDaemon->pid();
    const uint32_t commands = loadCommands();
    // One round: 16 load clients, and clients that register and unregister meanwhile, half of
    // them killed while they do.
    auto round = [&](int r) {
        std::vector<std::unique_ptr<Process>> loaders;
        for (int i = 0; i < 16; ++i) {
            std::string name = mRoot.path() + "/load" + std::to_string(r) + "_" + std::to_string(i);
            loaders.push_back(std::make_unique<Process>(
                    std::vector<std::string>{NMS_E2E_HELPER, "load", mRoot.path(),
                                             std::to_string(1000 + 100 * r + i),
                                             std::to_string(commands)},
                    name + ".out", name + ".log"));
        }
        std::vector<std::unique_ptr<Process>> churners;
        int churned = 0;
        auto loading = [&] {
            for (auto& loader : loaders) {
                if (loader->running()) {
                    return true;
                }
            }
            return false;
        };
        const auto end = std::chrono::steady_clock::now() + 280s;
        while (loading() && std::chrono::steady_clock::now() < end) {
            if (churners.size() >= 4) {
                // Every other one dies without unregistering.
                churners.erase(churners.begin());
            }
            std::string name = mRoot.path() + "/churn" + std::to_string(churned);
            churners.push_back(std::make_unique<Process>(
                    std::vector<std::string>{NMS_E2E_HELPER, "churn", mRoot.path(),
                                             std::to_string(5000 + churned)},
                    "/dev/null", name + ".log"));
            ++churned;
            std::this_thread::sleep_for(200ms);
        }
        churners.clear();
        for (int i = 0; i < 16; ++i) {
            SCOPED_TRACE(i);
            std::string name = mRoot.path() + "/load" + std::to_string(r) + "_" + std::to_string(i);
            EXPECT_EQ(0, loaders[i]->waitForExit(1s)) << readFile(name + ".log");
            EXPECT_EQ("done " + std::to_string(commands) + " 0 0\n", readFile(name + ".out"));
        }
        EXPECT_TRUE(mDaemon->running());
    };
    round(0);
    // Every client is gone: the daemon holds what it held before, and again after a second
    // round.
    std::this_thread::sleep_for(500ms);
    // Pipes left out: the daemon opens none, but a sanitizer's symbolizer, started the first
    // time it looks up a stack (also for a report it suppresses), talks to the process over two
    // that stay open.
    const auto descriptors = [&] { return openDescriptorCountExcept(pid, "pipe:"); };
    const int fds = descriptors();
    const std::string before = openDescriptors(pid);
    const size_t rss = statusKb(pid, "VmRSS");
    round(1);
    EXPECT_TRUE(eventually([&] { return descriptors() == fds; }))
            << descriptors() << " vs " << fds << "\nbefore:\n"
            << before << "after:\n"
            << openDescriptors(pid);
    if (!kAddressSanitizer) {
        // The sanitizer's quarantine keeps freed memory resident on purpose.
        EXPECT_LT(statusKb(pid, "VmRSS"), rss + 8 * 1024);
    }
    EXPECT_EQ(2u, static_cast<uint32_t>(mService->getChannelCount()));
}

}  // namespace
