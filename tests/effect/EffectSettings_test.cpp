// Reading the effect parameters into stage settings and designing the filters: what is used,
// what is left out or limited, and that no value makes an unusable filter.

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "effect/dsp/BandEqualizer.h"
#include "effect/dsp/EffectDesign.h"
#include "effect/dsp/EffectSettings.h"
#include "effect/dsp/ParameterSet.h"

namespace {

using nmsfx::Band;
using nmsfx::DeviceParameters;
using nmsfx::EffectSettings;
using State = EffectSettings::State;
using ::testing::HasSubstr;

// Twenty band centres in Hz, ascending and about a factor of 1.41 apart. The tests below rely on
// both the count and the positions: index 5 is 125 Hz, and index 3 is what the notes call band 4.
const std::vector<int32_t> kHz = {22,  31,   44,   63,   88,   125,  177,  250,  354,   500,
                                  707, 1000, 1414, 2000, 2828, 4000, 5657, 8000, 11314, 16000};

// N, N frequencies, N values.
std::vector<int32_t> bandEntry(const std::vector<int32_t>& hz, const std::vector<int32_t>& v) {
    // The leading count comes from hz alone, so v must be just as long or the entry is malformed.
    // Frequencies {100, 200} with values {1, 2} give {2, 100, 200, 1, 2}.
    std::vector<int32_t> e = {static_cast<int32_t>(hz.size())};
    e.insert(e.end(), hz.begin(), hz.end());
    e.insert(e.end(), v.begin(), v.end());
    return e;
}

// Every applied stage on, valid, flat.
DeviceParameters allOn() {
    std::vector<int32_t> zeros(kHz.size(), 0);
    // The 125 Hz band gets 32, which GEBS reads as 2 dB since its gains count in sixteenths of a
    // dB. The same list also serves IEBS.
    zeros[5] = 32;
    // AOBS has a second header value, the channel count, and one gain list per channel after the
    // shared frequencies: 2 + 20 + 10 x 20 = 222 values in all.
    std::vector<int32_t> aobs = {static_cast<int32_t>(kHz.size()), 10};
    aobs.insert(aobs.end(), kHz.begin(), kHz.end());
    aobs.insert(aobs.end(), 10 * kHz.size(), -16);
    return {{"GEON", {1}},   {"GEBS", bandEntry(kHz, zeros)},
            {"VCBF", kHz},   {"IEON", {1}},
            {"IEA", {16}},   {"IEBS", bandEntry(kHz, zeros)},
            {"BEON", {1}},   {"BEB", {96}},
            {"BECF", {120}}, {"BEW", {16}},
            {"AOON", {1}},   {"AOBS", aobs}};
}

// Joins the notes one to a line, so that a substring match finds a note wherever it stands in the
// list and a failed state check can print them all.
std::string notesOf(const EffectSettings::Stage& s) {
    std::string all;
    for (const std::string& n : s.notes) {
        all += n + "\n";
    }
    return all;
}

TEST(EffectParameterSetTest, ForDevice_MergesTheDeviceOverTheDefaultDevice) {
    nmsfx::ParameterSet set;
    // Stored in lower case but found below as GEBS, so the case of a code must not matter between
    // set and forDevice.
    set.set(0x40000000, "gebs", {1, 1000, 16});
    set.set(0x40000000, "IEON", {1});
    set.set(0x2, "IEON", {0});
    set.set(0x2, "GEON", {1});
    // The merge goes entry by entry, not device by device: GEBS comes from the default, GEON from
    // device 0x2, and IEON, which both have, from 0x2.
    const DeviceParameters merged = set.forDevice(0x2);
    EXPECT_EQ(merged.at("GEBS"), (std::vector<int32_t>{1, 1000, 16}));
    EXPECT_EQ(merged.at("IEON"), std::vector<int32_t>{0}) << "the device's own entry wins";
    EXPECT_EQ(merged.at("GEON"), std::vector<int32_t>{1});
    // The default device gets its own two entries only; GEON of device 0x2 does not flow back into
    // it.
    EXPECT_EQ(set.forDevice(0x40000000).size(), 2u);
    EXPECT_TRUE(set.forDevice(0x8).count("GEBS")) << "a device without entries gets the default";
    // Asked after forDevice(0x8) has returned the defaults: has() tells of a device's own entries,
    // and a lookup must not create any.
    EXPECT_FALSE(set.has(0x8));
    EXPECT_TRUE(set.has(0x2));

    uint32_t d = 0;
    EXPECT_TRUE(nmsfx::ParameterSet::parseDevice("0x40000000", d));
    EXPECT_EQ(d, 0x40000000u);
    EXPECT_TRUE(nmsfx::ParameterSet::parseDevice("8", d));
    EXPECT_EQ(d, 8u);
    // In turn: nothing, a sign, a prefix without digits, trailing text, a value of 2^32 that is
    // one past the range, and a leading blank. strtoul by itself would accept the sign and the
    // blank.
    for (const char* bad : {"", "-2", "0x", "2z", "0x100000000", " 2"}) {
        EXPECT_FALSE(nmsfx::ParameterSet::parseDevice(bad, d)) << bad;
    }
}

TEST(EffectSettingsTest, AllOn_ReadsEveryStageAndListsTheRestAsPassingThrough) {
    DeviceParameters p = allOn();
    // No stage reads these two codes. They are reported in alphabetical order, not in the order
    // set here, and VCBF from allOn is missing from that list because the graphic equalizer checks
    // it.
    p["DVLE"] = {1};
    p["CEQT"] = {2, 1, 5, 5};
    const EffectSettings s = EffectSettings::read(p);
    EXPECT_EQ(s.geq.state, State::ON) << notesOf(s.geq);
    EXPECT_EQ(s.ieq.state, State::ON) << notesOf(s.ieq);
    EXPECT_EQ(s.bass.state, State::ON) << notesOf(s.bass);
    EXPECT_EQ(s.optimizer.state, State::ON) << notesOf(s.optimizer);
    EXPECT_EQ(s.geq.bands.size(), 20u);
    // Channels count from 0, so 9 is the last of the ten in AOBS.
    EXPECT_EQ(s.optimizer.bands(9).size(), 20u);
    // Both values are in sixteenths: BEB 96 / 16 = 6 dB, and BEW 16 / 16 = a slope of 1.
    EXPECT_DOUBLE_EQ(s.bass.boostDb, 6.0);
    EXPECT_DOUBLE_EQ(s.bass.slope, 1.0);
    EXPECT_EQ(s.passThrough, (std::vector<std::string>{"CEQT", "DVLE"}));
}

// The stage that reads a code.
const EffectSettings::Stage& stageOf(const EffectSettings& s, const std::string& code) {
    switch (code[0]) {
        case 'G':
            return s.geq;
        case 'I':
            return s.ieq;
        case 'B':
            return s.bass;
        default:
            return s.optimizer;
    }
}

TEST(EffectSettingsTest, UnusableValues_TurnTheStageInvalidWithANote) {
    struct Case {
        std::string code;
        std::vector<int32_t> values;
        std::string note;
    };
    // Most rows break the length rule: a count of 3 needs 1 + 2 x 3 = 7 values and 6 are given.
    // For 2147483647 the product does not fit 32 bits, so the check has to survive that as well.
    // The last AOBS row has a consistent length, 2 + 1 + 9 = 12, and is refused for its 9 channels
    // alone.
    const Case kCases[] = {
            {"GEBS", {}, "no GEBS values"},
            {"GEBS", {3, 100, 200, 300, 0, 0}, "holds 6 values, not 1 + 2 x its band count 3"},
            {"GEBS", {-1}, "not 1 + 2 x its band count -1"},
            {"GEBS", {2147483647, 1}, "not 1 + 2 x its band count 2147483647"},
            {"IEBS", {1, 100}, "holds 2 values"},
            {"IEA", {}, "no IEA value"},
            {"BEB", {}, "no BEB value"},
            {"BECF", {0}, "BECF 0 is not a frequency"},
            {"BEW", {0}, "BEW 0 is not a slope"},
            {"AOBS", {1}, "AOBS is too short"},
            // One channel's list one short, as a tuning file with an attribute missing gives.
            {"AOBS",
             {2, 10, 100, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
             "AOBS holds 23 values for 2 bands of 10 channels"},
            {"AOBS", {1, 9, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "of 9 channels"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.code + " " + c.note);
        // A fresh valid set for each case, with one entry replaced, so that exactly one stage can
        // fail.
        DeviceParameters p = allOn();
        p[c.code] = c.values;
        const EffectSettings s = EffectSettings::read(p);
        const EffectSettings::Stage& stage = stageOf(s, c.code);
        EXPECT_EQ(stage.state, State::INVALID);
        EXPECT_THAT(notesOf(stage), HasSubstr(c.note));
        // The other stages are not affected.
        EXPECT_EQ((s.geq.state == State::ON) + (s.ieq.state == State::ON) +
                          (s.bass.state == State::ON) + (s.optimizer.state == State::ON),
                  3);
        // A stage that passes through makes the same filters as the stage switched off.
        DeviceParameters off = p;
        // Picks the switch by first letter, as stageOf picks the stage; a new code in the table
        // must suit both.
        const std::string enable = c.code[0] == 'G'   ? "GEON"
                                   : c.code[0] == 'I' ? "IEON"
                                   : c.code[0] == 'B' ? "BEON"
                                                      : "AOON";
        // The malformed values stay in the set. That does no harm to the comparison, because a
        // stage that is off does not read them.
        off[enable] = {0};
        const nmsfx::ChannelLayout layout = nmsfx::ChannelLayout::standard(2);
        EXPECT_TRUE(nmsfx::EffectDesign(s, 48000, layout).plan() ==
                    nmsfx::EffectDesign(EffectSettings::read(off), 48000, layout).plan());
    }
}

TEST(EffectSettingsTest, Enables_AbsentOrZeroIsOffAndOffStagesAreNotRead) {
    DeviceParameters p = allOn();
    p.erase("GEON");
    p["IEON"] = {0};
    // Present but without a value counts as off, just like 0.
    p["BEON"] = {};
    // A value other than 0 or 1 still means on. The INVALID state expected below proves it, since
    // a stage that is off would not have looked at AOBS.
    p["AOON"] = {7};
    p["AOBS"] = {1};  // malformed, but read only because the optimizer is on
    const EffectSettings s = EffectSettings::read(p);
    EXPECT_EQ(s.geq.state, State::OFF);
    EXPECT_THAT(notesOf(s.geq), HasSubstr("no GEON value: off"));
    EXPECT_EQ(s.ieq.state, State::OFF);
    EXPECT_EQ(s.bass.state, State::OFF);
    EXPECT_EQ(s.optimizer.state, State::INVALID);
}

TEST(EffectSettingsTest, OutOfRangeValues_AreLimitedWithANote) {
    DeviceParameters p = allOn();
    std::vector<int32_t> gains(kHz.size(), 0);
    // 1000 / 16 would be 62.5 dB; the limit of 576 makes it 36 dB.
    gains[3] = 1000;
    // The smallest int32_t, written as a difference because 2147483648 is no int literal. Its
    // magnitude does not fit the type, so a limit that negates the value first would go wrong
    // here.
    gains[4] = -2147483647 - 1;
    p["GEBS"] = bandEntry(kHz, gains);
    p["IEA"] = {40};
    p["BEB"] = {600};
    p["BEW"] = {64};
    const EffectSettings s = EffectSettings::read(p);
    EXPECT_EQ(s.geq.state, State::ON);
    EXPECT_DOUBLE_EQ(s.geq.bands[3].db, 36.0);
    EXPECT_DOUBLE_EQ(s.geq.bands[4].db, -36.0);
    EXPECT_THAT(notesOf(s.geq), HasSubstr("GEBS gain of band 4 1000 is beyond +-576"));
    EXPECT_EQ(s.ieq.amount, 16);
    EXPECT_THAT(notesOf(s.ieq), HasSubstr("IEA 40 is outside 0 ... 16"));
    EXPECT_DOUBLE_EQ(s.bass.boostDb, 36.0);
    EXPECT_DOUBLE_EQ(s.bass.slope, 1.0);
    EXPECT_THAT(notesOf(s.bass), HasSubstr("BEW 64 is steeper than 16"));
}

TEST(EffectSettingsTest, BandsThatCannotBeSections_AreLeftOutWithANote) {
    DeviceParameters p = allOn();
    // Each band is measured against the last one kept, not the last one listed: 900 falls below
    // 1000, and 1030 is within 1/12 octave of 1000 (which ends near 1059) although it is well
    // clear of 900. The gains run from 1 to 7 to show that each survivor keeps its own, so 2000 Hz
    // has 6 / 16 dB.
    p["GEBS"] = bandEntry({100, 0, 1000, 900, 1030, 2000, -5}, {1, 2, 3, 4, 5, 6, 7});
    p["VCBF"] = {1, 2, 3};
    const EffectSettings s = EffectSettings::read(p);
    // Losing bands does not invalidate the stage, and neither does a VCBF that disagrees; both
    // leave only notes.
    ASSERT_EQ(s.geq.state, State::ON);
    EXPECT_EQ(s.geq.bands,
              (std::vector<Band>{{100, 1 / 16.0}, {1000, 3 / 16.0}, {2000, 6 / 16.0}}));
    const std::string notes = notesOf(s.geq);
    EXPECT_THAT(notes, HasSubstr("band 2 at 0 Hz: not a frequency"));
    EXPECT_THAT(notes, HasSubstr("band 4 at 900 Hz: not above the band before it"));
    EXPECT_THAT(notes, HasSubstr("band 5 at 1030 Hz: closer than 1/12 octave"));
    EXPECT_THAT(notes, HasSubstr("band 7 at -5 Hz: not a frequency"));
    EXPECT_THAT(notes, HasSubstr("VCBF differs from the GEBS frequencies"));
}

TEST(EffectDesignTest, BandsAtOrAboveTheBandLimit_AreLeftOutAtThatRate) {
    DeviceParameters p = allOn();
    p["BECF"] = {12000};
    struct Case {
        double rate;
        std::vector<double> leftOut;
        bool shelf;
    };
    // Half of 22050 is 11025, which rules out 11314, 16000 and the shelf at 12000. Half of 32000
    // is exactly 16000, so that band goes while the shelf stays. The two higher rates have room
    // for everything.
    const Case kCases[] = {
            {22050, {11314, 16000}, false},
            {32000, {16000}, true},
            {44100, {}, true},
            {192000, {}, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.rate);
        const EffectSettings s = EffectSettings::read(p);
        const nmsfx::EffectDesign d(s, c.rate, nmsfx::ChannelLayout::standard(2));
        // The two equalizers report whole bands with their gains, the optimizer plain frequencies,
        // so the first two are reduced to Hz before comparing.
        std::vector<double> geq, ieq;
        for (const Band& b : d.geqLeftOut()) {
            geq.push_back(b.hz);
        }
        for (const Band& b : d.ieqLeftOut()) {
            ieq.push_back(b.hz);
        }
        EXPECT_EQ(geq, c.leftOut);
        EXPECT_EQ(ieq, c.leftOut);
        EXPECT_EQ(d.optimizerLeftOut(), c.leftOut);
        EXPECT_EQ(d.geq().bands.size(), 20 - c.leftOut.size());
        EXPECT_EQ(d.shelfApplied(), c.shelf);
        EXPECT_EQ(d.shelfLeftOut(), !c.shelf);
    }
}

// The poles of a section lie inside the unit circle.
bool stable(const nmsfx::Biquad& q) {
    // The stability triangle for a denominator 1 + a1 z^-1 + a2 z^-2. With a1 = -1.8 and a2 =
    // 0.81, a double pole at 0.9, it holds as 1.8 < 1.81. A pole on the circle fails, and so does
    // a NaN, which compares false.
    return std::abs(q.a2) < 1 && std::abs(q.a1) < 1 + q.a2;
}

TEST(BandEqualizerTest, AnyBandGains_GiveStableFiniteSectionsAndSayHowCloseTheyCame) {
    struct Case {
        std::string name;
        std::vector<Band> bands;
        double maxMissDb;  // the solve meets the gains at least this closely
    };
    std::vector<Band> zigzag, flat, single;
    for (size_t i = 0; i < kHz.size(); ++i) {
        zigzag.push_back({static_cast<double>(kHz[i]), i % 2 ? 36.0 : -36.0});
        flat.push_back({static_cast<double>(kHz[i]), 24.0});
        single.push_back({static_cast<double>(kHz[i]), kHz[i] == 1000 ? -36.0 : 0.0});
    }
    const Case kCases[] = {
            {"flat 24 dB", flat, 1e-4},
            {"one band -36 dB", single, 1e-4},
            // Neighbours half an octave apart cannot swing 72 dB: the solve gives the best it
            // can within the sections' limit.
            {"zigzag +-36 dB", zigzag, 100},
            {"one band", {{1000, 12}}, 1e-4},
            {"two close bands far apart in gain", {{1000, 36}, {1060, -36}}, 100},
    };
    for (double rate : {22050.0, 48000.0, 192000.0}) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.name + " at " + std::to_string(rate));
            // The sections are counted against what is left here, not against c.bands, because a
            // low rate cannot hold the highest bands.
            const auto bands = nmsfx::BandEqualizer::usableBands(c.bands, rate);
            const auto d = nmsfx::BandEqualizer::design(bands, rate);
            ASSERT_EQ(d.sections.size(), bands.size());
            EXPECT_LE(d.maxMissDb, c.maxMissDb);
            EXPECT_TRUE(std::isfinite(d.maxMissDb));
            for (size_t k = 0; k < d.sections.size(); ++k) {
                const nmsfx::Biquad& q = d.sections[k];
                EXPECT_TRUE(std::isfinite(q.b0) && std::isfinite(q.b1) && std::isfinite(q.b2) &&
                            std::isfinite(q.a1) && std::isfinite(q.a2));
                EXPECT_TRUE(stable(q)) << k;
                // The limit applies to each section by itself. Neighbouring sections overlap and
                // add up, so a section's gain need not equal the gain asked for at its band.
                EXPECT_LE(std::abs(d.sectionDb[k]), nmsfx::BandEqualizer::kMaxSectionDb);
            }
        }
    }
}

}  // namespace
