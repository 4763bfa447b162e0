// Feeds arbitrary bytes to a connection as if a peer had sent them: frame headers, calls of
// every method of both interfaces with arbitrary arguments, replies and releases.
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <vendor/nuvora/hardware/nms/1.0/BnHwNms.h>
#include <vendor/nuvora/hardware/nms/1.0/BnHwNmsCallbacks.h>
#include <vendor/nuvora/hardware/nms/1.0/INms.h>
#include <vendor/nuvora/hardware/nms/1.0/INmsCallbacks.h>

#include "platform/hidl/Connection.h"
#include "platform/hidl/FrameHeader.h"
#include "platform/hidl/IBase.h"
#include "tests/support/ImmediateNms.h"

namespace {

using ::nuvora::testing_support::ImmediateNms;

using ::android::sp;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::Void;
using namespace ::vendor::nuvora::hardware::nms::V1_0;

class FuzzCallbacks : public INmsCallbacks {
  public:
    Return<void> onNpeParamUpdate(const hidl_vec<uint8_t>&) override { return Void(); }
};

void appendWord(std::vector<uint8_t>* bytes, uint32_t word) {
    for (int i = 0; i < 4; ++i) {
        bytes->push_back(static_cast<uint8_t>(word >> (8 * i)));
    }
}

// Mode 0 sends the input as it is. Otherwise the input picks a code, a target and a descriptor
// and the rest are the arguments, so that the stubs' decoding is reached often.
std::vector<uint8_t> framesOf(const uint8_t* data, size_t size) {
    if (size < 4 || data[0] % 2 == 0) {
        return std::vector<uint8_t>(data, data + size);
    }
    static const char* const kDescriptors[] = {INms::descriptor, INmsCallbacks::descriptor,
                                               ::android::hardware::IBase::descriptor};
    std::string descriptor = kDescriptors[data[3] % 3];
    std::vector<uint8_t> payload;
    appendWord(&payload, static_cast<uint32_t>(descriptor.size()));
    payload.insert(payload.end(), descriptor.begin(), descriptor.end());
    while (payload.size() % 4 != 0) {
        payload.push_back(0);
    }
    payload.insert(payload.end(), data + 4, data + size);
    std::vector<uint8_t> frame;
    uint32_t code = data[1] % 22;
    if (code == 20) {
        code = 0x0f504e47;
    } else if (code == 21) {
        code = 0x0f445343;
    }
    for (uint32_t word : {static_cast<uint32_t>(payload.size()), 1u, 1u,
                          static_cast<uint32_t>(data[2] % 3), code, 0u, 0u, 0u}) {
        appendWord(&frame, word);
    }
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static sp<ImmediateNms> service = new ImmediateNms();
    static sp<FuzzCallbacks> callbacks = new FuzzCallbacks();

    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        return 0;
    }
    // Replies must never block the run: a full socket just fails the write.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    {
        sp<::android::hardware::Connection> connection =
                new ::android::hardware::Connection(fds[0], service, &BnHwNms::transact);
        uint32_t handle;
        connection->exportObject(callbacks, &BnHwNmsCallbacks::transact, &handle);
        std::vector<uint8_t> frames = framesOf(data, size);
        connection->handleIncoming(frames.data(), frames.size(), true);
    }
    uint8_t sink[4096];
    while (read(fds[1], sink, sizeof(sink)) > 0) {
    }
    close(fds[1]);
    return 0;
}
