// End to end: what the daemon finds at its file paths. Something other than a regular file at
// the tuning file's path neither blocks nor changes the stored settings; the settings files
// are private whatever the umask the daemon was started with.

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vendor/nuvora/hardware/nms/1.0/INms.h>

#include "platform/hidl/ServiceManagement.h"
#include "tests/core/manager/ManagerTestSupport.h"
#include "tests/daemon/ProcessSupport.h"

namespace {

using ::android::sp;
using ::android::hardware::hidl_vec;
using ::nuvora::testing_support::codeBuffer;
using ::nuvora::testing_support::DeviceRoot;
using ::nuvora::testing_support::eventually;
using ::nuvora::testing_support::Journal;
using ::nuvora::testing_support::readFile;
using ::nuvora::testing_support::RecordingCallbacks;
using ::nuvora::testing_support::SpawnedProcess;
using ::vendor::nuvora::hardware::nms::V1_0::INms;
using ::vendor::nuvora::hardware::nms::V1_0::NuvoraClientType;
using namespace std::chrono_literals;

// The permission bits of a file; -1 when it does not exist.
int modeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

class DaemonFilesTest : public ::testing::Test {
  protected:
    // Starts the daemon with the given umask (the test process's own is restored).
    void startDaemon(mode_t mask = 022) {
        const mode_t previous = umask(mask);
        mDaemon = std::make_unique<SpawnedProcess>(
                std::vector<std::string>{NMS_E2E_HELPER, "daemon", mRoot.path()},
                mRoot.path() + "/daemon.out", logPath());
        umask(previous);
        ASSERT_TRUE(eventually([&] {
            return log().find("Registered INms vendor service success!") != std::string::npos;
        })) << log();
        ::android::hardware::setServiceSocketDir(mRoot.socketDir());
        mService = INms::getService("default");
        ASSERT_NE(nullptr, mService.get());
    }

    void stopDaemon() {
        mDaemon->signal(SIGTERM);
        EXPECT_EQ(0, mDaemon->waitForExit(20s)) << log();
        mService.clear();
    }

    std::string logPath() const { return mRoot.path() + "/daemon.log"; }
    std::string log() const { return readFile(logPath()); }
    std::string tuningFile() const { return mRoot.path() + "/vendor/etc/nuvora/orb-default.xml"; }
    std::string mediaDir() const { return mRoot.path() + "/data/vendor/media"; }

    // The first value of public parameter 107 (IEQ amount) of profile 0.
    int32_t ieqAmount() {
        int32_t first = -1;
        mService->getNpeParam(codeBuffer(1, {107, 0, 0}),
                              [&](int32_t, const hidl_vec<uint8_t>& reply) {
                                  if (reply.size() >= sizeof(first)) {
                                      memcpy(&first, reply.data(), sizeof(first));
                                  }
                              });
        return first;
    }

    void TearDown() override {
        if (mDaemon != nullptr) {
            mDaemon->kill();
        }
        mService.clear();
    }

    DeviceRoot mRoot;
    std::unique_ptr<SpawnedProcess> mDaemon;
    sp<INms> mService;
    Journal mJournal;
};

// The first registration runs the start-up, which reads the tuning file: a FIFO there used to
// block it in open() for good, and every client with it.
TEST_F(DaemonFilesTest, TuningPathNotARegularFile_RegistrationReturnsAndTheStoredSettingsStay) {
    struct Case {
        const char* name;
        std::function<int(const char* path)> make;
        const char* kind;
    };
    const Case cases[] = {
            {"fifo", [](const char* path) { return mkfifo(path, 0644); }, "fifo"},
            {"directory", [](const char* path) { return mkdir(path, 0755); }, "directory"},
    };
    const std::string sample = readFile(tuningFile());
    ASSERT_FALSE(sample.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(tuningFile());
        nuvora::testing_support::writeFile(tuningFile(), sample);
        std::filesystem::remove_all(mediaDir());
        mRoot.mkdirs("/data/vendor/media");

        // A first life stores an edit: a client of type 0 saves everything when it leaves.
        startDaemon();
        sp<RecordingCallbacks> editor = new RecordingCallbacks("editor", &mJournal);
        ASSERT_TRUE(mService->registerClient(editor, NuvoraClientType::TYPE_0, 1000).isOk());
        ASSERT_EQ(0, static_cast<int32_t>(mService->setNpeParam(codeBuffer(1, {0, 0, 107, 3}))));
        ASSERT_TRUE(eventually([&] { return ieqAmount() == 3; }));
        ASSERT_TRUE(mService->unregisterClient(editor, NuvoraClientType::TYPE_0, 1000).isOk());
        stopDaemon();

        std::filesystem::remove(tuningFile());
        ASSERT_EQ(0, c.make(tuningFile().c_str())) << strerror(errno);
        startDaemon();
        sp<RecordingCallbacks> client = new RecordingCallbacks("client", &mJournal);
        auto registering = std::async(std::launch::async, [&] {
            return mService->registerClient(client, NuvoraClientType::TYPE_0, 1001).isOk();
        });
        if (registering.wait_for(60s) != std::future_status::ready) {
            // A start-up stuck on the FIFO: a writer lets it go on, so that the test can end.
            close(open(tuningFile().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
            ADD_FAILURE() << "the registration blocked on the tuning file";
        }
        EXPECT_TRUE(registering.get());
        EXPECT_NE(log().find("the tuning file " + tuningFile() + " is a " + c.kind +
                             ", not a regular file: it is not read"),
                  std::string::npos)
                << log();
        // The database as it was: the edit is there.
        EXPECT_EQ(3, ieqAmount());
        stopDaemon();
    }
}

TEST_F(DaemonFilesTest, SettingsFiles_ArePrivateWhateverTheUmask) {
    // A database directory the daemon makes itself.
    std::filesystem::remove_all(mediaDir());
    startDaemon(0);
    sp<RecordingCallbacks> client = new RecordingCallbacks("client", &mJournal);
    ASSERT_TRUE(mService->registerClient(client, NuvoraClientType::TYPE_0, 1000).isOk());
    EXPECT_EQ(0770, modeOf(mediaDir()));
    EXPECT_EQ(0660, modeOf(mediaDir() + "/orb_sqlite3.db"));
    ASSERT_TRUE(mService->unregisterClient(client, NuvoraClientType::TYPE_0, 1000).isOk());
    stopDaemon();
    EXPECT_EQ(0660, modeOf(mediaDir() + "/orb_sqlite3.db"));
    // Nothing else was left beside the database (its journal lives only during a transaction).
    for (const auto& entry : std::filesystem::directory_iterator(mediaDir())) {
        EXPECT_EQ(0660, modeOf(entry.path().string())) << entry.path();
    }

    // An existing directory open to everyone keeps its mode, with a warning: other media
    // components may share it.
    ASSERT_EQ(0, chmod(mediaDir().c_str(), 0755));
    startDaemon(0);
    ASSERT_TRUE(mService->registerClient(client, NuvoraClientType::TYPE_0, 1000).isOk());
    EXPECT_EQ(0755, modeOf(mediaDir()));
    EXPECT_NE(log().find("the database directory " + mediaDir() +
                         " is open to other users (mode 0755); it keeps its mode"),
              std::string::npos)
            << log();
    stopDaemon();
}

}  // namespace
