// Several sessions in one process, as several effect instances of one audio server: they share
// the process's connection, and sessions of one client key share one registration or the
// second is refused.

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nms/client/Session.h>
#include <nms/client/SnapshotReader.h>

#include "tests/client/ClientTestSupport.h"
#include "tests/support/ProcFiles.h"

namespace nms_client_test {
namespace {

using nms::client::CallStatus;
using nms::client::Command;
using nms::client::Session;
using nms::client::SessionOptions;
using nms::client::Snapshot;
using nms::client::SnapshotReader;
using nuvora::testing_support::openDescriptorCount;
using ::testing::HasSubstr;

constexpr int32_t kGeqGains = 110;

uint32_t uidFor(int n) {
    return 0x60000000u | (static_cast<uint32_t>(getpid()) << 4) | static_cast<uint32_t>(n);
}

// The first GEQ gain the speaker applies in the reader's snapshot.
int32_t firstGain(SnapshotReader& reader) {
    const auto geq = reader.acquire().view(0x2).geq();
    return geq.count > 0 ? geq.level(0) : INT32_MIN;
}

class ClientSharingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        mDaemon.start();
        mObserver = std::make_unique<Session>(optionsFor(mRoot, uidFor(0)));
        ASSERT_TRUE(mObserver->start().ok());
    }

    SessionOptions decOptions(uint32_t uid, bool share) {
        SessionOptions options = optionsFor(mRoot, uid);
        // Type 4 shows in hasDecCP while a client of it is registered.
        options.clientType = 4;
        options.shareRegistration = share;
        return options;
    }

    bool decPresent() {
        bool present = false;
        EXPECT_TRUE(mObserver->controller().decClientPresent(&present).ok());
        return present;
    }

    void edit(int32_t gain) {
        ASSERT_TRUE(
                mObserver->controller()
                        .send(Command::setParameter(0, kGeqGains, std::vector<int32_t>(20, gain)))
                        .ok());
    }

    DeviceRoot mRoot;
    Daemon mDaemon{mRoot};
    std::unique_ptr<Session> mObserver;
};

TEST_F(ClientSharingTest, TwoSessionsOfOneKey_ShareOneRegistration_AndBothFollowEveryEdit) {
    Session first(decOptions(uidFor(1), true));
    Session second(decOptions(uidFor(1), true));
    ASSERT_TRUE(first.start().ok());
    ASSERT_TRUE(second.start().ok());
    SnapshotReader one(first);
    SnapshotReader two(second);
    edit(11);
    // Had the second registered on its own, the service would have kept only the first one's
    // callback, and the second would never hear of the edit.
    ASSERT_TRUE(
            eventually([&] { return firstGain(one) == 11 && firstGain(two) == 11; }, kPatience));
    EXPECT_TRUE(decPresent());

    // The registration stays while a member is left.
    first.stop();
    EXPECT_TRUE(decPresent());
    edit(12);
    ASSERT_TRUE(eventually([&] { return firstGain(two) == 12; }, kPatience));
    second.stop();
    EXPECT_FALSE(decPresent());
    EXPECT_EQ(std::string::npos, readFile(mDaemon.logPath()).find("register uid already existing"));
}

TEST_F(ClientSharingTest, ASessionThatDoesNotShare_RefusesAnotherOfItsKey_AndIsRefusedByOne) {
    struct Case {
        const char* what;
        bool firstShares;
        bool secondShares;
    };
    for (const Case& c : {Case{"the first does not share", false, true},
                          Case{"the second does not share", true, false}}) {
        SCOPED_TRACE(c.what);
        Session first(decOptions(uidFor(2), c.firstShares));
        Session second(decOptions(uidFor(2), c.secondShares));
        ASSERT_TRUE(first.start().ok());
        const CallStatus refused = second.start();
        EXPECT_EQ(CallStatus::DUPLICATE_KEY, refused.code());
        EXPECT_THAT(refused.description(), HasSubstr("client key 0x"));
        EXPECT_THAT(refused.description(), HasSubstr("do not share"));
        // Once the first is gone, the key is free.
        first.stop();
        EXPECT_TRUE(second.start().ok());
    }
}

TEST_F(ClientSharingTest, KeysThatCollideAcrossTypes_AreRefused) {
    // The service keys clients by uid + type: (type 4, uid u) and (type 5, uid u - 1) are one.
    Session first(decOptions(uidFor(3), true));
    SessionOptions other = decOptions(uidFor(3) - 1, true);
    other.clientType = 5;
    Session second(other);
    ASSERT_TRUE(first.start().ok());
    const CallStatus refused = second.start();
    EXPECT_EQ(CallStatus::DUPLICATE_KEY, refused.code());
    EXPECT_THAT(refused.description(), HasSubstr("one callback per key"));
}

TEST_F(ClientSharingTest, SessionsOfOneProcess_ShareItsOneConnection) {
    const int descriptors = openDescriptorCount();
    std::vector<std::unique_ptr<Session>> sessions;
    std::vector<std::unique_ptr<SnapshotReader>> readers;
    for (int n = 4; n < 12; ++n) {
        sessions.push_back(std::make_unique<Session>(optionsFor(mRoot, uidFor(n))));
        ASSERT_TRUE(sessions.back()->start().ok());
        readers.push_back(std::make_unique<SnapshotReader>(*sessions.back()));
    }
    // Eight more sessions, not one more descriptor: the observer's connection carries them all.
    EXPECT_EQ(descriptors, openDescriptorCount());
    edit(13);
    for (auto& reader : readers) {
        EXPECT_TRUE(eventually([&] { return firstGain(*reader) == 13; }, kPatience));
    }
}

}  // namespace
}  // namespace nms_client_test
