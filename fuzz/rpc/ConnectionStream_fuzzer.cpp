// Feeds a connection a whole byte stream as a peer might send it: several frames, cut anywhere,
// with descriptors attached (as many as announced, or not), interleaved with arbitrary bytes.
// Besides the sanitizers' checks, every descriptor that came in must be closed once the
// connection is gone.
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <vendor/nuvora/hardware/nms/1.0/BnHwNms.h>
#include <vendor/nuvora/hardware/nms/1.0/BnHwNmsCallbacks.h>
#include <vendor/nuvora/hardware/nms/1.0/INms.h>
#include <vendor/nuvora/hardware/nms/1.0/INmsCallbacks.h>

#include "platform/hidl/BnHwBase.h"
#include "platform/hidl/Connection.h"
#include "platform/hidl/FrameHeader.h"
#include "tests/support/ImmediateNms.h"
#include "tests/support/ProcFiles.h"

namespace {

using ::nuvora::testing_support::ImmediateNms;
using ::nuvora::testing_support::openDescriptorCount;

using ::android::sp;
using ::android::hardware::FrameHeader;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::Void;
using namespace ::vendor::nuvora::hardware::nms::V1_0;

class StreamCallbacks : public INmsCallbacks {
  public:
    Return<void> onNpeParamUpdate(const hidl_vec<uint8_t>&) override { return Void(); }
};

// A cursor over the fuzz input that can never run past its end. It does not own the bytes, so the
// input must outlive it.
class Input {
  public:
    Input(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    bool empty() const { return mSize == 0; }
    // Gives 0 once the input is used up, so a frame begun near the end is still completed with
    // zeros.
    uint8_t byte() {
        if (mSize == 0) {
            return 0;
        }
        --mSize;
        return *mData++;
    }
    void bytes(size_t count, std::vector<uint8_t>* out) {
        count = std::min(count, mSize);
        out->insert(out->end(), mData, mData + count);
        mData += count;
        mSize -= count;
    }

  private:
    const uint8_t* mData;
    size_t mSize;
};

// Writes the least significant byte first whatever the host order: 0x01020304 becomes 04 03 02 01.
void appendWord(std::vector<uint8_t>* bytes, uint32_t word) {
    for (int i = 0; i < 4; ++i) {
        bytes->push_back(static_cast<uint8_t>(word >> (8 * i)));
    }
}

// The modulo wraps over the 14 codes, so choice 11 gives the ping code and choice 14 gives 1
// again.
uint32_t pickCode(uint8_t choice) {
    static const uint32_t kCodes[] = {
            1,
            2,
            3,
            5,
            7,
            8,
            9,
            10,
            15,
            19,
            99,
            ::android::hardware::BnHwBase::kPingTransaction,
            ::android::hardware::BnHwBase::kDebugTransaction,
            ::android::hardware::BnHwBase::kInterfaceDescriptorTransaction};
    return kCodes[choice % (sizeof(kCodes) / sizeof(kCodes[0]))];
}

// Appends one frame built from the input; the descriptors it carries go to fds.
void appendFrame(Input* in, std::vector<uint8_t>* stream, std::vector<int>* fds) {
    uint32_t kind = 1 + in->byte() % 3;
    uint32_t code = pickCode(in->byte());
    uint32_t handle = in->byte() % 3;
    uint8_t shape = in->byte();
    uint32_t announcedFds = shape % 4;
    // Mostly as announced, sometimes one more or one less.
    uint32_t carriedFds = announcedFds;
    // Bits 4 and 5 of shape decide the mismatch. Shape 0x12 announces 2 descriptors and carries 3,
    // while 0x22 announces 2 and carries 1. The test for zero below keeps the unsigned count from
    // wrapping.
    if ((shape & 0x30) == 0x10) {
        ++carriedFds;
    } else if ((shape & 0x30) == 0x20 && carriedFds > 0) {
        --carriedFds;
    }
    std::vector<uint8_t> payload;
    // Bit 6 leaves the descriptor out, so that the arguments start where it would be. Otherwise
    // bit 7 picks between the two interfaces.
    if ((shape & 0x40) == 0) {
        std::string descriptor = (shape & 0x80) ? INmsCallbacks::descriptor : INms::descriptor;
        // These high codes take the base interface's descriptor, whichever one bit 7 chose.
        if (code >= 0x0f000000) {
            descriptor = ::android::hardware::IBase::descriptor;
        }
        appendWord(&payload, static_cast<uint32_t>(descriptor.size()));
        payload.insert(payload.end(), descriptor.begin(), descriptor.end());
        // The length word written above keeps the unpadded size. A 5-character name makes 9 bytes
        // and is padded to 12.
        while (payload.size() % 4 != 0) {
            payload.push_back(0);
        }
    }
    // Up to 255 raw argument bytes, fewer if the input ends. They are not padded, so the payload
    // may end off a word boundary.
    in->bytes(in->byte(), &payload);
    uint32_t announced = static_cast<uint32_t>(payload.size());
    uint8_t lie = in->byte();
    // Announces 8 bytes more than the frame has, so that a 12-byte payload claims 20 and bytes of
    // whatever follows fall within its announced length.
    if (lie == 0xFF) {
        announced += 8;
    }
    uint32_t chain = lie == 0xFE ? 1 : 0;
    // Eight words form the header, and the third ranges from 1 to 256, so it is never 0.
    for (uint32_t word :
         {announced, kind, 1u + in->byte(), handle, code, 0u, announcedFds, chain}) {
        appendWord(stream, word);
    }
    stream->insert(stream->end(), payload.begin(), payload.end());
    for (uint32_t i = 0; i < carriedFds; ++i) {
        fds->push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static sp<ImmediateNms> service = new ImmediateNms();
    static sp<StreamCallbacks> callbacks = new StreamCallbacks();
    // Counted after the static objects exist and before the socket pair is made, so the final
    // comparison covers both sockets and each descriptor opened for a frame, but nothing the
    // statics hold.
    const int baseline = openDescriptorCount();

    int sockets[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        return 0;
    }
    {
        sp<::android::hardware::Connection> connection =
                new ::android::hardware::Connection(sockets[0], service, &BnHwNms::transact);
        uint32_t handle;
        // The returned handle is not used, because frames choose a handle from 0 to 2 on their
        // own.
        connection->exportObject(callbacks, &BnHwNmsCallbacks::transact, &handle);
        Input in(data, size);
        std::vector<uint8_t> pending;
        std::vector<int> fds;
        // Each pass consumes at least the step byte, so the loop ends. Bytes and descriptors
        // gather in pending and fds until a step delivers them.
        while (!in.empty()) {
            switch (in.byte() % 4) {
                case 0:
                    in.bytes(in.byte(), &pending);
                    break;
                case 1:
                    appendFrame(&in, &pending, &fds);
                    break;
                case 2:
                    connection->handleIncoming(pending.data(), pending.size(), false, fds);
                    pending.clear();
                    // The call has taken over these descriptors. Clearing the list keeps the same
                    // numbers from being handed over twice.
                    fds.clear();
                    break;
                case 3: {
                    // Only the start arrives now, with the descriptors.
                    size_t cut = pending.empty() ? 0 : in.byte() % (pending.size() + 1);
                    connection->handleIncoming(pending.data(), cut, false, fds);
                    // The tail stays queued, and later steps may append to it before it is
                    // delivered. One byte chooses the cut, so at most 255 bytes go out here.
                    pending.erase(pending.begin(), pending.begin() + cut);
                    fds.clear();
                    break;
                }
            }
            // Replies must never block the run.
            uint8_t sink[4096];
            // The sockets are in blocking mode, so the queue is emptied after each step to leave
            // room for further replies. MSG_DONTWAIT ends the loop when nothing is waiting.
            while (recv(sockets[1], sink, sizeof(sink), MSG_DONTWAIT) > 0) {
            }
        }
        // Delivers what is left, even if that is nothing, so descriptors still in fds reach the
        // connection too. This is the one call that passes true.
        connection->handleIncoming(pending.data(), pending.size(), true, fds);
    }
    // The connection was given only sockets[0], so this end is closed here, before the count.
    close(sockets[1]);
    if (openDescriptorCount() != baseline) {
        fprintf(stderr, "descriptors leaked: %d open, %d before\n", openDescriptorCount(),
                baseline);
        abort();
    }
    return 0;
}
