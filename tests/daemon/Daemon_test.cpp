// End to end: the daemon in a process of its own over a temporary device root, clients talking
// to it over the real sockets. Every test has its own root, so tests may run in parallel.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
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
#include "tests/core/manager/ManagerTestSupport.h"
#include "tests/support/DeviceDir.h"

extern char** environ;

namespace {

using ::android::sp;
using ::android::hardware::hidl_vec;
using ::nuvora::testing_support::codeBuffer;
using ::nuvora::testing_support::DeviceDir;
using ::nuvora::testing_support::hex;
using ::nuvora::testing_support::Journal;
using ::nuvora::testing_support::readFile;
using ::nuvora::testing_support::RecordingCallbacks;
using ::vendor::nuvora::hardware::nms::V1_0::INms;
using ::vendor::nuvora::hardware::nms::V1_0::KeyValue_AudioDevice_NpeParamCache;
using ::vendor::nuvora::hardware::nms::V1_0::NuvoraClientType;
using namespace std::chrono_literals;

// Polls cond every 10 ms until it holds or the timeout passes.
bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds timeout = 10s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) {
        ++n;
    }
    return n;
}

// A helper process; killed (SIGKILL) and reaped at destruction unless it exited already.
class Process {
  public:
    // stdout goes to stdoutPath, stderr to stderrPath.
    Process(const std::vector<std::string>& args, const std::string& stdoutPath,
            const std::string& stderrPath) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> argv;
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        const int rc = posix_spawn(&mPid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(0, rc) << "cannot start " << args[0];
        if (rc != 0) {
            mPid = -1;
        }
    }
    ~Process() { kill(); }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    void kill() {
        if (mPid > 0 && !mExited) {
            ::kill(mPid, SIGKILL);
            int status;
            waitpid(mPid, &status, 0);
            mExited = true;
        }
    }

    bool running() {
        if (mPid <= 0 || mExited) {
            return false;
        }
        int status;
        if (waitpid(mPid, &status, WNOHANG) == mPid) {
            mExited = true;
            mStatus = status;
            return false;
        }
        return true;
    }

    // The exit code once the process ended by itself within the timeout, else -1.
    int waitForExit(std::chrono::milliseconds timeout) {
        if (!eventually([&] { return !running(); }, timeout)) {
            return -1;
        }
        return WIFEXITED(mStatus) ? WEXITSTATUS(mStatus) : -1;
    }

  private:
    pid_t mPid = -1;
    bool mExited = false;
    int mStatus = 0;
};

// A device root laid out as a device image: the tuning file and the database directory.
class DeviceRoot {
  public:
    DeviceRoot() {
        mkdirs("/vendor/etc/nuvora");
        mkdirs("/data/vendor/media");
        rename(mDir.tuningFile().c_str(), (path() + "/vendor/etc/nuvora/orb-default.xml").c_str());
    }
    const std::string& path() const { return mDir.root(); }
    std::string socketDir() const { return path() + "/dev/socket/hwbinder"; }
    void mkdirs(const std::string& relative) {
        std::string p = path();
        std::istringstream parts(relative);
        std::string part;
        while (std::getline(parts, part, '/')) {
            if (!part.empty()) {
                p += "/" + part;
                mkdir(p.c_str(), 0770);
            }
        }
    }

  private:
    DeviceDir mDir;
};

class DaemonTest : public ::testing::Test {
  protected:
    void startDaemon() {
        mDaemon = std::make_unique<Process>(
                std::vector<std::string>{NMS_E2E_HELPER, "daemon", mRoot.path()},
                mRoot.path() + "/daemon.out", daemonLogPath());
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
    ASSERT_TRUE(mJournal.waitFor(2));
    EXPECT_EQ("me:" + hex(codeBuffer(0, {1, 1})), mJournal.entries()[1]);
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
    ASSERT_TRUE(mJournal.waitFor(3));
    EXPECT_EQ("me:" + hex(codeBuffer(10, {2, 2})), mJournal.entries()[2]);
    EXPECT_EQ(failures, occurrences(daemonLog(), "Call client failed on 4242")) << daemonLog();
    EXPECT_TRUE(mDaemon->running());
}

}  // namespace
