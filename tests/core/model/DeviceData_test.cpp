/*
 * Checks the container that gathers a device's version texts, presets, profiles, endpoints and
 * tunings. Each collection setter takes a list of pointers, drops nulls, sorts the rest and keeps
 * its own list, while the entities themselves stay with the caller. The tests therefore build
 * entities on the stack and compare the pointers that the getters return. validateData then works
 * through the stored profiles and may change them in place, so the profiles must be set before it
 * is called.
 */
#include "core/model/DeviceData.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace nuvora {
namespace {

using List = std::vector<int32_t>;

TEST(DeviceDataTest, Fresh_HasEmptyStringsAndCollections) {
    DeviceData data;
    EXPECT_EQ(data.getFormatVersion(), "");
    EXPECT_EQ(data.getToolVersion(), "");
    EXPECT_EQ(data.getSignature(), "");
    EXPECT_TRUE(data.getIeqPresets().empty());
    EXPECT_TRUE(data.getGeqPresets().empty());
    EXPECT_TRUE(data.getProfiles().empty());
    EXPECT_TRUE(data.getProfileEndpoints().empty());
    EXPECT_TRUE(data.getTunings().empty());
    EXPECT_TRUE(data.getDeviceTunings().empty());
}

TEST(DeviceDataTest, StringSetters_ReplaceTheText) {
    DeviceData data;
    data.setFormatVersion("1.2.3");
    data.setToolVersion("4.5.6");
    data.setSignature("d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(data.getFormatVersion(), "1.2.3");
    EXPECT_EQ(data.getToolVersion(), "4.5.6");
    EXPECT_EQ(data.getSignature(), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(DeviceDataTest, CollectionSetters_CopyTheGivenListInKeyOrder) {
    Profile a(0, "a", OFF), b(1, "b", OFF), c(2, "c", OFF);
    DeviceData data;
    data.setProfiles({&c, &a, &b});
    EXPECT_EQ(data.getProfiles(), (std::vector<Profile*>{&a, &b, &c}));
    // Adding to the caller's vector after the call shows that the container holds its own list of
    // pointers, not a view of this one.
    std::vector<Profile*> replacement{&c};
    data.setProfiles(replacement);
    replacement.push_back(&a);
    EXPECT_EQ(data.getProfiles(), std::vector<Profile*>{&c});

    // Feeds the getter's result straight back into the setter. If the getter hands out the stored
    // list itself, a setter that cleared its list before reading the argument would end up empty
    // here.
    data.setProfiles(data.getProfiles());
    EXPECT_EQ(data.getProfiles(), std::vector<Profile*>{&c});

    // Each kind by its identity first, then by its content; nulls are dropped.
    IeqPreset warm(WARM), off(OFF);
    // Two presets share profile 0 and differ only in GEQ_GAIN, 1 against 2. They are passed with
    // the louder one first, so the expected order geq0, geq0Louder, geq2 shows that content breaks
    // the tie.
    GeqPreset geq2(2), geq0(0), geq0Louder(0);
    geq0.set(GEQ_GAIN, {1});
    geq0Louder.set(GEQ_GAIN, {2});
    ProfileEndpoint other0(0, Endpoint::OTHER), speaker1(1, Endpoint::SPEAKER),
            speaker0(0, Endpoint::SPEAKER);
    Tuning tb("b", Endpoint::SPEAKER, false), ta("a", Endpoint::HEADPHONE, true);
    // Both hdmi entries have the same device and port, so the tuning name decides and "a" comes
    // before "b".
    DeviceTuning usb("usb", "usb", "t"), hdmiB("hdmi", "hdmi", "b"), hdmiA("hdmi", "hdmi", "a");
    data.setIeqPresets({&warm, nullptr, &off});
    data.setGeqPresets({&geq0Louder, &geq2, &geq0});
    data.setProfileEndPoints({&speaker1, &other0, &speaker0});
    data.setTunings({&tb, &ta});
    data.setDeviceTunings({&usb, &hdmiB, &hdmiA});
    EXPECT_EQ(data.getIeqPresets(), (std::vector<IeqPreset*>{&off, &warm}));
    EXPECT_EQ(data.getGeqPresets(), (std::vector<GeqPreset*>{&geq0, &geq0Louder, &geq2}));
    // The profile number is compared before the endpoint: both entries of profile 0 precede
    // speaker1, and within profile 0 the speaker precedes other.
    EXPECT_EQ(data.getProfileEndpoints(),
              (std::vector<ProfileEndpoint*>{&speaker0, &other0, &speaker1}));
    EXPECT_EQ(data.getTunings(), (std::vector<Tuning*>{&ta, &tb}));
    EXPECT_EQ(data.getDeviceTunings(), (std::vector<DeviceTuning*>{&hdmiA, &hdmiB, &usb}));
}

TEST(DeviceDataTest, Destructor_LeavesTheListedEntitiesAlive) {
    // The entities live on the stack: deleting one would be caught by the sanitizer build.
    Profile profile(0, "p", WARM);
    Tuning tuning("t", Endpoint::SPEAKER, false);
    {
        auto data = std::make_unique<DeviceData>();
        data->setProfiles({&profile});
        data->setTunings({&tuning});
    }
    EXPECT_EQ(profile.getName(), "p");
    EXPECT_EQ(tuning.getName(), "t");
}

TEST(DeviceDataTest, ValidateData_SelectsOffWhenIeqIsDisabled) {
    const struct {
        const char* what;
        std::optional<List> ieqEnable;
        PresetType selected;
        bool dirty;
    } cases[] = {
            {"disabled", List{0}, OFF, true},
            {"enabled", List{1}, WARM, false},
            {"first value decides", List{0, 1}, OFF, true},
            {"other non-zero", List{-1}, WARM, false},
            {"empty list", List{}, WARM, false},
            {"no value", std::nullopt, WARM, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The constructor with a leading id gives a clean profile, so a dirty flag seen later can
        // only come from validateData.
        Profile profile(10, 1, "p", WARM);
        if (c.ieqEnable) {
            // Written straight into the map because set() would mark the profile dirty and spoil
            // the check below.
            profile.values[IEQ_ENABLE] = *c.ieqEnable;
        }
        // Taken after the optional entry is in place. In the "no value" case the map must still
        // lack IEQ_ENABLE afterwards, which a lookup through operator[] would break by inserting
        // an empty list.
        const ParameterValues::ValueMap before = profile.values;
        DeviceData data;
        data.setProfiles({&profile});
        data.validateData();
        EXPECT_EQ(profile.getSelectedIeqPreset(), c.selected);
        EXPECT_EQ(profile.isDirty(), c.dirty);
        // Validation must never add entries: they would change the profile's stored row.
        EXPECT_EQ(profile.values, before);
    }
}

// The profile that needs the change comes first and the one that must keep BALANCED second, so
// each outcome has to follow from that profile's own IEQ_ENABLE value.
TEST(DeviceDataTest, ValidateData_ChecksEveryProfile) {
    Profile off(0, "a", DETAILED), on(1, "b", BALANCED);
    off.set(IEQ_ENABLE, {0});
    on.set(IEQ_ENABLE, {1});
    DeviceData data;
    data.setProfiles({&off, &on});
    data.validateData();
    EXPECT_EQ(off.getSelectedIeqPreset(), OFF);
    EXPECT_EQ(on.getSelectedIeqPreset(), BALANCED);
}

}  // namespace
}  // namespace nuvora
