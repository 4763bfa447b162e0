/*
 * Registers an object as a service in temporary directories and checks the socket files, their
 * modes and the lookup by name. Registration and lookup both use the directory given to
 * setServiceSocketDir(), so a test sets it first, directly or through registerIn(). Sockets bound
 * by hand play the other servers, live or stale. Socket addresses are also tested alone, with
 * paths too long to be used directly.
 */
#include "platform/hidl/ServiceManagement.h"

#include <errno.h>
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
#include "platform/hidl/SocketAddress.h"
#include "tools/common/TempDirectory.h"

namespace android {
namespace hardware {
namespace {

const char kDescriptor[] = "test.pkg@1.0::IThing";

class ServiceManagementTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(rootDir.path().empty());
        root = rootDir.path();
        object = new IBase();
    }

    // The directory stays set after the call, so a lookup that follows searches the same one.
    status_t registerIn(const std::string& dir, const std::string& instance) {
        setServiceSocketDir(dir);
        return details::registerAsServiceInternal(object, &BnHwBase::transact, kDescriptor,
                                                  instance);
    }

    // Binds the socket name in dir; listening makes it live, closing it without unlinking leaves
    // a stale file.
    static int bindAt(const std::string& dir, const std::string& name, bool listening) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        SocketAddress address(dir, name);
        EXPECT_EQ(0, bind(fd, address.get(), address.size())) << strerror(errno);
        if (listening) {
            EXPECT_EQ(0, listen(fd, 1));
            // The caller owns the descriptor and has to keep it open for as long as the name
            // should count as live.
            return fd;
        }
        close(fd);
        return -1;
    }

    const nms::TempDirectory rootDir{"nms-sm"};
    std::string root;
    sp<IBase> object;
};

TEST_F(ServiceManagementTest, Register_WhenDirectoryMissing_MakesItAndServes) {
    std::string dir = root + "/dev/socket/hwbinder";
    // None of the three levels below root exists yet, so registration has to make them all.
    ASSERT_EQ(OK, registerIn(dir, "default"));
    struct stat info;
    ASSERT_EQ(0, stat(dir.c_str(), &info));
    // The mask strips the file type bits. Owner and group have access, others have none, for the
    // directory as for the socket below.
    EXPECT_EQ(0770u, info.st_mode & 0777);
    std::string path = dir + "/" + kDescriptor + "-default";
    ASSERT_EQ(0, stat(path.c_str(), &info));
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(0660u, info.st_mode & 0777);
    // In this process the lookup yields the object itself.
    EXPECT_EQ(object, details::getRawServiceInternal(kDescriptor, "default", nullptr));
}

TEST_F(ServiceManagementTest, Register_WhenStaleSocketFileLeft_ReplacesIt) {
    // The file left behind makes a plain bind() fail with EADDRINUSE although nobody listens, so
    // registration has to remove it first.
    bindAt(root, std::string(kDescriptor) + "-stale", false);
    EXPECT_EQ(OK, registerIn(root, "stale"));
}

TEST_F(ServiceManagementTest, Register_WhenNameCannotBeServed_Fails) {
    // Stays open until the cases are done; closed earlier, it would leave a stale file, which
    // registration replaces.
    int live = bindAt(root, std::string(kDescriptor) + "-live", true);
    std::ofstream(root + "/file") << "x";
    // The last case has a socket name of 121 characters, 21 for descriptor and dash and 100 for
    // the instance. Linux has 108 bytes for a socket path, so not even the name alone fits.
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

// A directory at least depth characters below base, made with its parents.
std::string deepDirectory(const std::string& base, size_t depth) {
    std::string dir = base;
    // Each round adds 18 characters, so a depth of 200 takes 12 rounds and gives 216.
    while (dir.size() < base.size() + depth) {
        dir += "/deeper-and-deeper";
    }
    std::filesystem::create_directories(dir);
    return dir;
}

TEST_F(ServiceManagementTest, Register_AtAnyDepth_ServesTheSocketInItsDirectory) {
    // Placed in /tmp so that the path is short wherever the default temporary directory lies.
    const nms::TempDirectory shortDir("nms-sm-short", "/tmp");
    ASSERT_FALSE(shortDir.path().empty());
    const std::string shortRoot = shortDir.path();
    struct Case {
        const char* name;
        std::string dir;
    } cases[] = {
            {"short", shortRoot + "/dev/socket/hwbinder"},
            {"200 characters deep", deepDirectory(root, 200) + "/dev/socket/hwbinder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(OK, registerIn(c.dir, "depth"));
        const std::string name = std::string(kDescriptor) + "-depth";
        struct stat info;
        ASSERT_EQ(0, stat((c.dir + "/" + name).c_str(), &info));
        EXPECT_TRUE(S_ISSOCK(info.st_mode));
        EXPECT_EQ(0660u, info.st_mode & 0777);
        // Registration also leaves a lock file beside the socket.
        EXPECT_EQ(0, access((c.dir + "/" + name + ".lock").c_str(), F_OK));

        // A client reaches it through the same kind of address, and a second registration of
        // the name sees the live service.
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        SocketAddress address(c.dir, name);
        EXPECT_EQ(0, address.status());
        EXPECT_EQ(0, connect(fd, address.get(), address.size())) << strerror(errno);
        close(fd);
        EXPECT_EQ(ALREADY_EXISTS, registerIn(c.dir, "depth"));
    }
    std::filesystem::remove_all(shortRoot);
}

TEST(SocketAddressTest, Status_WhenTheAddressCannotBeFormed_SaysWhy) {
    const std::string deep = std::string(200, 'd');
    // A missing directory matters only when the path is too long to be used directly: the deep one
    // gives -ENOENT, while the short one gives 0 although its directory does not exist either.
    struct Case {
        const char* name;
        std::string dir;
        std::string socket;
        int status;
    } cases[] = {
            {"deep directory missing", "/nonexistent/" + deep, "s", -ENOENT},
            {"name too long even through the directory", "/tmp", std::string(120, 'n'),
             -ENAMETOOLONG},
            {"short path", "/nonexistent", "s", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SocketAddress address(c.dir, c.socket);
        EXPECT_EQ(c.status, address.status());
        // The full path is available even when the address could not be formed.
        EXPECT_EQ(c.dir + "/" + c.socket, address.path());
    }
}

TEST_F(ServiceManagementTest, GetService_WhenNobodyServesTheName_ReturnsNull) {
    setServiceSocketDir(root);
    // First there is no socket file at all; below there is one that nobody listens on. Both must
    // give null.
    EXPECT_EQ(nullptr, details::getRawServiceInternal(kDescriptor, "none", nullptr));
    bindAt(root, std::string(kDescriptor) + "-stale", false);
    EXPECT_EQ(nullptr, details::getRawServiceInternal(kDescriptor, "stale", nullptr));
}

}  // namespace
}  // namespace hardware
}  // namespace android
