// Publishes services as Unix sockets in one directory and finds them again by the same file name.
// Registering takes a file lock, probes the name by connecting, clears a dead socket, binds and
// listens, then hands the descriptor to ProcessState. A lookup tries this process's own objects,
// then a remembered proxy whose connection still lives, and last a new connection. Both key the
// shared registry by the full socket path, and its mutex is not held while connecting or binding.
#define LOG_TAG "HwServiceManagement"

#include "platform/hidl/ServiceManagement.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include <log/log.h>

#include "platform/BuildConfig.h"
#include "platform/hidl/BpHwRefBase.h"
#include "platform/hidl/Connection.h"
#include "platform/hidl/IBase.h"
#include "platform/hidl/ProcessState.h"
#include "platform/hidl/SocketAddress.h"

namespace android {
namespace hardware {

namespace {

// The mutex guards the other three fields. Strong references in local keep a registered object
// alive after its creator drops it; weak ones in remote let a proxy go with its last user.
struct Registry {
    std::mutex lock;
    std::string socketDir = nms::config::kSocketDir;
    // Services registered by this process, by socket path.
    std::map<std::string, sp<IBase>> local;
    // The root proxy of each service this process connected to, by socket path.
    std::map<std::string, wp<IBase>> remote;
};

Registry& registry() {
    // Never deleted, so threads still running during process exit do not meet a destroyed mutex or
    // map.
    static Registry* instance = new Registry();
    return *instance;
}

// Creates every missing directory of path with mode 0770.
status_t makeDirectories(const std::string& path) {
    // Each prefix that ends before a slash or at the end of path is made in turn: "/a/b" gives
    // "/a", then "/a/b". Starting at 1 skips the empty prefix before a leading slash.
    for (size_t end = 1; end <= path.size(); ++end) {
        if (end != path.size() && path[end] != '/') {
            continue;
        }
        std::string prefix = path.substr(0, end);
        if (mkdir(prefix.c_str(), 0770) == 0) {
            // The umask must not narrow the mode of a directory we made.
            chmod(prefix.c_str(), 0770);
        } else if (errno != EEXIST) {
            return -errno;
        }
    }
    // EEXIST is also what mkdir reports for a plain file, so the final path is checked to be a
    // directory.
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        return -errno;
    }
    return S_ISDIR(info.st_mode) ? OK : -ENOTDIR;
}

// The connecting socket, or -errno.
int connectTo(const SocketAddress& address) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -errno;
    }
    while (connect(fd, address.get(), address.size()) != 0) {
        if (errno == EINTR) {
            continue;
        }
        // Saved first because close() may overwrite errno.
        int error = errno;
        close(fd);
        return -error;
    }
    return fd;
}

// Registration and lookup must build the same name: "IFoo" and "default" give "IFoo-default".
std::string socketName(const std::string& descriptor, const std::string& instance) {
    return descriptor + "-" + instance;
}

}  // namespace

void setServiceSocketDir(const std::string& dir) {
    std::lock_guard<std::mutex> lock(registry().lock);
    registry().socketDir = dir;
}

std::string getServiceSocketDir() {
    std::lock_guard<std::mutex> lock(registry().lock);
    return registry().socketDir;
}

namespace details {

status_t registerAsServiceInternal(const sp<IBase>& object, TransactFn transact,
                                   const std::string& descriptor, const std::string& instance) {
    if (object == nullptr) {
        return BAD_VALUE;
    }
    std::string dir = getServiceSocketDir();
    status_t status = makeDirectories(dir);
    if (status != OK) {
        ALOGE("Cannot make the socket directory %s: %s", dir.c_str(), strerror(-status));
        return status;
    }
    SocketAddress address(dir, socketName(descriptor, instance));
    const std::string& path = address.path();
    if (address.status() != 0) {
        ALOGE("Cannot address the socket %s: %s", path.c_str(), strerror(-address.status()));
        return address.status();
    }

    // Two processes registering the same name at once must not remove each other's socket
    // between the liveness check and the bind.
    std::string lockPath = path + ".lock";
    // The lock file stays on disk; closing lockFd is what releases the lock, so every exit below
    // closes it.
    int lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
    if (lockFd < 0 || flock(lockFd, LOCK_EX) != 0) {
        status = -errno;
        ALOGE("Cannot lock %s: %s", lockPath.c_str(), strerror(errno));
        if (lockFd >= 0) {
            close(lockFd);
        }
        return status;
    }
    int probe = connectTo(address);
    if (probe >= 0) {
        close(probe);
        close(lockFd);
        ALOGE("%s/%s is served by a live process already", descriptor.c_str(), instance.c_str());
        return ALREADY_EXISTS;
    }
    // Refused means the file exists but nobody listens on it; bind would fail with EADDRINUSE
    // while it remains. ENOENT means the name is free, and any other error leaves the file alone.
    if (probe == -ECONNREFUSED) {
        ALOGI("Replacing the stale socket %s", path.c_str());
        unlink(path.c_str());
    } else if (probe != -ENOENT) {
        close(lockFd);
        ALOGE("Cannot check %s: %s", path.c_str(), strerror(-probe));
        return probe;
    }

    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // The mode is set before listen(), so no client can connect while the file still has the mode
    // the umask gave it. The chain stops at the first failure, which leaves that call's errno for
    // the status.
    if (fd < 0 || bind(fd, address.get(), address.size()) != 0 || chmod(path.c_str(), 0660) != 0 ||
        listen(fd, 64) != 0) {
        status = -errno;
        ALOGE("Cannot serve %s: %s", path.c_str(), strerror(errno));
        if (fd >= 0) {
            close(fd);
        }
        close(lockFd);
        return status;
    }
    // The socket listens by now, so the next process to take the lock finds it live when it
    // probes.
    close(lockFd);
    status = ProcessState::self().addListener(fd, object, transact);
    if (status != OK) {
        close(fd);
        unlink(path.c_str());
        return status;
    }
    std::lock_guard<std::mutex> lock(registry().lock);
    registry().local[path] = object;
    return OK;
}

sp<IBase> getRawServiceInternal(const std::string& descriptor, const std::string& instance,
                                ProxyFactory factory) {
    SocketAddress address(getServiceSocketDir(), socketName(descriptor, instance));
    const std::string& path = address.path();
    {
        std::lock_guard<std::mutex> lock(registry().lock);
        auto local = registry().local.find(path);
        if (local != registry().local.end()) {
            return local->second;
        }
        auto remote = registry().remote.find(path);
        if (remote != registry().remote.end()) {
            // After the service died, a new lookup connects to its successor.
            sp<IBase> proxy = remote->second.promote();
            // A proxy already destroyed promotes to null, which the cast passes on as null, so it
            // falls through to a new connection just as a dead one does.
            BpHwRefBase* base = dynamic_cast<BpHwRefBase*>(proxy.get());
            if (base != nullptr && !base->connection()->isDead() &&
                !base->connection()->peerGone()) {
                return proxy;
            }
        }
    }
    // An address error is a negative errno too, so it takes the same path as a failed connect.
    int fd = address.status() != 0 ? address.status() : connectTo(address);
    if (fd < 0) {
        ALOGD("No service %s/%s: %s", descriptor.c_str(), instance.c_str(), strerror(-fd));
        return nullptr;
    }
    sp<Connection> connection = new Connection(fd, nullptr, nullptr);
    connection->start(false);
    // Handle 0 is the root object that the serving process gave to addListener.
    sp<IBase> proxy = connection->getProxy(0, factory);
    std::lock_guard<std::mutex> lock(registry().lock);
    registry().remote[path] = proxy;
    return proxy;
}

}  // namespace details
}  // namespace hardware
}  // namespace android
