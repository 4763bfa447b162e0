/*
 * Tries the full path first and opens the directory only when that does not fit, so a short path
 * gives status 0 even if its directory is missing.
 */
#include "platform/hidl/SocketAddress.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

namespace android {
namespace hardware {

SocketAddress::SocketAddress(const std::string& dir, const std::string& name)
    : mPath(dir + "/" + name) {
    memset(&mAddress, 0, sizeof(mAddress));
    mAddress.sun_family = AF_UNIX;
    if (fill(mPath)) {
        return;
    }
    mDirFd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (mDirFd < 0) {
        mStatus = -errno;
        return;
    }
    if (!fill("/proc/self/fd/" + std::to_string(mDirFd) + "/" + name)) {
        mStatus = -ENAMETOOLONG;
    }
}

SocketAddress::~SocketAddress() {
    if (mDirFd >= 0) {
        close(mDirFd);
    }
}

bool SocketAddress::fill(const std::string& text) {
    // The closing zero byte needs room too: with 108 bytes in sun_path, 107 characters fit and 108
    // do not.
    if (text.size() >= sizeof(mAddress.sun_path)) {
        return false;
    }
    memcpy(mAddress.sun_path, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace hardware
}  // namespace android
