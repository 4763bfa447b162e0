#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <vendor/nuvora/hardware/nms/1.0/INmsCallbacks.h>

#include "core/context/SvContextManager.h"
#include "core/manager/NuvoraManagerService.h"
#include "tests/support/DeviceDir.h"

namespace android {
namespace {

using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::testing::ElementsAre;

// The 8-byte notice that tells every client that the set of clients changed.
const std::vector<uint8_t> kNotice = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};

// Keeps every buffer it is sent, in arrival order.
class Inbox : public INmsCallbacks {
  public:
    Return<void> onNpeParamUpdate(const hidl_vec<uint8_t>& buffer) override {
        std::lock_guard<std::mutex> guard(mMutex);
        mBuffers.emplace_back(buffer.data(), buffer.data() + buffer.size());
        mChanged.notify_all();
        return hardware::Void();
    }

    // Waits (at most five seconds) for at least n buffers and returns all received so far.
    std::vector<std::vector<uint8_t>> waitFor(size_t n) {
        std::unique_lock<std::mutex> guard(mMutex);
        mChanged.wait_for(guard, std::chrono::seconds(5), [&] { return mBuffers.size() >= n; });
        return mBuffers;
    }

  private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<std::vector<uint8_t>> mBuffers;
};

NuvoraClientType type(int32_t value) {
    return static_cast<NuvoraClientType>(value);
}

class ClientSetNoticesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        mContextManager =
                std::make_unique<nuvora::SvContextManager>(mDir.tuningFile(), mDir.dbDir());
        mService = new NuvoraManagerService(mContextManager.get());
    }

    void TearDown() override {
        mService.clear();
        mContextManager.reset();
    }

    nuvora::testing_support::DeviceDir mDir;
    std::unique_ptr<nuvora::SvContextManager> mContextManager;
    sp<NuvoraManagerService> mService;
};

TEST_F(ClientSetNoticesTest, UnregisterClient_NotifiesTheRemainingClientsOnlyWhenOneLeft) {
    sp<Inbox> stays = new Inbox();
    sp<Inbox> leaves = new Inbox();
    mService->registerClient(stays, type(0), 10);
    ASSERT_EQ(1u, stays->waitFor(1).size());
    mService->registerClient(leaves, type(4), 20);
    ASSERT_EQ(2u, stays->waitFor(2).size());
    // Each client receives on its own: the one about to leave has its notice too.
    ASSERT_EQ(1u, leaves->waitFor(1).size());

    mService->unregisterClient(leaves, type(4), 20);
    // No entry has this key: nothing changed, so nobody is notified.
    mService->unregisterClient(leaves, type(0), 99);
    // A command that matches no code is forwarded as it is, after every earlier message.
    std::vector<uint8_t> marker = {0, 0, 0, 99};
    ASSERT_EQ(0, mService->setNpeParam(marker.data(), marker.size()));

    EXPECT_THAT(stays->waitFor(4), ElementsAre(kNotice, kNotice, kNotice, marker));
    // The client that left heard of its own registration only: it was out of the registry
    // before the notice of its leaving went out, and nothing reaches it after it left.
    EXPECT_THAT(leaves->waitFor(1), ElementsAre(kNotice));
    EXPECT_EQ(1u, leaves->waitFor(2).size());
}

}  // namespace
}  // namespace android
