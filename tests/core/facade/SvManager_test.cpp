/*
 * Exercises the facade over a real context manager and device directory: edits enter through the
 * facade and are checked in the context behind it or through the facade's own getters. The facade
 * is built on the manager and needs init to return 0 before its queries answer with real data. The
 * version of the process-wide parameter store serves as a counter of deliveries; because that
 * store outlives each test, checks compare it with a value read earlier, not with a fixed number.
 */
#include "core/facade/SvManager.h"

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/context/SvContext.h"
#include "core/context/SvContextManager.h"
#include "tests/core/facade/FacadeTestSupport.h"
#include "tests/support/DeviceDir.h"
#include "tests/support/LogCapture.h"

namespace nuvora {
namespace {

using facade_test::storeVersion;
using ::testing::Contains;
using testing_support::DeviceDir;
using testing_support::TempDir;
using testing_support::VerboseLogCapture;
using ValueList = std::vector<int32_t>;

class SvManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        manager = std::make_unique<SvContextManager>(device.tuningFile(), device.dbDir());
        context = manager->getSvContext();
        ASSERT_NE(context, nullptr);
        sv = std::make_unique<SvManager>(*manager);
        ASSERT_EQ(sv->init(), 0);
    }
    // The facade goes first, while the manager it was built on and that manager's context still
    // exist. A test may have dropped it already; resetting an empty pointer does nothing.
    void TearDown() override {
        sv.reset();
        manager.reset();
    }

    // Reads the context directly, so a check does not depend on the facade's own getters.
    ValueList endpointValue(int id, Endpoint e, Parameter p) {
        return context->getProfileParameter(id, e, p);
    }

    DeviceDir device;
    std::unique_ptr<SvContextManager> manager;
    SvContext* context = nullptr;
    std::unique_ptr<SvManager> sv;
};

TEST(SvManagerInitTest, Init_WithoutTuningFile_ReturnsNoDeviceEveryTime) {
    TempDir dir;
    SvContextManager manager(dir.file("missing.xml"), dir.path());
    SvManager sv(manager);
    EXPECT_EQ(sv.init(), -19);
    // The second call must fail the same way: a failed init is not remembered as done.
    EXPECT_EQ(sv.init(), -19);
    // Not initialised: everything answers empty instead of touching a missing context.
    EXPECT_FALSE(sv.setParameter(0, 108, {1}));
    EXPECT_TRUE(sv.getParameter(0, 108).empty());
    EXPECT_EQ(sv.getNumOfProfiles(), 0);
    EXPECT_FALSE(sv.getSvOn());
}

TEST_F(SvManagerTest, Init_SendsTheFirstParameterSetAndIsNotRepeated) {
    // init in SetUp registered the controller, which sent the loaded state.
    EXPECT_EQ(sv->getSelectedProfile(), 0);
    const int32_t version = storeVersion();
    EXPECT_EQ(sv->init(), 0);
    EXPECT_EQ(storeVersion(), version);
}

TEST_F(SvManagerTest, InvalidProfileIdsAndPorts_AreRejectedAndChangeNothing) {
    const int count = sv->getNumOfProfiles();
    ASSERT_EQ(count, 5);
    const ValueList amount0 = endpointValue(0, Endpoint::SPEAKER, DIALOG_ENHANCER_AMOUNT);
    const int32_t version = storeVersion();

    // Valid ids are 0 to 4, so count itself, 5, is the first one too high; the int extremes would
    // expose a check that relies on overflowing arithmetic.
    for (int id : {-1, count, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(sv->setParameter(id, 108, {1}));
        EXPECT_TRUE(sv->getParameter(id, 108).empty());
        EXPECT_FALSE(sv->setProfilePortParameter(id, 0, 108, {1}));
        EXPECT_TRUE(sv->getProfilePortParameter(id, 0, 108).empty());
        EXPECT_FALSE(sv->setSelectedProfile(id));
        EXPECT_FALSE(sv->resetProfile(id));
        EXPECT_FALSE(sv->isProfileModified(id));
        EXPECT_EQ(sv->getProfileNameLen(id), 0);
        EXPECT_EQ(sv->getProfileName(id), "");
    }
    for (int port : {-1, kPortCount, INT_MAX}) {
        SCOPED_TRACE(port);
        EXPECT_FALSE(sv->setProfilePortParameter(0, port, 108, {1}));
        EXPECT_TRUE(sv->getProfilePortParameter(0, port, 108).empty());
    }

    EXPECT_EQ(sv->getSelectedProfile(), 0);
    EXPECT_EQ(endpointValue(0, Endpoint::SPEAKER, DIALOG_ENHANCER_AMOUNT), amount0);
    // An unchanged version means that no rejected call sent parameters to the store.
    EXPECT_EQ(storeVersion(), version);
}

TEST_F(SvManagerTest, ProfileQueries_AnswerForValidIds) {
    EXPECT_EQ(sv->getProfileName(0), "Smart");
    // The length is one more than the text, 5 + 1 for "Smart", so a caller must not take it as the
    // number of characters.
    EXPECT_EQ(sv->getProfileNameLen(0), 6);
    EXPECT_TRUE(sv->setSelectedProfile(3));
    EXPECT_EQ(sv->getSelectedProfile(), 3);
    EXPECT_FALSE(sv->isProfileModified(3));
    EXPECT_TRUE(sv->setParameter(3, 107, {2}));
    EXPECT_TRUE(sv->isProfileModified(3));
    EXPECT_TRUE(sv->resetProfile(3));
    EXPECT_FALSE(sv->isProfileModified(3));
}

TEST_F(SvManagerTest, BassEnhancerEnable_AlsoSetsVirtualBassToTheLimitedValues) {
    const int id = 1;
    // 5 is above the range 0 to 1, so both settings must end up as 1, not 5.
    EXPECT_TRUE(sv->setParameter(id, 111, {5}));
    for (Endpoint e : {Endpoint::SPEAKER, Endpoint::HEADPHONE, Endpoint::OTHER}) {
        EXPECT_EQ(endpointValue(id, e, BASS_ENHANCER_ENABLE), ValueList{1}) << kEndpointNames[e];
    }
    // The context keeps virtual bass for the speaker endpoint only.
    EXPECT_EQ(endpointValue(id, Endpoint::SPEAKER, VIRTUAL_BASS_ENABLE), ValueList{1});

    EXPECT_TRUE(
            sv->setProfilePortParameter(id, static_cast<int>(Port::INTERNAL_SPEAKER), 111, {-3}));
    EXPECT_EQ(endpointValue(id, Endpoint::SPEAKER, BASS_ENHANCER_ENABLE), ValueList{0});
    EXPECT_EQ(endpointValue(id, Endpoint::SPEAKER, VIRTUAL_BASS_ENABLE), ValueList{0});
    // Still 1 from the first call, since the port call with -3 reached the speaker endpoint alone.
    EXPECT_EQ(endpointValue(id, Endpoint::HEADPHONE, BASS_ENHANCER_ENABLE), ValueList{1});
}

TEST_F(SvManagerTest, PortParameter_UsesTheEndpointKindOfThePort) {
    struct PortCase {
        Port port;
        Endpoint endpoint;
    };
    const PortCase kCases[] = {
            {Port::INTERNAL_SPEAKER, Endpoint::SPEAKER},
            {Port::HDMI, Endpoint::OTHER},
            {Port::MIRACAST, Endpoint::OTHER},
            {Port::HEADPHONE_PORT, Endpoint::HEADPHONE},
            {Port::BLUETOOTH, Endpoint::HEADPHONE},
            {Port::USB, Endpoint::HEADPHONE},
            {Port::OTHER, Endpoint::OTHER},
    };
    int32_t amount = 2;
    for (const PortCase& c : kCases) {
        SCOPED_TRACE(kPortNames[c.port]);
        // Each port gets its own amount, 3 to 9, inside the range 0 to 16. HDMI, MIRACAST and
        // OTHER share an endpoint, so a repeated amount would let a lost write pass unnoticed.
        ++amount;
        ValueList before[3];
        for (Endpoint e : {Endpoint::SPEAKER, Endpoint::HEADPHONE, Endpoint::OTHER}) {
            // The array is indexed by the endpoint's number, so the three endpoints must be
            // numbered 0 to 2.
            before[static_cast<int>(e)] = endpointValue(2, e, DIALOG_ENHANCER_AMOUNT);
        }
        EXPECT_TRUE(sv->setProfilePortParameter(2, static_cast<int>(c.port), 108, {amount}));
        EXPECT_EQ(sv->getProfilePortParameter(2, static_cast<int>(c.port), 108), ValueList{amount});
        for (Endpoint e : {Endpoint::SPEAKER, Endpoint::HEADPHONE, Endpoint::OTHER}) {
            const ValueList expected =
                    e == c.endpoint ? ValueList{amount} : before[static_cast<int>(e)];
            EXPECT_EQ(endpointValue(2, e, DIALOG_ENHANCER_AMOUNT), expected) << kEndpointNames[e];
        }
    }
}

TEST_F(SvManagerTest, Suspension_HidesTheOnStateWithoutChangingIt) {
    sv->setSvOn(true);
    {
        VerboseLogCapture log;
        sv->setSvSuspended(true);
        EXPECT_TRUE(sv->getSvSuspended());
        EXPECT_FALSE(sv->getSvOn());
        EXPECT_THAT(log.messages("SvManager"), Contains("I SV effect is now suspended"));
    }
    // The context keeps its on state while the facade reports off, so ending the suspension below
    // restores on without another setSvOn.
    EXPECT_TRUE(context->getNpeOn());
    sv->setSvSuspended(false);
    EXPECT_TRUE(sv->getSvOn());
    sv->setSvOn(false);
    EXPECT_FALSE(sv->getSvOn());
}

TEST_F(SvManagerTest, RecreateSvEffect_SendsTheCompleteStateOnce) {
    const int32_t version = storeVersion();
    EXPECT_TRUE(sv->recreateSvEffect());
    // Exactly one step: the state goes out as one delivery, not one per setting.
    EXPECT_EQ(storeVersion(), version + 1);
}

TEST_F(SvManagerTest, TuningDevices_ReportNamesAndTheirJoinedLength) {
    const std::vector<std::string> usb = sv->getAvailableTuningDevices(Port::USB);
    EXPECT_EQ(usb, (std::vector<std::string>{"usb", "usb_headset"}));
    // 3 + 1 for "usb" and 11 + 1 for "usb_headset": both names count one extra position, the last
    // included.
    EXPECT_EQ(sv->getAvailableTuningDevicesLen(Port::USB), 4 + 12);
    EXPECT_EQ(sv->getSelectedTuningName(Port::USB), "usb");

    EXPECT_FALSE(sv->isMonoInternalSpeaker());
    EXPECT_TRUE(sv->setSelectedTuning(Port::INTERNAL_SPEAKER, "internal_speaker_mono"));
    EXPECT_TRUE(sv->isMonoInternalSpeaker());
    EXPECT_FALSE(sv->setSelectedTuning(Port::INTERNAL_SPEAKER, "no_such_device"));
    EXPECT_EQ(sv->getSelectedTuningName(Port::INTERNAL_SPEAKER), "internal_speaker_mono");
}

TEST_F(SvManagerTest, Destroy_LeavesTheContextUsableForTheNextFacade) {
    // The context belongs to its manager: after the facade is gone, announcements must not
    // reach its deleted controller, and a new facade starts over the same context.
    sv.reset();
    context->setProfileGeqParameter(0, GEQ_GAIN, ValueList(20, 8));
    // Toggling guarantees a real change of state, whatever it was before, while no facade exists.
    context->setNpeOn(!context->getNpeOn());

    SvManager next(*manager);
    // Read after the edits above, so the single step expected below belongs to the new facade's
    // init alone.
    const int32_t version = storeVersion();
    EXPECT_EQ(next.init(), 0);
    EXPECT_EQ(storeVersion(), version + 1);
    EXPECT_EQ(next.getParameter(0, 110), ValueList(20, 8));
}

}  // namespace
}  // namespace nuvora
