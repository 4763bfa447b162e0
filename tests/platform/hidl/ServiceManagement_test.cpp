#include "platform/hidl/ServiceManagement.h"

#include <fcntl.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/hidl/BnHwBase.h"
#include "platform/hidl/IBase.h"

namespace android {
namespace hardware {
namespace {

const char kDescriptor[] = "test.pkg@1.0::IThing";

class ServiceManagementTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/nms-sm-XXXXXX";
        root = mkdtemp(pattern);
        object = new IBase();
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    status_t registerIn(const std::string& dir, const std::string& instance) {
        setServiceSocketDir(dir);
        return details::registerAsServiceInternal(object, &BnHwBase::transact, kDescriptor,
                                                  instance);
    }

    // Binds a socket at path; listening makes it live, closing it without unlinking leaves a
    // stale file.
    static int bindAt(const std::string& path, bool listening) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        struct sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        EXPECT_EQ(0, bind(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof(address)));
        if (listening) {
            EXPECT_EQ(0, listen(fd, 1));
            return fd;
        }
        close(fd);
        return -1;
    }

    std::string root;
    sp<IBase> object;
};

TEST_F(ServiceManagementTest, Register_WhenDirectoryMissing_MakesItAndServes) {
    std::string dir = root + "/dev/socket/hwbinder";
    ASSERT_EQ(OK, registerIn(dir, "default"));
    struct stat info;
    ASSERT_EQ(0, stat(dir.c_str(), &info));
    EXPECT_EQ(0770u, info.st_mode & 0777);
    std::string path = dir + "/" + kDescriptor + "-default";
    ASSERT_EQ(0, stat(path.c_str(), &info));
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(0660u, info.st_mode & 0777);
    // In this process the lookup yields the object itself.
    EXPECT_EQ(object, details::getRawServiceInternal(kDescriptor, "default", nullptr));
}

TEST_F(ServiceManagementTest, Register_WhenStaleSocketFileLeft_ReplacesIt) {
    bindAt(root + "/" + kDescriptor + "-stale", false);
    EXPECT_EQ(OK, registerIn(root, "stale"));
}

TEST_F(ServiceManagementTest, Register_WhenNameCannotBeServed_Fails) {
    int live = bindAt(root + "/" + kDescriptor + "-live", true);
    std::ofstream(root + "/file") << "x";
    struct Case {
        const char* name;
        std::string dir;
        std::string instance;
    } cases[] = {
            {"held by a live listener", root, "live"},
            {"directory under a regular file", root + "/file/sockets", "default"},
            {"path too long for a socket address", root, std::string(100, 'i')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(OK, registerIn(c.dir, c.instance));
    }
    close(live);
}

TEST_F(ServiceManagementTest, GetService_WhenNobodyServesTheName_ReturnsNull) {
    setServiceSocketDir(root);
    EXPECT_EQ(nullptr, details::getRawServiceInternal(kDescriptor, "none", nullptr));
    bindAt(root + "/" + kDescriptor + "-stale", false);
    EXPECT_EQ(nullptr, details::getRawServiceInternal(kDescriptor, "stale", nullptr));
}

}  // namespace
}  // namespace hardware
}  // namespace android
