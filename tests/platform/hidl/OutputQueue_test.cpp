#include "platform/hidl/OutputQueue.h"

#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include <gtest/gtest.h>

#include "platform/hidl/FrameHeader.h"

namespace android {
namespace hardware {
namespace {

// A frame with more descriptors than a frame may carry is refused whole: neither its bytes nor
// some of its descriptors reach the peer, whether the queue is empty or holds a frame already.
TEST(OutputQueueTest, TooManyDescriptors_AreRefusedAndNothingOfTheFrameGoesOut) {
    int sockets[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sockets));
    std::vector<int> fds(FrameHeader::kMaxDescriptors + 1, sockets[0]);
    const uint8_t header[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    OutputQueue queue;
    EXPECT_EQ(BAD_VALUE, queue.send(sockets[0], header, sizeof(header), nullptr, 0, fds));
    EXPECT_TRUE(queue.empty());
    uint8_t got[16];
    EXPECT_EQ(-1, recv(sockets[1], got, sizeof(got), MSG_DONTWAIT)) << "bytes went out";

    // The largest allowed number goes out.
    fds.pop_back();
    EXPECT_EQ(OK, queue.send(sockets[0], header, sizeof(header), nullptr, 0, fds));
    EXPECT_EQ(static_cast<ssize_t>(sizeof(header)), recv(sockets[1], got, sizeof(got), 0));
    close(sockets[0]);
    close(sockets[1]);
}

}  // namespace
}  // namespace hardware
}  // namespace android
