/*
 * Pins down how the stored entities behave: which parameters each accepts, what their constructors
 * set, what counts as equal and how they turn into text. Tunings, profiles, profile endpoints and
 * the two kinds of preset are all handled through ParameterValues, which supplies the id, dirty
 * flag and value map; each adds its own fields and its own set of valid parameters. The dirty flag
 * depends on the constructor used and on later setters, so many tests start from a form with an
 * explicit id to get a clean object. Equality looks at content and ignores the row id, while the
 * text form includes it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/model/DeviceTuning.h"
#include "core/model/GeqPreset.h"
#include "core/model/IeqPreset.h"
#include "core/model/Profile.h"
#include "core/model/ProfileEndpoint.h"
#include "core/model/Tuning.h"

namespace nuvora {
namespace {

using List = std::vector<int32_t>;

// The five sets must split the parameters without gaps or overlaps: 44 + 15 + 8 + 3 + 2 = 72.
// Moving a parameter from one entity to another means changing two of these sizes.
TEST(EntitiesTest, ValidParams_PartitionTheParameters) {
    const struct {
        const char* owner;
        const ParameterSet& params;
        size_t size;
    } sets[] = {
            {"Tuning", Tuning::kValidParams, 44},
            {"ProfileEndpoint", ProfileEndpoint::kValidParams, 15},
            {"Profile", Profile::kValidParams, 8},
            {"IeqPreset", IeqPreset::kValidParams, 3},
            {"GeqPreset", GeqPreset::kValidParams, 2},
    };
    ParameterSet seen;
    for (const auto& s : sets) {
        SCOPED_TRACE(s.owner);
        EXPECT_EQ(s.params.size(), s.size);
        // Compared with the union of all earlier sets, so an overlap is reported under the later
        // of the two owners.
        EXPECT_TRUE((seen & s.params).empty());
        seen = seen | s.params;
    }
    // Disjoint sets of the right sizes could still include a wrong member; equality with the full
    // set rules that out.
    EXPECT_EQ(seen, ParameterSet::all());

    // Parameters whose home is easy to confuse.
    EXPECT_TRUE(Tuning::kValidParams.contains(VOLUME_MODELER_CALIBRATION));
    EXPECT_TRUE(Profile::kValidParams.contains(VOLUME_MODELER_ENABLE));
    EXPECT_TRUE(ProfileEndpoint::kValidParams.contains(BASS_ENHANCER_ENABLE));
    EXPECT_TRUE(ProfileEndpoint::kValidParams.contains(VIRTUAL_BASS_ENABLE));
    EXPECT_TRUE(IeqPreset::kValidParams.contains(IEQ_ID));
}

// The valid sets are read by static initialisers elsewhere in the library.
static_assert(Tuning::kValidParams.contains(ORIENTATION));
// Evaluated by the compiler, so putting the name table's entries out of order stops the build
// instead of failing a test run.
static_assert(Tuning::kEndpNameToEndpoint.isOrdered());

// Without an id an entity reports -1 and is dirty; with one it reports that id and is normally
// clean. The IEQ preset is the exception: it is dirty even when built with id 6, so code that
// relies on the flag after loading must clear it itself.
TEST(EntitiesTest, Constructors_SetIdAndDirtyFlag) {
    const struct {
        const char* what;
        std::function<std::unique_ptr<ParameterValues>()> make;
        int64_t id;
        bool dirty;
    } cases[] = {
            {"new tuning", [] { return std::make_unique<Tuning>("t", Endpoint::SPEAKER, true); },
             -1, true},
            {"stored tuning",
             [] { return std::make_unique<Tuning>(5, "t", Endpoint::SPEAKER, true, false); }, 5,
             false},
            {"new IEQ preset", [] { return std::make_unique<IeqPreset>(WARM); }, -1, true},
            {"stored IEQ preset", [] { return std::make_unique<IeqPreset>(6, WARM); }, 6, true},
            {"new GEQ preset", [] { return std::make_unique<GeqPreset>(2); }, -1, true},
            {"stored GEQ preset", [] { return std::make_unique<GeqPreset>(7, 2); }, 7, false},
            {"new profile", [] { return std::make_unique<Profile>(1, "p", BALANCED); }, -1, true},
            {"stored profile", [] { return std::make_unique<Profile>(8, 1, "p", BALANCED); }, 8,
             false},
            {"new profile endpoint",
             [] { return std::make_unique<ProfileEndpoint>(1, Endpoint::HEADPHONE); }, -1, true},
            {"stored profile endpoint",
             [] { return std::make_unique<ProfileEndpoint>(9, 1, Endpoint::HEADPHONE); }, 9, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each entity is made inside the loop and read through the base type, so the id and flag
        // are checked as generic code would see them.
        auto entity = c.make();
        EXPECT_EQ(entity->getId(), c.id);
        EXPECT_EQ(entity->isDirty(), c.dirty);
    }

    // Device tunings follow the same rule: three texts alone give id -1 and a dirty object, a
    // leading id gives a clean one.
    DeviceTuning fresh("spk", "internal_speaker", "t");
    EXPECT_EQ(fresh.getId(), -1);
    EXPECT_TRUE(fresh.isDirty());
    DeviceTuning stored(3, "spk", "internal_speaker", "t");
    EXPECT_EQ(stored.getId(), 3);
    EXPECT_FALSE(stored.isDirty());
}

// The form without an id takes no read-only argument and yields a read-only tuning; only the
// longer form lets the caller choose.
TEST(EntitiesTest, Tuning_KeepsFieldsAndReadonlyFlag) {
    Tuning fresh("spk_tuning", Endpoint::HEADPHONE, true);
    EXPECT_EQ(fresh.getName(), "spk_tuning");
    EXPECT_EQ(fresh.getEndpoint(), Endpoint::HEADPHONE);
    EXPECT_TRUE(fresh.isMono());
    EXPECT_TRUE(fresh.isReadonly());

    Tuning stored(4, "t", Endpoint::OTHER, false, false);
    EXPECT_FALSE(stored.isReadonly());
    EXPECT_FALSE(stored.isMono());
}

TEST(EntitiesTest, TuningSetEndpoint_TakesOnlyKnownNamesAndLeavesDirtyFlag) {
    const struct {
        const char* text;
        Endpoint result;
    } cases[] = {
            {"speaker", Endpoint::SPEAKER}, {"headphone", Endpoint::HEADPHONE},
            {"other", Endpoint::OTHER},     {"Speaker", Endpoint::HEADPHONE},
            {"", Endpoint::HEADPHONE},      {"internal_speaker", Endpoint::HEADPHONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts on HEADPHONE so that rejected text shows up as an unchanged endpoint. "Speaker"
        // leaves HEADPHONE in place because matching is case-sensitive, and "internal_speaker"
        // does so because it names a port, not an endpoint.
        Tuning t(1, "t", Endpoint::HEADPHONE, false, true);
        t.setEndpoint(c.text);
        EXPECT_EQ(t.getEndpoint(), c.result);
        // Neither setter touches the dirty flag, unlike the setters of Profile. Code that must
        // have such a change written has to call setDirty itself.
        t.setMono(true);
        EXPECT_TRUE(t.isMono());
        EXPECT_FALSE(t.isDirty());
    }
}

TEST(EntitiesTest, IeqPreset_HoldsItsTypeUnderIeqId) {
    IeqPreset preset(WARM);
    EXPECT_EQ(preset.getType(), WARM);
    // The type is kept as an ordinary value, WARM as the list {2}, so comparing the value maps of
    // two presets also compares their types.
    EXPECT_EQ(preset.values, (ParameterValues::ValueMap{{IEQ_ID, {2}}}));
    EXPECT_TRUE(preset.isDirty());
    // IEQ_ID is in the map but gets no value line of its own, since the type line already carries
    // it.
    EXPECT_EQ(preset.toString(), "id=-1\ntype=warm\n");
}

TEST(EntitiesTest, Profile_StartsOnItsOwnGeqPresetAndSettersMarkDirty) {
    Profile profile(9, 3, "Music", DETAILED);
    EXPECT_EQ(profile.getProfileId(), 3);
    // The constructor has no argument for the selected GEQ preset; it starts out equal to the
    // profile number, here 3.
    EXPECT_EQ(profile.getSelectedGeqPreset(), 3);
    EXPECT_EQ(profile.getSelectedIeqPreset(), DETAILED);
    EXPECT_EQ(profile.getName(), "Music");

    const std::vector<std::function<void(Profile&)>> setters = {
            [](Profile& p) { p.setName("Movie"); },
            [](Profile& p) { p.setSelectedIeqPreset(OFF); },
            [](Profile& p) { p.setSelectedGeqPreset(0); },
    };
    for (size_t i = 0; i < setters.size(); ++i) {
        SCOPED_TRACE(i);
        // A new clean profile for each setter, because the flag stays set once raised and the
        // first setter would otherwise hide a later one that fails to raise it.
        Profile p(9, 3, "Music", DETAILED);
        setters[i](p);
        EXPECT_TRUE(p.isDirty());
    }
    profile.setName("Movie");
    profile.setSelectedIeqPreset(OFF);
    profile.setSelectedGeqPreset(0);
    EXPECT_EQ(profile.getName(), "Movie");
    EXPECT_EQ(profile.getSelectedIeqPreset(), OFF);
    EXPECT_EQ(profile.getSelectedGeqPreset(), 0);
}

// Equality covers the profile number, the selected IEQ preset and the value map. A renamed
// profile, or one pointing to another GEQ preset, still counts as equal, so equals cannot be used
// to detect those changes.
TEST(EntitiesTest, ProfileEquals_IgnoresNameSelectedGeqIdAndDirty) {
    Profile base(1, 2, "Music", WARM);
    base.set(IEQ_AMOUNT, {5});

    const struct {
        const char* what;
        std::function<void(Profile&)> change;
        bool equal;
    } cases[] = {
            {"other name and id", [](Profile& p) { p.setName("Renamed"); }, true},
            {"other selected GEQ preset", [](Profile& p) { p.setSelectedGeqPreset(4); }, true},
            {"not dirty", [](Profile& p) { p.setDirty(false); }, true},
            {"other selected IEQ preset", [](Profile& p) { p.setSelectedIeqPreset(OFF); }, false},
            {"other value", [](Profile& p) { p.set(IEQ_AMOUNT, {6}); }, false},
            {"extra value", [](Profile& p) { p.set(IEQ_ENABLE, {1}); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Row id 77 against 1 in the base, so every case expected to be equal also shows that the
        // id is ignored.
        Profile other(77, 2, "Music", WARM);
        other.set(IEQ_AMOUNT, {5});
        c.change(other);
        EXPECT_EQ(base.equals(other), c.equal);
    }
    // Differs from the base in profile number, 3 against 2. The selected GEQ preset follows along
    // to 3, but the table above has shown that this field does not count.
    Profile otherProfileId(1, 3, "Music", WARM);
    otherProfileId.set(IEQ_AMOUNT, {5});
    EXPECT_FALSE(base.equals(otherProfileId));
    EXPECT_TRUE(base.equals(base));
}

// The matching pairs have different row ids, and each unequal partner changes a single owner field
// or the value list, so a failure points at one part of the comparison.
TEST(EntitiesTest, GeqAndEndpointEquals_CompareOwnerFieldsAndValues) {
    GeqPreset geq(1, 2);
    geq.set(GEQ_GAIN, {-1, 1});
    GeqPreset geqSame(8, 2);
    geqSame.set(GEQ_GAIN, {-1, 1});
    GeqPreset geqOtherProfile(1, 3);
    geqOtherProfile.set(GEQ_GAIN, {-1, 1});
    GeqPreset geqOtherValues(1, 2);
    // A list that is only a prefix, {-1} against {-1, 1}, must not compare equal.
    geqOtherValues.set(GEQ_GAIN, {-1});
    EXPECT_TRUE(geq.equals(geqSame));
    EXPECT_FALSE(geq.equals(geqOtherProfile));
    EXPECT_FALSE(geq.equals(geqOtherValues));

    ProfileEndpoint ep(2, Endpoint::SPEAKER);
    ep.set(VOLMAX_BOOST, {3});
    ProfileEndpoint epSame(5, 2, Endpoint::SPEAKER);
    epSame.set(VOLMAX_BOOST, {3});
    ProfileEndpoint epOtherEndpoint(2, Endpoint::HEADPHONE);
    epOtherEndpoint.set(VOLMAX_BOOST, {3});
    ProfileEndpoint epOtherProfile(3, Endpoint::SPEAKER);
    epOtherProfile.set(VOLMAX_BOOST, {3});
    EXPECT_TRUE(ep.equals(epSame));
    EXPECT_FALSE(ep.equals(epOtherEndpoint));
    EXPECT_FALSE(ep.equals(epOtherProfile));
}

// The database writes table rows from these texts by position, so every byte matters.
TEST(EntitiesTest, ToString_WritesTheFieldLinesThenTheValueText) {
    // Each row builds its entity inside a function, so it is only created when its case runs. The
    // field lines come first in a fixed order, then one line per value with a comma after every
    // element, the last included. An entity without values simply ends after its fields, and a
    // preset type outside the enumeration is written as an empty name rather than failing.
    const struct {
        const char* what;
        std::function<std::string()> text;
        std::string expected;
    } cases[] = {
            {"new tuning",
             [] {
                 Tuning t("spk", Endpoint::SPEAKER, true);
                 // Stored in the reverse of parameter order; the expected text lists
                 // audio_optimizer_enable first, so the order of the set calls must not show
                 // through.
                 t.set(OUTPUT_MIX_MATRIX, {-1, 0});
                 t.set(AUDIO_OPTIMIZER_ENABLE, {1});
                 return t.toString();
             },
             "id=-1\nname=spk\nendpoint=speaker\nmono=true\nreadonly=true\n"
             "audio_optimizer_enable=1,\noutput_mix_matrix=-1,0,\n"},
            {"stored tuning, no values",
             [] { return Tuning(12, "hp", Endpoint::HEADPHONE, false, false).toString(); },
             "id=12\nname=hp\nendpoint=headphone\nmono=false\nreadonly=false\n"},
            {"IEQ preset",
             [] {
                 IeqPreset p(3, DETAILED);
                 p.set(IEQ_TARGET, {-3, 0});
                 p.set(IEQ_FREQUENCY, {65, 136});
                 return p.toString();
             },
             "id=3\ntype=detailed\nieq_frequency=65,136,\nieq_target=-3,0,\n"},
            {"GEQ preset with an empty list",
             [] {
                 GeqPreset p(0);
                 // An empty list still produces a line, "geq_gain=", which keeps it distinct from
                 // a parameter that is absent.
                 p.set(GEQ_GAIN, {});
                 return p.toString();
             },
             "id=-1\nprofileId=0\ngeq_gain=\n"},
            {"profile",
             [] {
                 Profile p(7, 3, "Game Mode", BALANCED);
                 // A negative selection is stored and printed as it is; the setter applies no
                 // range check.
                 p.setSelectedGeqPreset(-2);
                 p.set(IEQ_AMOUNT, {-5});
                 return p.toString();
             },
             "id=7\nprofileId=3\nname=Game Mode\nselectedIeqPreset=balanced\n"
             "selectedGeqPreset=-2\nieq_amount=-5,\n"},
            {"profile endpoint",
             [] {
                 ProfileEndpoint e(2, Endpoint::HEADPHONE);
                 e.set(VIRTUALIZER_ENABLE, {1});
                 return e.toString();
             },
             "id=-1\nprofileId=2\nendpoint=headphone\nvirtualizer_enable=1,\n"},
            {"profile endpoint, no values",
             [] { return ProfileEndpoint(4, 1, Endpoint::OTHER).toString(); },
             "id=4\nprofileId=1\nendpoint=other\n"},
            {"device tuning has no final line feed",
             [] { return DeviceTuning("speaker", "internal_speaker", "tuning_a").toString(); },
             "id=-1\ndevice=speaker\nport=internal_speaker\ntuning=tuning_a"},
            {"unknown preset type gives an empty name",
             [] { return IeqPreset(static_cast<PresetType>(9)).toString(); }, "id=-1\ntype=\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.text(), c.expected);
    }
}

// Unlike set, checkAndUpdate consults the entity's valid parameters. GEQ_GAIN is refused by a
// profile and taken by a GEQ preset, and IEQ_ENABLE the other way round.
TEST(EntitiesTest, CheckAndUpdate_AcceptsOnlyTheEntitysOwnParameters) {
    Profile profile(1, "p", OFF);
    EXPECT_FALSE(profile.checkAndUpdate(GEQ_GAIN, {1}));
    EXPECT_TRUE(profile.checkAndUpdate(IEQ_ENABLE, {1}));
    GeqPreset geq(1);
    EXPECT_FALSE(geq.checkAndUpdate(IEQ_ENABLE, {1}));
    EXPECT_TRUE(geq.checkAndUpdate(GEQ_GAIN, {1}));
}

}  // namespace
}  // namespace nuvora
