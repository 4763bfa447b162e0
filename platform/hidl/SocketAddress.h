#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <string>

namespace android {
namespace hardware {

// The address of the Unix socket NAME in directory DIR, usable for bind and connect whatever
// the length of DIR. A socket address holds at most 107 bytes of path; when DIR/NAME is longer,
// the address names the socket through a descriptor of its directory ("/proc/self/fd/N/NAME"),
// which the object keeps open for as long as it lives. The socket file itself stays DIR/NAME.
class SocketAddress {
  public:
    SocketAddress(const std::string& dir, const std::string& name);
    ~SocketAddress();
    SocketAddress(const SocketAddress&) = delete;
    SocketAddress& operator=(const SocketAddress&) = delete;

    // 0 when the address is usable, else -errno (ENAMETOOLONG when even the short form does not
    // fit, or why the directory could not be opened).
    int status() const { return mStatus; }
    // DIR/NAME, for messages and for calls that take a full path.
    const std::string& path() const { return mPath; }

    const struct sockaddr* get() const {
        return reinterpret_cast<const struct sockaddr*>(&mAddress);
    }
    socklen_t size() const { return sizeof(mAddress); }

  private:
    bool fill(const std::string& text);

    std::string mPath;
    struct sockaddr_un mAddress;
    int mDirFd = -1;
    int mStatus = 0;
};

}  // namespace hardware
}  // namespace android
