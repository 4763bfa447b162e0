// Writes frames to a socket in order and keeps what the socket did not take. send() tries the
// socket directly only when nothing is queued, turns the unsent remainder into a chunk and hands
// over to flush(), which drains chunks from the front; both write through sendOnce(). Descriptors
// travel with the first byte of their frame, so a chunk holds duplicates only while none of its
// bytes is out. mSize follows the unsent bytes of the chunks and has to change together with
// mChunks.
#define LOG_TAG "HwConnection"

#include "platform/hidl/OutputQueue.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>

#include <log/log.h>

#include "platform/hidl/FrameHeader.h"

namespace android {
namespace hardware {

OutputQueue::~OutputQueue() {
    clear();
}

void OutputQueue::clear() {
    for (Chunk& chunk : mChunks) {
        for (int fd : chunk.fds) {
            close(fd);
        }
    }
    mChunks.clear();
    mSize = 0;
}

ssize_t OutputQueue::sendOnce(int socket, const struct iovec* iov, size_t iovCount,
                              const std::vector<int>& fds) {
    struct msghdr msg = {};
    msg.msg_iov = const_cast<struct iovec*>(iov);
    msg.msg_iovlen = iovCount;
    alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int) * FrameHeader::kMaxDescriptors)];
    // send() takes no frame with more descriptors than fit the control buffer.
    if (!fds.empty()) {
        const size_t count = fds.size();
        msg.msg_control = control;
        // The control length covers the padded space, while cmsg_len below is the unpadded length
        // from which the receiver derives the number of descriptors.
        msg.msg_controllen = CMSG_SPACE(sizeof(int) * count);
        struct cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
        cmsg->cmsg_level = SOL_SOCKET;
        cmsg->cmsg_type = SCM_RIGHTS;
        cmsg->cmsg_len = CMSG_LEN(sizeof(int) * count);
        memcpy(CMSG_DATA(cmsg), fds.data(), sizeof(int) * count);
    }
    for (;;) {
        // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE for the process;
        // MSG_DONTWAIT keeps the call from blocking whatever the socket's own flags are.
        ssize_t sent = sendmsg(socket, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0) {
            return sent;
        }
        if (errno == EINTR) {
            continue;
        }
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -errno;
    }
}

status_t OutputQueue::send(int socket, const uint8_t* header, size_t headerSize,
                           const uint8_t* payload, size_t payloadSize,
                           const std::vector<int>& fds) {
    if (fds.size() > FrameHeader::kMaxDescriptors) {
        // Sending only some of them would leave the peer with a frame that names descriptors it
        // never got; nothing of the frame goes out.
        ALOGE("A frame with %zu descriptors cannot be sent: at most %u", fds.size(),
              FrameHeader::kMaxDescriptors);
        return BAD_VALUE;
    }
    size_t total = headerSize + payloadSize;
    size_t sent = 0;
    // With chunks waiting, a direct write would overtake them and mix up the stream, so the whole
    // frame is queued then.
    if (mChunks.empty()) {
        struct iovec iov[2] = {{const_cast<uint8_t*>(header), headerSize},
                               {const_cast<uint8_t*>(payload), payloadSize}};
        ssize_t count = sendOnce(socket, iov, payloadSize > 0 ? 2 : 1, fds);
        if (count < 0) {
            return static_cast<status_t>(count);
        }
        sent = static_cast<size_t>(count);
        if (sent == total) {
            return OK;
        }
    }
    Chunk chunk;
    chunk.bytes.reserve(total - sent);
    // With a 16-byte header and a 100-byte payload, 10 bytes sent leave 6 + 100 to queue; 50 sent
    // leave the payload from offset 34 on, 66 bytes.
    if (sent < headerSize) {
        chunk.bytes.insert(chunk.bytes.end(), header + sent, header + headerSize);
        chunk.bytes.insert(chunk.bytes.end(), payload, payload + payloadSize);
    } else {
        chunk.bytes.insert(chunk.bytes.end(), payload + (sent - headerSize), payload + payloadSize);
    }
    // Once a byte is out the descriptors went with it and must not be sent again, so only a wholly
    // unsent frame needs duplicates.
    if (sent == 0) {
        // The caller's descriptors need not outlive this call.
        for (int fd : fds) {
            int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
            if (copy < 0) {
                for (int kept : chunk.fds) {
                    close(kept);
                }
                return -errno;
            }
            chunk.fds.push_back(copy);
        }
    }
    mSize += chunk.bytes.size();
    mChunks.push_back(std::move(chunk));
    return flush(socket);
}

status_t OutputQueue::flush(int socket) {
    while (!mChunks.empty()) {
        Chunk& chunk = mChunks.front();
        struct iovec iov = {chunk.bytes.data() + chunk.sent, chunk.bytes.size() - chunk.sent};
        ssize_t count = sendOnce(socket, &iov, 1, chunk.sent == 0 ? chunk.fds : std::vector<int>());
        if (count < 0) {
            return static_cast<status_t>(count);
        }
        if (count == 0) {
            return OK;
        }
        // The bytes just taken carried the descriptors, so the duplicates are done with; emptying
        // the list keeps clear() from closing the same numbers again.
        if (!chunk.fds.empty()) {
            for (int fd : chunk.fds) {
                close(fd);
            }
            chunk.fds.clear();
        }
        chunk.sent += static_cast<size_t>(count);
        mSize -= static_cast<size_t>(count);
        if (chunk.sent == chunk.bytes.size()) {
            mChunks.pop_front();
        }
    }
    return OK;
}

}  // namespace hardware
}  // namespace android
