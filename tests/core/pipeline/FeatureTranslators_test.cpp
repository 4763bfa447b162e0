/*
 * Feeds single feature translators with parameter values and checks the exact entries they append
 * to a command. Each table case loads its values into an AnyValues source, has the translator
 * write into a SetParamCommand, and compares what entriesOf reads back with the expected codes and
 * numbers. The translators are shared constants to which the cases point, while source and command
 * are built anew for each case. Besides the complete layouts, the table pins what happens when
 * values are missing or lists differ in length.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/pipeline/AudioOptimizerTranslator.h"
#include "core/pipeline/AudioRegulatorTranslator.h"
#include "core/pipeline/ComplexEqualizerTranslator.h"
#include "core/pipeline/GeqTranslator.h"
#include "core/pipeline/IeqTranslator.h"
#include "core/pipeline/OutputModeTranslator.h"
#include "core/pipeline/VirtualBassTranslator.h"
#include "tests/core/pipeline/PipelineTestSupport.h"

namespace nuvora {
namespace {

using testing::AnyValues;
using testing::entriesOf;
using testing::Entry;

// Differs from the AUDIO_DEVICE_OUT_DEFAULT the command is constructed with, so matching entries
// prove that setDeviceId decides the device they are written for.
constexpr int32_t kDevice = AUDIO_DEVICE_OUT_SPEAKER;

// The cases store the addresses of these objects, so they need static lifetime. Being const, they
// can be shared by the cases without one run affecting the next.
const AudioOptimizerTranslator kAudioOptimizer{};
const AudioRegulatorTranslator kAudioRegulator{};
const GeqTranslator kGeq{};
const IeqTranslator kIeq{};
const OutputModeTranslator kOutputMode{};
const VirtualBassTranslator kVirtualBass{};
const ComplexEqualizerTranslator kComplexEqualizer{};

// One row of the table: the input for a single npeTranslate call and the entries it must append,
// in order.
struct FeatureCase {
    const char* name;
    const Translator* translator;
    // The output mode rows show its effect: the second number of DOM is 0 for a speaker, 1 for a
    // headphone and 2 for other, and the mix matrix follows just for the speaker.
    Endpoint endpoint;
    // The order of this list carries no meaning for the layout. The regulator row, for example,
    // names the high thresholds first, yet the entry must hold the low ones first.
    std::vector<std::pair<Parameter, std::vector<int32_t>>> values;
    std::vector<std::pair<std::string, std::vector<int32_t>>> expected;
};

// Has to share the namespace of FeatureCase for GoogleTest to pick it up and print the case name
// in failures.
void PrintTo(const FeatureCase& c, std::ostream* os) {
    *os << c.name;
}

class FeatureTranslatorLayout : public ::testing::TestWithParam<FeatureCase> {};

TEST_P(FeatureTranslatorLayout, NpeTranslate_WhenGivenValues_AppendsTheDocumentedLayout) {
    const FeatureCase& c = GetParam();
    AnyValues source;
    // Parameters a row does not name are never set in the source, which is how the "Without" and
    // "Missing" rows present absent values.
    for (const auto& [p, v] : c.values) {
        source.set(p, v);
    }
    SetParamCommand command(AUDIO_DEVICE_OUT_DEFAULT);
    command.setDeviceId(kDevice);

    // One call may append several entries: the GEQ translator writes GEBS and then VCBF, the
    // virtual bass translator VBSF and then VBMF.
    c.translator->npeTranslate(command, source, c.endpoint);

    // Whole entries are compared as a list, so an extra entry, a swapped pair or a wrong device
    // fails just as a wrong number does.
    std::vector<Entry> expected;
    for (const auto& [code, values] : c.expected) {
        expected.push_back({kDevice, code, values});
    }
    EXPECT_EQ(entriesOf(command), expected);
}

// Audio optimizer gains tagged by channel: L 1x, R 2x, C 3x, LFE 4x, Ls 5x, Lrs 6x, Rs 7x,
// Rrs 8x, Ltm 9x, Rtm 10x (x = band), so the expected entry shows the channel order.
const std::vector<std::pair<Parameter, std::vector<int32_t>>> kTaggedOptimizerGains = {
        {AUDIO_OPTIMIZER_GAIN_C, {31, 32}},   {AUDIO_OPTIMIZER_GAIN_L, {11, 12}},
        {AUDIO_OPTIMIZER_GAIN_LFE, {41, 42}}, {AUDIO_OPTIMIZER_GAIN_LRS, {61, 62}},
        {AUDIO_OPTIMIZER_GAIN_LS, {51, 52}},  {AUDIO_OPTIMIZER_GAIN_LTM, {91, 92}},
        {AUDIO_OPTIMIZER_GAIN_R, {21, 22}},   {AUDIO_OPTIMIZER_GAIN_RRS, {81, 82}},
        {AUDIO_OPTIMIZER_GAIN_RS, {71, 72}},  {AUDIO_OPTIMIZER_GAIN_RTM, {101, 102}},
};
// Both bands of a channel stay together, and the channels follow the tag order. Gains copied in
// the order of the list above would start with 31, 32 instead of 11, 12.
const std::vector<int32_t> kOptimizerGainsInChannelOrder = {
        11, 12, 21, 22, 31, 32, 41, 42, 51, 52, 61, 62, 71, 72, 81, 82, 91, 92, 101, 102};

std::vector<std::pair<Parameter, std::vector<int32_t>>> withFrequencies(
        std::vector<int32_t> frequencies) {
    // Works on a copy, because the tagged gains are also used without frequencies by another row.
    auto values = kTaggedOptimizerGains;
    // The frequencies are added last here although the entry must carry them ahead of the gains,
    // so the row also shows that the translator sets the order.
    values.emplace_back(AUDIO_OPTIMIZER_FREQUENCY, std::move(frequencies));
    return values;
}

// Puts the leading numbers of an entry before the shared gain list. Taking head by value lets it
// be extended and returned without touching the caller's list: four leading numbers and 20 gains
// give 24 values.
std::vector<int32_t> concat(std::vector<int32_t> head, const std::vector<int32_t>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The band count comes from the frequency list alone, and short or missing lists are not padded:
// frequencies 65, 136 with the single target -3 give 2, 65, 136, -3. The optimizer writes 0 bands
// without frequencies, but still its 10 channels and whatever gains exist. The complex equalizer
// writes 2 and then the length of the left list, so two left and three right values give 2, 2, 1,
// 2, 4, 5, 6. Row names become test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
        Layouts, FeatureTranslatorLayout,
        ::testing::Values(
                FeatureCase{"GeqThreeBands",
                            &kGeq,
                            Endpoint::OTHER,
                            {{GEQ_FREQUENCY, {100, 200, 300}}, {GEQ_GAIN, {-1, 0, 1}}},
                            {{"GEBS", {3, 100, 200, 300, -1, 0, 1}}, {"VCBF", {100, 200, 300}}}},
                FeatureCase{"GeqWithoutGains",
                            &kGeq,
                            Endpoint::OTHER,
                            {{GEQ_FREQUENCY, {100, 200}}},
                            {{"GEBS", {2, 100, 200}}, {"VCBF", {100, 200}}}},
                FeatureCase{"GeqWithoutValues",
                            &kGeq,
                            Endpoint::OTHER,
                            {},
                            {{"GEBS", {0}}, {"VCBF", {}}}},
                FeatureCase{"IeqBands",
                            &kIeq,
                            Endpoint::OTHER,
                            {{IEQ_FREQUENCY, {65, 136, 223}}, {IEQ_TARGET, {-3, 0, 4}}},
                            {{"IEBS", {3, 65, 136, 223, -3, 0, 4}}}},
                FeatureCase{"IeqShortTargets",
                            &kIeq,
                            Endpoint::OTHER,
                            {{IEQ_FREQUENCY, {65, 136}}, {IEQ_TARGET, {-3}}},
                            {{"IEBS", {2, 65, 136, -3}}}},
                FeatureCase{"RegulatorLowBeforeHigh",
                            &kAudioRegulator,
                            Endpoint::OTHER,
                            {{REGULATOR_FREQUENCY, {20, 40}},
                             {REGULATOR_ISOLATED_BAND, {0, 1}},
                             {REGULATOR_THRESHOLD_HIGH, {-10, -12}},
                             {REGULATOR_THRESHOLD_LOW, {-30, -32}}},
                            {{"ARBS", {2, 20, 40, -30, -32, -10, -12, 0, 1}}}},
                FeatureCase{"RegulatorWithoutThresholds",
                            &kAudioRegulator,
                            Endpoint::OTHER,
                            {{REGULATOR_FREQUENCY, {20, 40}}, {REGULATOR_ISOLATED_BAND, {1, 0}}},
                            {{"ARBS", {2, 20, 40, 1, 0}}}},
                FeatureCase{"OutputModeSpeakerCarriesMixMatrix",
                            &kOutputMode,
                            Endpoint::SPEAKER,
                            {{VIRTUALIZER_ENABLE, {1}},
                             {ORIENTATION, {0}},
                             {OUTPUT_MIX_MATRIX, {5, 6, 7, 8}}},
                            {{"DOM", {1, 0, 0, 5, 6, 7, 8}}}},
                FeatureCase{"OutputModeHeadphoneLeavesOutMixMatrix",
                            &kOutputMode,
                            Endpoint::HEADPHONE,
                            {{VIRTUALIZER_ENABLE, {1}},
                             {ORIENTATION, {0}},
                             {OUTPUT_MIX_MATRIX, {5, 6, 7, 8}}},
                            {{"DOM", {1, 1, 0}}}},
                FeatureCase{"OutputModeOtherLeavesOutMixMatrix",
                            &kOutputMode,
                            Endpoint::OTHER,
                            {{VIRTUALIZER_ENABLE, {0}},
                             {ORIENTATION, {1}},
                             {OUTPUT_MIX_MATRIX, {5, 6}}},
                            {{"DOM", {0, 2, 1}}}},
                FeatureCase{"OutputModeSpeakerWithoutValues",
                            &kOutputMode,
                            Endpoint::SPEAKER,
                            {},
                            {{"DOM", {0}}}},
                FeatureCase{"VirtualBassRanges",
                            &kVirtualBass,
                            Endpoint::OTHER,
                            {{VIRTUAL_BASS_MIX_FREQ_HIGH, {300}},
                             {VIRTUAL_BASS_MIX_FREQ_LOW, {200}},
                             {VIRTUAL_BASS_SRC_FREQ_HIGH, {90}},
                             {VIRTUAL_BASS_SRC_FREQ_LOW, {35}}},
                            {{"VBSF", {35, 90}}, {"VBMF", {200, 300}}}},
                FeatureCase{
                        "VirtualBassMissingLow",
                        &kVirtualBass,
                        Endpoint::OTHER,
                        {{VIRTUAL_BASS_MIX_FREQ_HIGH, {300}}, {VIRTUAL_BASS_SRC_FREQ_HIGH, {90}}},
                        {{"VBSF", {90}}, {"VBMF", {300}}}},
                FeatureCase{"AudioOptimizerChannelOrder",
                            &kAudioOptimizer,
                            Endpoint::SPEAKER,
                            withFrequencies({100, 1000}),
                            {{"AOBS", concat({2, 10, 100, 1000}, kOptimizerGainsInChannelOrder)}}},
                FeatureCase{"AudioOptimizerWithoutFrequencies",
                            &kAudioOptimizer,
                            Endpoint::SPEAKER,
                            kTaggedOptimizerGains,
                            {{"AOBS", concat({0, 10}, kOptimizerGainsInChannelOrder)}}},
                FeatureCase{"AudioOptimizerWithoutValues",
                            &kAudioOptimizer,
                            Endpoint::SPEAKER,
                            {},
                            {{"AOBS", {0, 10}}}},
                FeatureCase{"ComplexEqualizerBothChannels",
                            &kComplexEqualizer,
                            Endpoint::SPEAKER,
                            {{COMPLEX_EQUALIZER_TUNING_LEFT, {1, 2, 3}},
                             {COMPLEX_EQUALIZER_TUNING_RIGHT, {4, 5, 6}}},
                            {{"CEQT", {2, 3, 1, 2, 3, 4, 5, 6}}}},
                FeatureCase{"ComplexEqualizerCountsOnlyLeft",
                            &kComplexEqualizer,
                            Endpoint::SPEAKER,
                            {{COMPLEX_EQUALIZER_TUNING_LEFT, {1, 2}},
                             {COMPLEX_EQUALIZER_TUNING_RIGHT, {4, 5, 6}}},
                            {{"CEQT", {2, 2, 1, 2, 4, 5, 6}}}},
                FeatureCase{"ComplexEqualizerWithoutValues",
                            &kComplexEqualizer,
                            Endpoint::SPEAKER,
                            {},
                            {{"CEQT", {2, 0}}}}),
        [](const ::testing::TestParamInfo<FeatureCase>& info) { return info.param.name; });

}  // namespace
}  // namespace nuvora
