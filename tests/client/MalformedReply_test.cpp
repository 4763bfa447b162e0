// A session against a peer that is no nmsd: a raw socket server at the service's path that
// answers the session's calls with replies of every wrong shape. The session must neither crash
// nor publish anything from such a reply, keep trying, and connect once a proper reply comes.

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nms/client/Session.h>
#include <nms/client/SnapshotReader.h>

#include "platform/hidl/FrameHeader.h"
#include "platform/hidl/SocketAddress.h"
#include "tests/client/ClientTestSupport.h"

namespace nms_client_test {
namespace {

using ::android::hardware::FrameHeader;
using nms::client::Session;
using nms::client::SessionOptions;
using nms::client::SessionStatus;
using nms::client::Snapshot;
using nms::client::SnapshotReader;
using nuvora::packNpeParameterId;

constexpr uint32_t kGetStoredParams = 7;
constexpr uint32_t kPing = 0x0f504e47;

// The payload of a reply as words: the status word, then the results.
using Words = std::vector<uint32_t>;

// One device (0x2) holding DEA = [value], as a well-formed getStoredParams reply.
Words goodReply(int32_t value) {
    return {0,
            1,
            1,
            7,
            1,
            0x2,
            1,
            static_cast<uint32_t>(packNpeParameterId("DEA")),
            0,
            1,
            static_cast<uint32_t>(value)};
}

bool readAll(int fd, uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = read(fd, data, size);
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Serves the service's socket from a thread of this process. Every call but getStoredParams
// gets the status word 0 alone; getStoredParams gets what the current answer makes of it (a
// payload, or raw bytes with a header of its own when it returns a header-sized prefix).
class RawPeer {
  public:
    // The reply to a getStoredParams call: the frame to send, header and payload, and whether
    // the connection ends after it.
    struct Reply {
        std::vector<uint8_t> bytes;
        bool close = false;
    };
    using Answer = std::function<Reply(uint32_t sequence)>;

    explicit RawPeer(const DeviceRoot& root) {
        root_ = root.socketDir();
        mkdir((root.path() + "/dev").c_str(), 0770);
        mkdir((root.path() + "/dev/socket").c_str(), 0770);
        mkdir(root_.c_str(), 0770);
        mAddress = std::make_unique<::android::hardware::SocketAddress>(
                root_, "vendor.nuvora.hardware.nms@1.0::INms-default");
        mListener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(0, bind(mListener, mAddress->get(), mAddress->size())) << strerror(errno);
        EXPECT_EQ(0, listen(mListener, 8));
        mThread = std::thread([this] { serve(); });
    }
    ~RawPeer() {
        mStop = true;
        mThread.join();
        close(mListener);
        unlink(mAddress->path().c_str());
    }

    void answer(Answer a) {
        std::lock_guard<std::mutex> guard(mLock);
        mAnswer = std::move(a);
    }
    int storedParamsCalls() const { return mCalls.load(); }

    static Reply frame(uint32_t sequence, const Words& payload, uint32_t announced = UINT32_MAX) {
        FrameHeader header = {};
        header.payloadSize =
                announced == UINT32_MAX ? static_cast<uint32_t>(4 * payload.size()) : announced;
        header.kind = FrameHeader::REPLY;
        header.sequence = sequence;
        std::vector<uint8_t> out(FrameHeader::kSize + 4 * payload.size());
        header.encode(out.data());
        if (!payload.empty()) {
            memcpy(out.data() + FrameHeader::kSize, payload.data(), 4 * payload.size());
        }
        return {out, false};
    }

  private:
    void serve() {
        std::vector<int> clients;
        while (!mStop) {
            std::vector<pollfd> fds = {{mListener, POLLIN, 0}};
            for (int c : clients) {
                fds.push_back({c, POLLIN, 0});
            }
            if (poll(fds.data(), fds.size(), 20) <= 0) {
                continue;
            }
            if (fds[0].revents & POLLIN) {
                clients.push_back(accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC));
            }
            for (size_t i = 1; i < fds.size(); ++i) {
                if (fds[i].revents != 0 && !serveOne(fds[i].fd)) {
                    close(fds[i].fd);
                    clients.erase(std::find(clients.begin(), clients.end(), fds[i].fd));
                }
            }
        }
        for (int c : clients) {
            close(c);
        }
    }

    // One frame from a client; false when the connection is over.
    bool serveOne(int fd) {
        uint8_t raw[FrameHeader::kSize];
        if (!readAll(fd, raw, sizeof(raw))) {
            return false;
        }
        const FrameHeader header = FrameHeader::decode(raw);
        std::vector<uint8_t> payload(header.payloadSize);
        if (header.payloadSize > FrameHeader::kMaxPayload ||
            !readAll(fd, payload.data(), payload.size())) {
            return false;
        }
        if (header.kind != FrameHeader::CALL) {
            return true;
        }
        Reply reply = frame(header.sequence, {0});
        if (header.code == kGetStoredParams) {
            ++mCalls;
            std::lock_guard<std::mutex> guard(mLock);
            reply = mAnswer(header.sequence);
        } else if (header.code != kPing && header.code > 19) {
            return false;
        }
        return writeAll(fd, reply.bytes.data(), reply.bytes.size()) && !reply.close;
    }

    std::string root_;
    std::unique_ptr<::android::hardware::SocketAddress> mAddress;
    int mListener = -1;
    std::atomic<bool> mStop{false};
    std::atomic<int> mCalls{0};
    std::mutex mLock;
    Answer mAnswer = [](uint32_t sequence) { return frame(sequence, {0}); };
    std::thread mThread;
};

TEST(MalformedReplyTest, StoredParams_OfEveryWrongShape_NeitherCrashNorPublish_AndARightOneDoes) {
    struct Case {
        const char* what;
        RawPeer::Answer answer;
        // Part of the session's last error.
        const char* error;
    };
    const auto payload = [](Words words) {
        return [words](uint32_t sequence) { return RawPeer::frame(sequence, words); };
    };
    const std::vector<Case> cases = {
            {"no status", payload({}), "getStoredParams"},
            {"an error status", payload({static_cast<uint32_t>(-22)}), "getStoredParams"},
            {"a version list that ends early", payload({0, 1, 1}), "getStoredParams"},
            {"a count beyond the payload", payload({0, 1, 0x40000000}), "getStoredParams"},
            {"a value count beyond the payload",
             payload({0, 1, 1, 7, 1, 0x2, 1, 0x616564, 0, 0xFFFFFFF0}), "getStoredParams"},
            {"bytes after the results", payload({0, 1, 1, 7, 0, 99}), "getStoredParams"},
            {"no version", payload({0, 1, 0, 0}), "0 versions"},
            {"three versions", payload({0, 1, 3, 7, 8, 9, 0}), "3 versions"},
            {"devices out of order", payload({0, 1, 1, 7, 2, 0x8, 0, 0x2, 0}), "out of order"},
            {"a device twice", payload({0, 1, 1, 7, 2, 0x2, 0, 0x2, 0}), "out of order"},
            {"a parameter twice", payload({0, 1, 1, 7, 1, 0x2, 2, 0x616564, 0, 0, 0x616564, 0, 0}),
             "out of order"},
            {"a header announcing more than a frame may hold",
             [](uint32_t sequence) {
                 return RawPeer::frame(sequence, {0}, FrameHeader::kMaxPayload + 1);
             },
             "getStoredParams"},
            // A call whose reply never comes waits as long as the connection lasts.
            {"a reply to another call, then the end of the connection",
             [](uint32_t sequence) {
                 RawPeer::Reply reply = RawPeer::frame(sequence + 1000, {0});
                 reply.close = true;
                 return reply;
             },
             "getStoredParams"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceRoot root;
        RawPeer peer(root);
        peer.answer(c.answer);
        SessionOptions options;
        options.root = root.path();
        options.uid = 0x50000000u | static_cast<uint32_t>(getpid());
        options.backoffMin = std::chrono::milliseconds(5);
        options.backoffMax = std::chrono::milliseconds(20);
        Session session(options);
        ASSERT_TRUE(session.start().ok());
        SnapshotReader reader(session);
        // Asked again and again; never connected on such an answer, nothing published.
        ASSERT_TRUE(eventually([&] { return peer.storedParamsCalls() >= 3; }, kPatience));
        EXPECT_NE(SessionStatus::CONNECTED, session.status().state);
        EXPECT_NE(std::string::npos, session.status().lastError.find(c.error))
                << session.status().lastError;
        EXPECT_EQ(0u, reader.acquire().generation());
        // A proper answer, and the session is there.
        peer.answer([](uint32_t sequence) { return RawPeer::frame(sequence, goodReply(5)); });
        ASSERT_TRUE(snapshotReaches(reader, [](const Snapshot& s) {
            return s.generation() == 1 && s.view(0x2).scalar(packNpeParameterId("DEA")).value == 5;
        }));
        // The end of an earlier connection may still be noticed after the snapshot: the session
        // then connects once more.
        EXPECT_TRUE(eventually([&] { return session.status().state == SessionStatus::CONNECTED; },
                               kPatience));
        session.stop();
    }
}

}  // namespace
}  // namespace nms_client_test
