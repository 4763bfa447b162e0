/*
 * Tests ProfileContext, which holds one profile with its endpoints and GEQ preset in memory and
 * moves them to and from the database through a Provider. The tests start from a freshly populated
 * database, edit the loaded objects directly and then check the modification queries, the selected
 * presets or the saved rows. Edits stay in memory until save(), so a second Provider on the same
 * directory is opened to see what was stored. load() has to come first: until then getProfile()
 * and getProfileEndpoint() return null.
 */
#include "core/context/ProfileContext.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/database/Provider.h"
#include "tests/core/context/ContextTestSupport.h"

namespace nuvora {
namespace {

using context_test::Device;
using ValueList = ParameterValues::ValueList;

// Profiles of the sample tuning file used below.
constexpr int kSmart = 0;  // IEQ on, balanced
constexpr int kMovie = 1;  // IEQ on, warm
constexpr int kVoice = 4;  // IEQ off

class ProfileContextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        device.installPopulatedDatabase();
        provider = openProvider();
    }

    std::unique_ptr<Provider> openProvider() {
        // A new provider on the same directory starts from the stored rows, so it does not see
        // unsaved edits made through another one.
        auto p = std::make_unique<Provider>(device.dbDir());
        EXPECT_EQ(p->init(), 0);
        return p;
    }

    // The context works through the raw pointer to p, so the provider must outlive the returned
    // object.
    std::unique_ptr<ProfileContext> loaded(Provider& p, int id) {
        auto context = std::make_unique<ProfileContext>(&p, id);
        context->load();
        return context;
    }

    // Declared before provider because members are destroyed in reverse order: the directory is
    // still there when the provider goes.
    Device device;
    std::unique_ptr<Provider> provider;
};

// Expected answers of the three queries. In the cases below profileSpecific covers profile values,
// endpoint values and the chosen IEQ preset, geq covers the gains, and any is true when either of
// them is.
struct Modified {
    bool any;
    bool profileSpecific;
    bool geq;
};

void expectModified(ProfileContext& context, Modified expected) {
    EXPECT_EQ(context.isModified(), expected.any);
    EXPECT_EQ(context.isProfileSpecificSettingsModified(), expected.profileSpecific);
    EXPECT_EQ(context.isGeqModified(), expected.geq);
}

TEST_F(ProfileContextTest, Load_WhenDatabaseFreshlyPopulated_NothingIsModified) {
    for (int id = 0; id < provider->getNumOfProfiles(); ++id) {
        SCOPED_TRACE(id);
        auto context = loaded(*provider, id);
        ASSERT_NE(context->getProfile(), nullptr);
        EXPECT_EQ(context->getProfile()->getProfileId(), id);
        EXPECT_NE(context->getSelectedGeqPreset(), nullptr);
        for (Endpoint e : {Endpoint::SPEAKER, Endpoint::HEADPHONE, Endpoint::OTHER}) {
            ASSERT_NE(context->getProfileEndpoint(e), nullptr);
            EXPECT_EQ(context->getProfileEndpoint(e)->getEndpoint(), e);
        }
        expectModified(*context, {false, false, false});
    }
}

TEST_F(ProfileContextTest, IsModified_BeforeLoad_IsFalse) {
    ProfileContext context(provider.get(), kSmart);
    EXPECT_EQ(context.getProfile(), nullptr);
    EXPECT_EQ(context.getProfileEndpoint(Endpoint::SPEAKER), nullptr);
    // With nothing loaded there is nothing to compare, and the queries must answer false instead
    // of following a null profile.
    expectModified(context, {false, false, false});
}

TEST_F(ProfileContextTest, ModificationTests_WhenOneThingIsEdited_ReportWhatDiffers) {
    struct Case {
        const char* name;
        std::function<void(ProfileContext&)> edit;
        Modified expected;
    };
    const Case cases[] = {
            {"one GEQ gain",
             [](ProfileContext& c) {
                 ValueList gains = c.getSelectedGeqPreset()->values.at(GEQ_GAIN);
                 // Values are stored as one list per parameter, so a single gain is changed in a
                 // copy and the whole list is set again.
                 gains[3] += 12;
                 c.getSelectedGeqPreset()->set(GEQ_GAIN, gains);
             },
             {true, false, true}},
            {"headphone dialog enhancer amount",
             [](ProfileContext& c) {
                 c.getProfileEndpoint(Endpoint::HEADPHONE)->set(DIALOG_ENHANCER_AMOUNT, {9});
             },
             {true, true, false}},
            {"profile IEQ amount",
             [](ProfileContext& c) { c.getProfile()->set(IEQ_AMOUNT, {3}); },
             {true, true, false}},
            {"selected IEQ preset",
             [](ProfileContext& c) { c.getProfile()->setSelectedIeqPreset(DETAILED); },
             {true, true, false}},
            {"value list made longer",
             [](ProfileContext& c) {
                 // The existing values stay the same and just the length differs, so a comparison
                 // limited to the common elements would miss this edit.
                 ValueList amount = c.getProfile()->values.at(IEQ_AMOUNT);
                 amount.push_back(0);
                 c.getProfile()->set(IEQ_AMOUNT, amount);
             },
             {true, true, false}},
            // The name is not part of a profile's settings.
            {"profile name",
             [](ProfileContext& c) { c.getProfile()->setName("Renamed"); },
             {false, false, false}},
            {"same value stored again",
             [](ProfileContext& c) {
                 c.getProfile()->set(IEQ_AMOUNT, c.getProfile()->values.at(IEQ_AMOUNT));
             },
             {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A provider of its own keeps the edits of one case out of the next, which expects the
        // stored values.
        auto fresh = openProvider();
        auto context = loaded(*fresh, kSmart);
        c.edit(*context);
        expectModified(*context, c.expected);
    }
}

TEST_F(ProfileContextTest, GetSelectedIeqPreset_FollowsIeqEnable) {
    struct Case {
        int profile;
        const char* enable;  // nullptr: keep the tuning file's value
        ValueList enableValue;
        PresetType expected;
    };
    // The first element decides: {7, 0} counts as on because 7 is not zero, while {0} and an empty
    // list count as off. Off gives the preset of type OFF, not null.
    const Case cases[] = {
            {kMovie, nullptr, {}, WARM},      {kMovie, "[0]", {0}, OFF},
            {kMovie, "[1]", {1}, WARM},       {kMovie, "[]", {}, OFF},
            {kMovie, "[7, 0]", {7, 0}, WARM}, {kVoice, nullptr, {}, OFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.profile) + " " + (c.enable ? c.enable : "as loaded"));
        auto fresh = openProvider();
        auto context = loaded(*fresh, c.profile);
        if (c.enable != nullptr) {
            context->getProfile()->set(IEQ_ENABLE, c.enableValue);
        }
        IeqPreset* preset = context->getSelectedIeqPreset();
        ASSERT_NE(preset, nullptr);
        EXPECT_EQ(preset->getType(), c.expected);
        // Compares pointers: the context hands out the provider's own preset object, not a copy.
        EXPECT_EQ(preset, fresh->loadIeqPreset(c.expected));
    }
}

TEST_F(ProfileContextTest, Reset_ChangesMemoryOnlyUntilSaved) {
    auto context = loaded(*provider, kSmart);
    const ValueList original =
            context->getProfileEndpoint(Endpoint::HEADPHONE)->values.at(DIALOG_ENHANCER_AMOUNT);
    context->getProfileEndpoint(Endpoint::HEADPHONE)->set(DIALOG_ENHANCER_AMOUNT, {11});
    context->getProfile()->setSelectedIeqPreset(WARM);
    // The parentheses matter: this is 20 gains of 48, while braces would make a list of the two
    // values 20 and 48.
    context->getSelectedGeqPreset()->set(GEQ_GAIN, ValueList(20, 48));
    // Stores the edits first, so that after reset() the values in memory and those in the database
    // differ.
    context->save();

    context->reset();
    expectModified(*context, {false, false, false});
    EXPECT_EQ(context->getProfile()->getSelectedIeqPreset(), BALANCED);
    EXPECT_EQ(context->getProfileEndpoint(Endpoint::HEADPHONE)->values.at(DIALOG_ENHANCER_AMOUNT),
              original);

    {
        // The database still holds the saved edits.
        auto other = openProvider();
        auto stored = loaded(*other, kSmart);
        EXPECT_EQ(
                stored->getProfileEndpoint(Endpoint::HEADPHONE)->values.at(DIALOG_ENHANCER_AMOUNT),
                ValueList{11});
        EXPECT_EQ(stored->getProfile()->getSelectedIeqPreset(), WARM);
        // Modified means different from the defaults, not from the last save, so a context loaded
        // from the saved edits reports all three.
        expectModified(*stored, {true, true, true});
    }

    // Writes the reset values over the stored edits; a later load then finds nothing modified.
    context->save();
    auto other = openProvider();
    expectModified(*loaded(*other, kSmart), {false, false, false});
}

TEST_F(ProfileContextTest, ResetGeq_KeepsOtherEdits) {
    auto context = loaded(*provider, kSmart);
    context->getSelectedGeqPreset()->set(GEQ_GAIN, ValueList(20, -48));
    context->getProfile()->set(IEQ_AMOUNT, {1});
    expectModified(*context, {true, true, true});

    // Takes back the gains alone. The IEQ amount edit remains, which keeps any and profileSpecific
    // true.
    context->resetGeq();
    expectModified(*context, {true, true, false});
}

TEST_F(ProfileContextTest, Load_AfterEditsWithoutSave_RestoresStoredValues) {
    auto context = loaded(*provider, kSmart);
    Profile* profile = context->getProfile();
    profile->set(IEQ_AMOUNT, {1});
    context->load();
    // load() refreshes the Profile in place, so a pointer fetched earlier stays usable and shows
    // the stored values.
    EXPECT_EQ(context->getProfile(), profile);
    expectModified(*context, {false, false, false});
}

// A provider that records the order in which endpoints are saved instead of writing them.
class SaveRecordingProvider : public Provider {
  public:
    explicit SaveRecordingProvider(const std::string& dir) : Provider(dir) {}
    // Overrides the endpoint overload alone; reached through a Provider pointer, the other saves
    // still run as in the base class.
    void save(ProfileEndpoint* p) override { saved.push_back(p->getEndpoint()); }

    std::vector<Endpoint> saved;
};

// The rows a save rewrites go to the end of their table in the order of the saves, so the
// endpoints are saved in the order of their kind, the same on every run.
TEST_F(ProfileContextTest, Save_WritesTheEndpointsInTheOrderOfTheirKind) {
    SaveRecordingProvider recording(device.dbDir());
    ASSERT_EQ(recording.init(), 0);
    ProfileContext context(&recording, kSmart);
    context.load();
    context.save();
    EXPECT_EQ(recording.saved,
              (std::vector<Endpoint>{Endpoint::SPEAKER, Endpoint::HEADPHONE, Endpoint::OTHER}));
}

}  // namespace
}  // namespace nuvora
