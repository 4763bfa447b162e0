/*
 * Drives a ParameterTranslator from value changes to the entries it writes into a SetParamCommand.
 * A change notification marks the translator that reads the parameter as pending, and
 * translatePending runs the marked ones and clears the marks, while translateAll runs the whole
 * set for the current source. Some tests notify the translator by hand, others let
 * ProfileParameters or DeviceParameters do it as its observed source. Results are compared as
 * decoded entries of device, code and values.
 */
#include "core/pipeline/ParameterTranslator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "core/pipeline/DeviceParameters.h"
#include "core/pipeline/ProfileParameters.h"
#include "tests/core/pipeline/PipelineTestSupport.h"

namespace nuvora {
namespace {

using testing::AnyValues;
using testing::codesOf;
using ::testing::ElementsAre;
using testing::entriesOf;
using testing::Entry;
using ::testing::IsEmpty;

constexpr int32_t kDefaultDevice = AUDIO_DEVICE_OUT_DEFAULT;

// Gives each test a translator that already has a source but nothing pending, so whatever a pass
// appends comes from the changes the test itself reports.
class ParameterTranslatorTest : public ::testing::Test {
  protected:
    ParameterTranslatorTest() {
        source.set(GEQ_FREQUENCY, {100, 1000});
        source.set(GEQ_GAIN, {3, -3});
        source.set(DIALOG_ENHANCER_ENABLE, {1});
        translator.setSource(&source, Endpoint::OTHER);
        command.setDeviceId(kDefaultDevice);
    }

    // Declared before the translator, which is handed its address, so that it is destroyed after
    // it.
    AnyValues source;
    ParameterTranslator translator;
    SetParamCommand command{kDefaultDevice};
};

TEST_F(ParameterTranslatorTest, TranslatePending_WhenNothingPending_AppendsNothing) {
    translator.translatePending(command);
    EXPECT_THAT(entriesOf(command), IsEmpty());
    EXPECT_EQ(command.getParamCount(), 0u);
}

TEST_F(ParameterTranslatorTest, SetSource_WhenCalled_MarksNothingPending) {
    translator.setSource(&source, Endpoint::SPEAKER);
    translator.translatePending(command);
    EXPECT_THAT(entriesOf(command), IsEmpty());
}

TEST_F(ParameterTranslatorTest, OnParameterChanged_WhenNoTranslatorReadsIt_PassAppendsNothing) {
    translator.onParameterChanged(BASS_EXTRACTION_ENABLE);
    translator.onParameterChanged(BASS_EXTRACTION_CUTOFF_FREQUENCY);
    translator.translatePending(command);
    EXPECT_THAT(entriesOf(command), IsEmpty());
}

TEST_F(ParameterTranslatorTest, TranslatePending_WhenInputsChangedRepeatedly_RunsTranslatorOnce) {
    translator.onParameterChanged(GEQ_FREQUENCY);
    translator.onParameterChanged(GEQ_GAIN);
    translator.onParameterChanged(GEQ_GAIN);
    translator.onParameterChanged(DIALOG_ENHANCER_ENABLE);

    translator.translatePending(command);

    // Four notifications touch two translators, which append three entries. The order is not that
    // of the notifications: DEON comes first although its parameter changed last. GEBS packs the
    // band count, then the frequencies, then the gains, so two bands give 2, 100, 1000, 3, -3.
    // VCBF repeats the frequencies alone.
    EXPECT_THAT(entriesOf(command),
                ElementsAre(Entry{kDefaultDevice, "DEON", {1}},
                            Entry{kDefaultDevice, "GEBS", {2, 100, 1000, 3, -3}},
                            Entry{kDefaultDevice, "VCBF", {100, 1000}}));
}

TEST_F(ParameterTranslatorTest, TranslatePending_WhenRunTwice_SecondPassAppendsNothing) {
    translator.onParameterChanged(GEQ_GAIN);
    translator.translatePending(command);
    const size_t afterFirst = command.getBuffer().size();

    translator.translatePending(command);

    // The same command is reused, so an unchanged buffer size proves that the first pass emptied
    // the pending set.
    EXPECT_EQ(command.getBuffer().size(), afterFirst);
}

TEST_F(ParameterTranslatorTest,
       TranslateAll_WhenSomeAlreadyPending_RunsEachOnceThenEmptiesPending) {
    // Constructing the parameters makes them the translator's source in place of the fixture's
    // AnyValues.
    ProfileParameters params(&translator);
    params.updateParams(source);  // marks GEQ pending through the observer
    SetParamCommand full(kDefaultDevice);
    full.setDeviceId(kDefaultDevice);

    translator.translateAll(full);

    const std::vector<std::string> codes = codesOf(full);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "GEBS"), 1);
    // Only the GEQ curve has values among the profile parameters, yet the full set of entries is
    // sent, because a translator whose input is missing still appends an entry.
    EXPECT_EQ(codes.size(), 12u);
    SetParamCommand after(kDefaultDevice);
    translator.translatePending(after);
    EXPECT_THAT(entriesOf(after), IsEmpty());
}

TEST_F(ParameterTranslatorTest, TranslatePending_WhenSourceValueMissing_AppendsEntryWithoutValues) {
    translator.onParameterChanged(VOLUME_LEVELER_ENABLE);
    translator.translatePending(command);
    // The fixture's source has no volume leveler value. The entry is still written, with a value
    // count of 0, rather than being skipped.
    EXPECT_THAT(entriesOf(command), ElementsAre(Entry{kDefaultDevice, "DVLE", {}}));
}

// Gives every valid parameter of `params` a value of its own, as a loaded tuning would.
void fillAllValid(ParameterValues& params) {
    for (Parameter p : params.getValidParams()) {
        // The first number is the parameter's own index, which keeps the values distinct. The list
        // has two values for each parameter, whatever length a real tuning would use.
        params.set(p, {static_cast<int32_t>(p), 1});
    }
}

TEST(ParameterTranslatorVolume, TranslateAll_WhenProfileSource_Runs11TranslatorsInto12Entries) {
    ParameterTranslator translator;
    ProfileParameters params(&translator);
    fillAllValid(params);
    SetParamCommand command(kDefaultDevice);
    command.setDeviceId(kDefaultDevice);

    translator.translateAll(command);

    // The 13 profile parameters reach 11 translators because the IEQ frequency and target share
    // one, as do the GEQ frequency and gain. The GEQ translator writes two entries, hence 12.
    // Twelve distinct codes in a command of 12 entries also rule out a duplicate.
    const std::vector<std::string> codes = codesOf(command);
    EXPECT_EQ(command.getParamCount(), 12u);
    // Nine one-to-one entries plus the IEQ curve and the two GEQ entries.
    EXPECT_EQ(std::set<std::string>(codes.begin(), codes.end()),
              (std::set<std::string>{"DVME", "GEBS", "IEA", "IEBS", "IEID", "IEON", "MAVE", "MDEE",
                                     "MDLE", "MIEE", "MSCE", "VCBF"}));
}

TEST(ParameterTranslatorVolume, TranslateAll_WhenDeviceSource_Runs38TranslatorsInto39Entries) {
    ParameterTranslator translator;
    DeviceParameters params(&translator);
    fillAllValid(params);
    SetParamCommand command(kDefaultDevice);
    // The command was built for the default device. The entries must carry the id set here, which
    // the loop below checks on each of them.
    command.setDeviceId(AUDIO_DEVICE_OUT_SPEAKER);

    translator.translateAll(command);

    const std::vector<Entry> entries = entriesOf(command);
    EXPECT_EQ(command.getParamCount(), 39u);
    // An assertion, not an expectation: the loop and the code set below mean little if the buffer
    // did not decode into the expected number of entries.
    ASSERT_EQ(entries.size(), 39u);
    std::set<std::string> codes;
    for (const Entry& e : entries) {
        EXPECT_EQ(e.device, AUDIO_DEVICE_OUT_SPEAKER);
        codes.insert(e.code);
    }
    // 33 one-to-one entries plus the feature entries; virtual bass sends two.
    EXPECT_EQ(codes,
              (std::set<std::string>{"AOBS", "AOON", "ARBS", "ARDE", "AROD", "ARON", "ARRA", "ARTP",
                                     "BEB",  "BECF", "BEON", "BEW",  "CEON", "CEQT", "DEA",  "DED",
                                     "DEON", "DFSA", "DHFM", "DHSA", "DOM",  "DSA",  "DSB",  "DVLA",
                                     "DVLE", "DVLI", "DVLO", "DVMC", "GEON", "NGON", "PLB",  "VBHG",
                                     "VBM",  "VBMF", "VBOG", "VBON", "VBSF", "VBSG", "VMB"}));
}

TEST(ParameterTranslatorEndpoint, TranslatePending_WhenTuningApplied_OutputModeCarriesItsEndpoint) {
    ParameterTranslator translator;
    DeviceParameters params(&translator);
    // This endpoint is already HEADPHONE, but the output mode does not take its endpoint from
    // here. It follows the tuning, which is why the first pass still translates as OTHER.
    ProfileEndpoint endpoint(1, Endpoint::HEADPHONE);
    endpoint.set(VIRTUALIZER_ENABLE, {1});
    params.setProfileEndpoint(endpoint);
    SetParamCommand before(kDefaultDevice);
    before.setDeviceId(AUDIO_DEVICE_OUT_WIRED_HEADPHONE);
    translator.translatePending(before);
    // No tuning yet: the device translates as OTHER, without a mix matrix.
    EXPECT_THAT(entriesOf(before),
                ElementsAre(Entry{AUDIO_DEVICE_OUT_WIRED_HEADPHONE, "DOM", {1, 2}}));

    Tuning tuning("phones", Endpoint::HEADPHONE, false);
    tuning.set(ORIENTATION, {0});
    tuning.set(OUTPUT_MIX_MATRIX, {9, 9});
    params.setTuning(tuning);
    // A fresh command keeps the first pass's DOM entry out of the comparison.
    SetParamCommand after(kDefaultDevice);
    after.setDeviceId(AUDIO_DEVICE_OUT_WIRED_HEADPHONE);
    translator.translatePending(after);

    // The tuning stores two values but one DOM entry comes out, now translated for the tuning's
    // endpoint. The 9, 9 of the mix matrix does not appear in it.
    EXPECT_THAT(entriesOf(after),
                ElementsAre(Entry{AUDIO_DEVICE_OUT_WIRED_HEADPHONE, "DOM", {1, 1, 0}}));
}

}  // namespace
}  // namespace nuvora
