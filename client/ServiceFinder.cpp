/*
 * Turns a device root into the path of the service's socket and looks the service up there. When
 * the lookup fails, the path is examined to give the caller a readable reason.
 */
#include "client/ServiceFinder.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <mutex>

#include "platform/BuildConfig.h"
#include "platform/hidl/ServiceManagement.h"

namespace nms {
namespace client {

namespace {

using ::vendor::nuvora::hardware::nms::V1_0::INms;

std::mutex& lookupLock() {
    static std::mutex* lock = new std::mutex();
    return *lock;
}

std::string whyUnreachable(const std::string& path) {
    struct stat info;
    // Runs after the lookup has failed, so a path that does hold a socket is taken to have no
    // listener.
    if (stat(path.c_str(), &info) != 0) {
        return strerror(errno);
    }
    if (!S_ISSOCK(info.st_mode)) {
        return "not a socket";
    }
    return "nobody listens on it";
}

}  // namespace

std::string ServiceFinder::socketDir(const std::string& root) {
    // A root of "/tmp/a" gives "/tmp/a/dev/socket/hwbinder".
    return root.empty() ? std::string(config::kSocketDir) : root + "/dev/socket/hwbinder";
}

std::string ServiceFinder::socketPath(const std::string& socketDir) {
    // The suffix is the instance name that find() asks for.
    return socketDir + "/" + INms::descriptor + "-default";
}

::android::sp<INms> ServiceFinder::find(const std::string& socketDir, std::string* reason) {
    ::android::sp<INms> service;
    {
        // Covers setting, lookup and restoring together; otherwise a second lookup could save the
        // temporary directory as the previous one and put that back.
        std::lock_guard<std::mutex> guard(lookupLock());
        const std::string previous = ::android::hardware::getServiceSocketDir();
        ::android::hardware::setServiceSocketDir(socketDir);
        service = INms::getService("default");
        ::android::hardware::setServiceSocketDir(previous);
    }
    if (service == nullptr && reason != nullptr) {
        *reason = whyUnreachable(socketPath(socketDir));
    }
    return service;
}

}  // namespace client
}  // namespace nms
