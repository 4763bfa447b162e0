/*
 * Runs a recording controller against a real context and checks which parameter commands it sends
 * when the context changes. Booting registers the controller, which leaves one command with the
 * complete state waiting. Tests drain that with take(), act on the context and take again, so the
 * second result holds just what the action caused. Commands are compared as entries of device,
 * code and values, and some tests also check the store that records what was sent and its version.
 */
#include "core/pipeline/NpeController.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <utils/String16.h>

#include "core/command/NpeEffect.h"
#include "core/context/SvContext.h"
#include "core/context/SvContextManager.h"
#include "tests/core/facade/FacadeTestSupport.h"
#include "tests/support/DeviceDir.h"
#include "tests/support/LogCapture.h"

namespace nuvora {
namespace {

using facade_test::Entry;
using facade_test::RecordingController;
using facade_test::storeContent;
using facade_test::storeVersion;
using testing_support::DeviceDir;
using testing_support::sampleWith;
using testing_support::VerboseLogCapture;

constexpr uint32_t kDefault = AUDIO_DEVICE_OUT_DEFAULT;

// (device, number of entries) of each run of entries for one device, in buffer order.
std::vector<std::pair<uint32_t, int>> sectionsOf(const std::vector<Entry>& entries) {
    // A device that turns up in two separate runs yields two sections, so interleaved devices show
    // up as a mismatch. Entries for 0x2, 0x2, 0x8 give {0x2, 2}, {0x8, 1}.
    std::vector<std::pair<uint32_t, int>> sections;
    for (const Entry& e : entries) {
        if (sections.empty() || sections.back().first != e.device) {
            sections.push_back({e.device, 0});
        }
        ++sections.back().second;
    }
    return sections;
}

// The result points into the caller's vector, so that vector must stay alive and unchanged while
// it is used. It is null when no entry matches, hence the assertions before each dereference.
const Entry* find(const std::vector<Entry>& entries, uint32_t device, const std::string& code) {
    for (const Entry& e : entries) {
        if (e.device == device && e.code == code) {
            return &e;
        }
    }
    return nullptr;
}

const std::vector<std::pair<uint32_t, int>> kFullSections = {
        {0x2, 39}, {0x8, 39}, {0x80, 39}, {0x400, 39}, {0x4000, 39}, {0x8000, 39}, {kDefault, 12},
};

// The controller registered with a real context started on a temporary device directory.
class NpeControllerTest : public ::testing::Test {
  protected:
    // The order matters: the manager is given paths inside the device directory, the context comes
    // from the manager, and the controller is registered last, once there is a loaded context to
    // send.
    void boot(const std::string& tuningText) {
        device = std::make_unique<DeviceDir>(tuningText);
        manager = std::make_unique<SvContextManager>(device->tuningFile(), device->dbDir());
        context = manager->getSvContext();
        ASSERT_NE(context, nullptr);
        controller = std::make_unique<RecordingController>(2, effect);
        context->registerObserver(controller.get());
    }
    void boot() { boot(testing_support::readFile(testing_support::sampleTuningFile())); }

    // The context knows the controller by a raw pointer, so it must be unregistered before it is
    // destroyed, and both steps must precede the manager, which owns the context. The null checks
    // cover a boot that stopped early.
    void TearDown() override {
        if (context != nullptr && controller != nullptr) {
            context->unregisterObserver(controller.get());
        }
        controller.reset();
        manager.reset();
    }

    int selectedId() { return context->getSelectedProfile()->getProfileId(); }

    // Declared before the controller that is constructed with it, so it is destroyed after it.
    NpeEffect effect{0, android::String16("SvService")};
    std::unique_ptr<DeviceDir> device;
    std::unique_ptr<SvContextManager> manager;
    // Borrowed from the manager, so it must not be used once the manager is reset.
    SvContext* context = nullptr;
    std::unique_ptr<RecordingController> controller;
};

TEST_F(NpeControllerTest, Register_WhenContextLoaded_SendsEveryDeviceInAscendingSections) {
    // Read before booting, because registration already sends. Comparing with this value avoids
    // relying on an absolute version, which earlier tests may have raised.
    const int32_t versionBefore = storeVersion();
    boot();

    auto commands = controller->take();
    ASSERT_EQ(commands.size(), 1u);
    const std::vector<Entry>& entries = commands[0];
    // Six devices with 39 entries each and 12 for the default device: 6 * 39 + 12 = 246.
    EXPECT_EQ(entries.size(), 246u);
    EXPECT_EQ(sectionsOf(entries), kFullSections);
    // One command raises the version by one, however many entries it carries.
    EXPECT_EQ(storeVersion(), versionBefore + 1);

    // Each device translates with the endpoint kind of its port's tuning; only the speaker gets
    // the mix matrix.
    const std::vector<std::pair<uint32_t, std::vector<int32_t>>> kDom = {
            {0x2, {1, 0, 0, 16384, 0, 0, 16384}},
            {0x8, {1, 1, 0}},
            {0x80, {1, 1, 0}},
            {0x400, {1, 2, 0}},
            {0x4000, {1, 1, 0}},
            {0x8000, {1, 2, 0}},
    };
    for (const auto& [dev, values] : kDom) {
        SCOPED_TRACE(dev);
        const Entry* dom = find(entries, dev, "DOM");
        ASSERT_NE(dom, nullptr);
        EXPECT_EQ(dom->values, values);
    }

    const auto stored = storeContent();
    for (const Entry& e : entries) {
        EXPECT_EQ(stored.at(e.device).at(e.code), e.values) << e;
    }
}

TEST_F(NpeControllerTest, SetNpeEffect_SendsTheCompleteStateAgain) {
    boot();
    const std::vector<Entry> first = controller->take().at(0);

    NpeEffect replacement(0, android::String16("SvService"));
    // No value has changed, yet everything must go out: a new effect has received none of the
    // earlier entries.
    controller->setNpeEffect(replacement, *context);

    auto commands = controller->take();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(sectionsOf(commands[0]), kFullSections);
    EXPECT_EQ(commands[0], first);
}

TEST_F(NpeControllerTest, GeqGainEdit_SendsOnlyTheDefaultDeviceGeqEntries) {
    boot();
    // Discards the command from booting, so that the next take() returns just what the edit sends.
    controller->take();
    const std::vector<int32_t> frequencies =
            context->getProfileGeqParameter(selectedId(), GEQ_FREQUENCY);
    ASSERT_EQ(frequencies.size(), 20u);
    std::vector<int32_t> gains(20);
    for (int i = 0; i < 20; ++i) {
        // Runs from -96 at index 0 to 94 at index 19. No two gains are equal, so a misplaced band
        // would be noticed.
        gains[i] = 10 * i - 96;
    }

    context->setProfileGeqParameter(selectedId(), GEQ_GAIN, gains);

    auto commands = controller->take();
    ASSERT_EQ(commands.size(), 1u);
    // The entry holds the count, 20 frequencies and 20 gains, 41 values in all. Editing the gains
    // therefore resends the frequencies too, and VCBF goes along although its values are the same.
    std::vector<int32_t> gebs = {20};
    gebs.insert(gebs.end(), frequencies.begin(), frequencies.end());
    gebs.insert(gebs.end(), gains.begin(), gains.end());
    const std::vector<Entry> expected = {{kDefault, "GEBS", gebs}, {kDefault, "VCBF", frequencies}};
    EXPECT_EQ(commands[0], expected);
}

TEST_F(NpeControllerTest, EndpointEdit_SendsTheDevicesOfEveryPortUsingThatEndpointKind) {
    boot();
    controller->take();

    context->setProfileParameter(selectedId(), Endpoint::HEADPHONE, DIALOG_ENHANCER_AMOUNT, {9});

    // One announcement per port with a headphone tuning: headphone port, Bluetooth, USB.
    auto commands = controller->take();
    // The outer list holds commands and the inner ones entries, so a single command with all three
    // entries would not match.
    const std::vector<std::vector<Entry>> expected = {
            {{0x8, "DEA", {9}}}, {{0x80, "DEA", {9}}}, {{0x4000, "DEA", {9}}}};
    EXPECT_EQ(commands, expected);
}

TEST_F(NpeControllerTest, HeadphoneTuningChange_SendsOnlyChangedEntriesOfTheHeadphoneDevice) {
    boot();
    controller->take();
    // The snapshot has to be taken before the tuning changes, because sending overwrites the
    // stored values.
    const auto before = storeContent();

    // A device of the speaker port whose tuning is a mono speaker tuning with its own mix
    // matrix.
    ASSERT_TRUE(context->setSelectedTuning(Port::HEADPHONE_PORT, "internal_speaker_mono"));

    auto commands = controller->take();
    ASSERT_EQ(commands.size(), 1u);
    ASSERT_FALSE(commands[0].empty());
    for (const Entry& e : commands[0]) {
        EXPECT_EQ(e.device, 0x8u) << e;
        EXPECT_NE(before.at(0x8).at(e.code), e.values) << "unchanged entry sent: " << e;
    }
    const Entry* dom = find(commands[0], 0x8, "DOM");
    ASSERT_NE(dom, nullptr);
    // The second number was 1 after booting and is now 0, the speaker kind, which also brings in
    // the four mix matrix values.
    EXPECT_EQ(dom->values, (std::vector<int32_t>{1, 0, 0, 8192, 8192, 8192, 8192}));
}

TEST_F(NpeControllerTest, SelectProfile_SendsTheNewProfilesPresets) {
    boot();
    controller->take();

    context->setSelectedProfile(1);  // "Movie", on the warm IEQ preset

    auto commands = controller->take();
    ASSERT_EQ(commands.size(), 1u);
    const Entry* ieqId = find(commands[0], kDefault, "IEID");
    ASSERT_NE(ieqId, nullptr);
    EXPECT_EQ(ieqId->values, std::vector<int32_t>{WARM});
    EXPECT_NE(find(commands[0], kDefault, "IEBS"), nullptr);
    EXPECT_NE(find(commands[0], kDefault, "GEBS"), nullptr);
}

// The actions run in table order on one booted context, so the effect switch made by the third is
// still in force during the fourth.
TEST_F(NpeControllerTest, AnnouncementThatChangesNoEffectiveValue_SendsNothing) {
    const std::vector<std::pair<const char*, std::function<void(SvContext&)>>> kCases = {
            {"reset of the unmodified selected profile",
             [](SvContext& c) { c.resetProfile(c.getSelectedProfile()->getProfileId()); }},
            {"reload of every profile", [](SvContext& c) { c.reloadAllProfile(); }},
            {"effect switched off", [](SvContext& c) { c.setNpeOn(!c.getNpeOn()); }},
            {"endpoint edit to the stored value",
             [](SvContext& c) {
                 // The stored value differs from the effective one only where a tuning
                 // overrides it; the dialog enhancer amount is the endpoint's own.
                 const int id = c.getSelectedProfile()->getProfileId();
                 // Reading the value first and writing it back makes the edit a real call that
                 // carries no difference.
                 auto values = c.getProfileParameter(id, Endpoint::SPEAKER, DIALOG_ENHANCER_AMOUNT);
                 c.setProfileParameter(id, Endpoint::SPEAKER, DIALOG_ENHANCER_AMOUNT, values);
             }},
    };
    boot();
    for (const auto& [name, action] : kCases) {
        SCOPED_TRACE(name);
        controller->take();
        const int32_t version = storeVersion();

        action(*context);

        // An announcement may produce no command or an empty one; both count as sending nothing.
        for (const auto& command : controller->take()) {
            EXPECT_TRUE(command.empty()) << command.size() << " entries, first " << command[0];
        }
        // Even an empty command must leave the store's version alone.
        EXPECT_EQ(storeVersion(), version);
    }
}

TEST_F(NpeControllerTest, Load_WhenHdmiHasNoTuning_LogsAndSendsTheOtherDevices) {
    // Created before booting, since the messages are logged while the context loads and the
    // controller registers.
    VerboseLogCapture log;
    boot(sampleWith("<device_id id=\"hdmi\" endpoint_port=\"hdmi\"/>", ""));

    const auto messages = log.messages("NpeController");
    EXPECT_NE(std::find(messages.begin(), messages.end(), "E No tuning found for port : hdmi"),
              messages.end());
    // Without a tuning the port has no profile endpoint either, so the HDMI device has no
    // value to send; every other device is sent in full.
    EXPECT_NE(
            std::find(messages.begin(), messages.end(), "E No profile endpoint found for port : 1"),
            messages.end());
    auto commands = controller->take();
    ASSERT_EQ(commands.size(), 1u);
    auto expected = kFullSections;
    // Index 3 is the 0x400 section, the HDMI device. The other sections must keep their order and
    // full counts.
    expected.erase(expected.begin() + 3);
    EXPECT_EQ(sectionsOf(commands[0]), expected);
}

}  // namespace
}  // namespace nuvora
