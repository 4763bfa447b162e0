// The fixed contract of the package: transaction codes, descriptors, interface and hash chains,
// as a peer on a device would see them.
#include <vendor/nuvora/hardware/nms/1.0/INms.h>
#include <vendor/nuvora/hardware/nms/1.0/INmsCallbacks.h>

#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/hidl/BnHwBase.h"
#include "platform/hidl/Parcel.h"
#include "platform/hidl/ServiceManagement.h"
#include "tests/interface/Peer.h"
#include "tests/interface/TestCallbacks.h"
#include "tests/interface/TestNms.h"

namespace nms_test {
namespace {

using ::android::hardware::BnHwBase;
using ::android::hardware::hidl_array;
using ::android::hardware::hidl_string;
using ::android::hardware::Parcel;

// Pins what another process relies on: the number of each transaction, and the descriptor and hash
// chains an object reports. Chains are gathered by one helper and compared by another with the
// recorded hashes, in the same way for local objects and for proxies to a peer process. The parcel
// test feeds shortened and overlong replies straight to the chain readers. Tests that need a peer
// share a fixture that sets the socket directory before a service is registered or looked up.
constexpr int kTimeoutMs = 10000;
constexpr const char* kBaseDescriptor = "android.hidl.base@1.0::IBase";
// What a device answers for the base interface in every hash chain.
constexpr const char* kBaseHash =
        "ec7fd79ed02dfa85bc499426adae3ebe23ef0524f3cd6957139324b83b18ca4c";

// Writes the high half of each byte first, so 0xec gives 'e' (14) and then 'c' (12). The 32 bytes
// become 64 lowercase digits, the form in which the expected hashes are written; uppercase would
// not compare equal.
std::string hex(const hidl_array<uint8_t, 32>& hash) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : hash) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xf];
    }
    return text;
}

// The hash that interface/current.txt records for name ("<package>@<version>::<name>").
std::string recordedHash(const std::string& name) {
    std::ifstream in(NMS_INTERFACE_CURRENT_TXT);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string hash;
        std::string fqname;
        // A blank line or one with a single field fails the extraction and is skipped, so hash is
        // never empty when its first character is read. The name must match in full, and the first
        // matching line wins.
        if (fields >> hash >> fqname && hash[0] != '#' && fqname == name) {
            return hash;
        }
    }
    // The failure is not fatal: the caller goes on with an empty hash, and its comparison reports
    // a mismatch as well.
    ADD_FAILURE() << "no line for " << name << " in " << NMS_INTERFACE_CURRENT_TXT;
    return "";
}

// Plain string copies of one object's answers. Both lists run from the object's own interface to
// the base, so the same index in each means the same interface.
struct Chains {
    std::string descriptor;
    std::vector<std::string> interfaces;
    std::vector<std::string> hashes;
};

// Everything object tells about its interfaces, each query required to succeed.
Chains chainsOf(const sp<IBase>& object) {
    Chains chains;
    // The answers arrive through callbacks and are copied there, because the arguments need not
    // outlive the call. A failed query is recorded but does not stop the others; its field then
    // stays empty.
    EXPECT_TRUE(object->interfaceDescriptor([&](const hidl_string& d) {
                          chains.descriptor = d;
                      }).isOk());
    EXPECT_TRUE(object->interfaceChain([&](const hidl_vec<hidl_string>& chain) {
                          for (const hidl_string& descriptor : chain) {
                              chains.interfaces.push_back(descriptor);
                          }
                      }).isOk());
    EXPECT_TRUE(object->getHashChain([&](const hidl_vec<hidl_array<uint8_t, 32>>& chain) {
                          for (const auto& hash : chain) {
                              chains.hashes.push_back(hex(hash));
                          }
                      }).isOk());
    return chains;
}

// True when both chain queries fail, as they do on a proxy whose remote object is gone: a proxy
// must ask the remote object rather than answer from its own generated class.
bool chainQueriesFail(const sp<IBase>& object) {
    // Both queries have to fail; if the first one succeeds, the result is false without asking the
    // second.
    return !object->interfaceChain([](const auto&) {}).isOk() &&
           !object->getHashChain([](const auto&) {}).isOk();
}

// The chains of an object of the package's interface name.
void expectPackageChains(const sp<IBase>& object, const std::string& name) {
    const std::string descriptor = "vendor.nuvora.hardware.nms@1.0::" + name;
    Chains chains = chainsOf(object);
    EXPECT_EQ(descriptor, chains.descriptor);
    // Comparing whole vectors checks order and length too, so a missing base, a repeated entry or
    // a reversed chain fails.
    EXPECT_EQ((std::vector<std::string>{descriptor, kBaseDescriptor}), chains.interfaces);
    EXPECT_EQ((std::vector<std::string>{recordedHash(descriptor), kBaseHash}), chains.hashes);
}

TEST(ContractTest, TransactionCode_OfEveryMethod_IsItsPositionInTheInterface) {
    using Code = INms::TransactionCode;
    // The expected numbers are written out rather than derived from the enum, so that a change to
    // the interface shows. A method inserted before hasDecCP, for example, would move it from 3 to
    // 4, and a peer built earlier would then reach a different method with code 3.
    const struct {
        const char* method;
        Code code;
        uint32_t expected;
    } nms[] = {
            {"registerClient", Code::registerClient, 1},
            {"unregisterClient", Code::unregisterClient, 2},
            {"hasDecCP", Code::hasDecCP, 3},
            {"isMonoInternalSpeaker", Code::isMonoInternalSpeaker, 4},
            {"getNpeEnabled", Code::getNpeEnabled, 5},
            {"isSharedParam", Code::isSharedParam, 6},
            {"getStoredParams", Code::getStoredParams, 7},
            {"setNpeParam", Code::setNpeParam, 8},
            {"getNpeParam", Code::getNpeParam, 9},
            {"getProfileNameLen", Code::getProfileNameLen, 10},
            {"getProfileName", Code::getProfileName, 11},
            {"getAvailableTuningDevicesLen", Code::getAvailableTuningDevicesLen, 12},
            {"getAvailableTuningDevices", Code::getAvailableTuningDevices, 13},
            {"getSelectedTuningDevice", Code::getSelectedTuningDevice, 14},
            {"setSelectedTuningDevice", Code::setSelectedTuningDevice, 15},
            {"setActiveDevice", Code::setActiveDevice, 16},
            {"getActiveDevice", Code::getActiveDevice, 17},
            {"setChannelCount", Code::setChannelCount, 18},
            {"getChannelCount", Code::getChannelCount, 19},
    };
    for (const auto& row : nms) {
        SCOPED_TRACE(row.method);
        EXPECT_EQ(row.expected, static_cast<uint32_t>(row.code));
    }
    EXPECT_EQ(1u, static_cast<uint32_t>(INmsCallbacks::TransactionCode::onNpeParamUpdate));
}

TEST(ContractTest, Chains_OfLocalObjects_RunFromTheirInterfaceToTheBase) {
    // The temporary strong pointer made for the argument owns the new object and releases it after
    // the call.
    expectPackageChains(new TestNms(), "INms");
    expectPackageChains(new TestCallbacks(), "INmsCallbacks");

    // For a bare base object, the start and the end of the chain are the same interface, so each
    // list has one entry.
    Chains base = chainsOf(new IBase());
    EXPECT_EQ(kBaseDescriptor, base.descriptor);
    EXPECT_EQ(std::vector<std::string>{kBaseDescriptor}, base.interfaces);
    EXPECT_EQ(std::vector<std::string>{kBaseHash}, base.hashes);
}

// Replies to the chain queries come from another process; cut ones must be refused whole.
TEST(ContractTest, ChainReply_WhenCutOrOverlong_IsRefused) {
    Parcel interfaces;
    // Both replies come from the matching writers and are well formed, so a refusal in the loops
    // below can only be due to the cut.
    ASSERT_EQ(::android::OK,
              BnHwBase::writeStrings({INms::descriptor, kBaseDescriptor}, &interfaces));
    Parcel hashes;
    ASSERT_EQ(::android::OK, BnHwBase::writeHashChain({INms::hash, IBase::hash}, &hashes));

    // Sizes run from 0 to one byte short of the full reply, so the empty reply and every cut
    // inside a count, a length or the contents are tried. The full size is left out because it has
    // to succeed.
    for (size_t size = 0; size < interfaces.dataSize(); ++size) {
        SCOPED_TRACE(size);
        Parcel cut;
        cut.setData(interfaces.data(), size);
        hidl_vec<hidl_string> chain;
        EXPECT_NE(::android::OK, BnHwBase::readStrings(cut, &chain));
    }
    for (size_t size = 0; size < hashes.dataSize(); ++size) {
        SCOPED_TRACE(size);
        Parcel cut;
        cut.setData(hashes.data(), size);
        hidl_vec<hidl_array<uint8_t, 32>> chain;
        EXPECT_NE(::android::OK, BnHwBase::readHashChain(cut, &chain));
    }
    // A count far beyond the bytes present is refused before anything is allocated for it.
    Parcel huge;
    // One 32-byte hash follows a count of 4294967295. Believing the count would mean reserving
    // about 128 GiB, so the reader has to weigh it against the bytes that are there.
    huge.writeUint32(0xFFFFFFFFu);
    huge.writeBytes(INms::hash.data(), INms::hash.size());
    hidl_vec<hidl_array<uint8_t, 32>> hashChain;
    EXPECT_NE(::android::OK, BnHwBase::readHashChain(huge, &hashChain));
    Parcel hugeNames;
    hugeNames.writeUint32(0xFFFFFFFFu);
    hugeNames.writeString(INms::descriptor);
    hidl_vec<hidl_string> interfaceChain;
    EXPECT_NE(::android::OK, BnHwBase::readStrings(hugeNames, &interfaceChain));

    // The uncut reply still reads back in order, which shows that the reader does not simply
    // refuse everything.
    hidl_vec<hidl_string> whole;
    ASSERT_EQ(::android::OK, BnHwBase::readStrings(interfaces, &whole));
    EXPECT_EQ((hidl_vec<hidl_string>{INms::descriptor, kBaseDescriptor}), whole);
}

class ContractOverTheWireTest : public ::testing::Test {
  protected:
    // When the alarm fires, SIGALRM's default action ends the whole test process, not just the
    // running test.
    void SetUp() override {
        // No test may hang on a peer that misbehaves.
        alarm(120);
        ::android::hardware::setServiceSocketDir(dir.path());
    }
    // Cancels the pending alarm; left running, it could end the process during a later test that
    // sets none of its own.
    void TearDown() override { alarm(0); }

    // Each test gets a new fixture object, and so a directory of its own; sockets of one test are
    // not found by the next.
    TempDir dir;
};

TEST_F(ContractOverTheWireTest, Chains_ThroughAServiceProxy_AreTheRemoteObjects) {
    Peer peer("service", dir.path(), dir.path() + "/service.stderr");
    // The peer's line has to arrive before the lookup, since it signals that the service can be
    // found.
    ASSERT_EQ("ready", peer.readLine(kTimeoutMs));
    sp<INms> service = INms::getService("default");
    ASSERT_NE(nullptr, service);
    // Without this check a local object could pass the chain comparison and nothing would have
    // crossed the process boundary.
    ASSERT_TRUE(service->isRemote());
    expectPackageChains(service, "INms");

    // A null callback leaves no place to deliver the answer, so the call must return an error
    // rather than crash either side.
    EXPECT_FALSE(service->interfaceChain(nullptr).isOk());
    EXPECT_FALSE(service->getHashChain(nullptr).isOk());
    // The service still answers after the refused calls.
    EXPECT_TRUE(service->getNpeEnabled());

    // The proxy outlives its remote object here; an answer that still came back would have been
    // made up on this side.
    peer.kill();
    EXPECT_TRUE(chainQueriesFail(service));
}

// The roles are swapped: this process hosts the service, and the peer registers a callback object
// that is then queried from here.
TEST_F(ContractOverTheWireTest, Chains_ThroughAClientCallbackProxy_AreTheRemoteObjects) {
    sp<TestNms> service = new TestNms();
    ASSERT_EQ(::android::OK, service->registerAsService("default"));
    Peer client("client", dir.path(), dir.path() + "/client.stderr");
    // Only after this line is there a registered client whose callback can be fetched.
    ASSERT_EQ("registered", client.readLine(kTimeoutMs));
    sp<INmsCallbacks> callbacks = service->client(0);
    ASSERT_NE(nullptr, callbacks);
    ASSERT_TRUE(callbacks->isRemote());
    expectPackageChains(callbacks, "INmsCallbacks");

    // The service still holds its pointer to the callback proxy, so the queries fail because the
    // remote process is gone, not because the proxy was released.
    client.kill();
    EXPECT_TRUE(chainQueriesFail(callbacks));
}

}  // namespace
}  // namespace nms_test
