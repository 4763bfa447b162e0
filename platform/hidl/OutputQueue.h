#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <deque>
#include <vector>

#include <utils/Errors.h>

namespace android {
namespace hardware {

// The frames a connection could not write yet because the peer's socket was full. Nothing ever
// waits for the peer to read: a frame goes out as far as the socket takes it at once and the
// rest waits here until the socket is writable again. Not thread-safe; the connection's write
// lock guards it.
class OutputQueue {
  public:
    OutputQueue() = default;
    ~OutputQueue();

    OutputQueue(const OutputQueue&) = delete;
    OutputQueue& operator=(const OutputQueue&) = delete;

    bool empty() const { return mChunks.empty(); }
    // Bytes waiting.
    size_t size() const { return mSize; }

    // Sends header and payload (with fds, at the frame's first byte) behind what waits, as far
    // as the socket takes them without blocking, and queues the rest. Fails with the socket's
    // error; part of a frame may be out then, so the stream is unusable. A frame with more than
    // FrameHeader::kMaxDescriptors descriptors is refused (BAD_VALUE) before anything is sent.
    status_t send(int socket, const uint8_t* header, size_t headerSize, const uint8_t* payload,
                  size_t payloadSize, const std::vector<int>& fds);
    // Sends what waits as far as the socket takes it.
    status_t flush(int socket);
    // Drops what waits, closing the descriptors kept for it.
    void clear();

  private:
    struct Chunk {
        std::vector<uint8_t> bytes;
        size_t sent = 0;
        // Duplicates owned by the queue, sent with the chunk's first byte.
        std::vector<int> fds;
    };

    // One non-blocking sendmsg; the bytes sent, 0 when the socket is full, or -errno.
    static ssize_t sendOnce(int socket, const struct iovec* iov, size_t iovCount,
                            const std::vector<int>& fds);

    std::deque<Chunk> mChunks;
    size_t mSize = 0;
};

}  // namespace hardware
}  // namespace android
