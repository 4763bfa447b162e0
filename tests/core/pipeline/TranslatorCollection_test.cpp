/*
 * Checks the table that leads from a changed parameter to the translator that reads it, and what
 * the one-to-one translators write. The routing tests look up parameters in the collection that
 * ParameterTranslator itself uses. They establish which parameters have no translator and that the
 * inputs of a feature share one. The SimpleTranslator tests then run single translators against an
 * AnyValues source and decode the command, so no pending state is involved.
 */
#include "core/pipeline/TranslatorCollection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/pipeline/AudioOptimizerTranslator.h"
#include "core/pipeline/AudioRegulatorTranslator.h"
#include "core/pipeline/ComplexEqualizerTranslator.h"
#include "core/pipeline/GeqTranslator.h"
#include "core/pipeline/IeqTranslator.h"
#include "core/pipeline/OutputModeTranslator.h"
#include "core/pipeline/ParameterTranslator.h"
#include "core/pipeline/SimpleTranslator.h"
#include "core/pipeline/VirtualBassTranslator.h"
#include "tests/core/pipeline/PipelineTestSupport.h"

namespace nuvora {
namespace {

using testing::AnyValues;
using ::testing::ElementsAre;
using testing::entriesOf;
using testing::Entry;

// Returns the static collection by reference, so translators found by separate lookups can be
// compared by address.
const TranslatorCollection& collection() {
    return ParameterTranslator::sTranslatorCollection;
}

TEST(TranslatorCollection, GetTranslator_WhenAskedForEveryParameter_OnlyBassExtractionHasNone) {
    for (int32_t i = 0; i < kParameterCount; ++i) {
        const Parameter p = static_cast<Parameter>(i);
        SCOPED_TRACE(kParameterNames[p]);
        // These two parameters are valid values that can be stored and reported, but a change to
        // them sends nothing. The comparison works both ways: it fails if another parameter loses
        // its translator or if one of these gains one.
        const bool hasNone = p == BASS_EXTRACTION_CUTOFF_FREQUENCY || p == BASS_EXTRACTION_ENABLE;
        EXPECT_EQ(collection().getTranslator(p) == nullptr, hasNone);
    }
    // The 42 one-to-one translators in the table below plus the 7 feature translators make 49.
    // Adding a translator means changing this number as well.
    EXPECT_EQ(TranslatorCollection::kAllTranslators.size(), 49u);
}

// Checks that the parameters listed in T::kSrcParams lead to one and the same T object. T needs a
// non-empty kSrcParams, since the first element supplies the reference.
template <typename T>
void expectRoutesAllSourcesTo() {
    const Translator* first = collection().getTranslator(T::kSrcParams.front());
    // The cast also yields null when the lookup found no translator, so a missing route and a
    // route to another type both fail here. The assertion leaves only this helper, and the
    // remaining features are still checked.
    ASSERT_NE(dynamic_cast<const T*>(first), nullptr);
    for (Parameter p : T::kSrcParams) {
        SCOPED_TRACE(kParameterNames[p]);
        // Comparing addresses is stricter than comparing types: with two objects of the same
        // feature, changing two of its inputs in one go could run it twice.
        EXPECT_EQ(collection().getTranslator(p), first);
    }
}

TEST(TranslatorCollection, GetTranslator_WhenFeatureSourceChanges_RoutesToThatFeature) {
    expectRoutesAllSourcesTo<AudioOptimizerTranslator>();
    expectRoutesAllSourcesTo<AudioRegulatorTranslator>();
    expectRoutesAllSourcesTo<GeqTranslator>();
    expectRoutesAllSourcesTo<IeqTranslator>();
    expectRoutesAllSourcesTo<OutputModeTranslator>();
    expectRoutesAllSourcesTo<VirtualBassTranslator>();
    expectRoutesAllSourcesTo<ComplexEqualizerTranslator>();
}

// Pins the parameter and code of each one-to-one translator. Two swapped codes would still pass
// the tests that only count entries or compare the set of codes, but they fail here.
TEST(SimpleTranslator, NpeTranslate_WhenParameterHasValues_SendsThemUnderItsCode) {
    const struct {
        Parameter parameter;
        const char* code;
    } table[] = {
            {AUDIO_OPTIMIZER_ENABLE, "AOON"},
            {BASS_ENHANCER_BOOST, "BEB"},
            {BASS_ENHANCER_CUTOFF_FREQUENCY, "BECF"},
            {BASS_ENHANCER_ENABLE, "BEON"},
            {BASS_ENHANCER_WIDTH, "BEW"},
            {CALIBRATION_BOOST, "PLB"},
            {COMPLEX_EQUALIZER_ENABLE, "CEON"},
            {DIALOG_ENHANCER_AMOUNT, "DEA"},
            {DIALOG_ENHANCER_DUCKING, "DED"},
            {DIALOG_ENHANCER_ENABLE, "DEON"},
            {GRAPHIC_EQUALIZER_ENABLE, "GEON"},
            {HEIGHT_FILTER_MODE, "DHFM"},
            {IEQ_AMOUNT, "IEA"},
            {IEQ_ENABLE, "IEON"},
            {IEQ_ID, "IEID"},
            {MI_ADAPTIVE_VIRTUALIZER_STEERING_ENABLE, "MAVE"},
            {MI_DIALOG_ENHANCER_STEERING_ENABLE, "MDEE"},
            {MI_DV_LEVELER_STEERING_ENABLE, "MDLE"},
            {MI_IEQ_STEERING_ENABLE, "MIEE"},
            {MI_SURROUND_COMPRESSOR_STEERING_ENABLE, "MSCE"},
            {REGULATOR_ENABLE, "ARON"},
            {REGULATOR_OVERDRIVE, "AROD"},
            {REGULATOR_RELAXATION_AMOUNT, "ARRA"},
            {REGULATOR_SPEAKER_DIST_ENABLE, "ARDE"},
            {REGULATOR_TIMBRE_PRESERVATION, "ARTP"},
            {SURROUND_BOOST, "DSB"},
            {SURROUND_DECODER_ENABLE, "NGON"},
            {VIRTUAL_BASS_ENABLE, "VBON"},
            {VIRTUAL_BASS_MODE, "VBM"},
            {VIRTUAL_BASS_OVERALL_GAIN, "VBOG"},
            {VIRTUAL_BASS_SLOPE_GAIN, "VBSG"},
            {VIRTUAL_BASS_SUBGAINS, "VBHG"},
            {VIRTUALIZER_FRONT_SPEAKER_ANGLE, "DFSA"},
            {VIRTUALIZER_HEIGHT_SPEAKER_ANGLE, "DHSA"},
            {VIRTUALIZER_SURROUND_SPEAKER_ANGLE, "DSA"},
            {VOLMAX_BOOST, "VMB"},
            {VOLUME_LEVELER_AMOUNT, "DVLA"},
            {VOLUME_LEVELER_ENABLE, "DVLE"},
            {VOLUME_LEVELER_IN_TARGET, "DVLI"},
            {VOLUME_LEVELER_OUT_TARGET, "DVLO"},
            {VOLUME_MODELER_CALIBRATION, "DVMC"},
            {VOLUME_MODELER_ENABLE, "DVME"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(kParameterNames[row.parameter]);
        const Translator* translator = collection().getTranslator(row.parameter);
        // A row that leads to a feature translator or to none ends the whole test, as the call
        // below needs a valid pointer.
        ASSERT_NE(dynamic_cast<const SimpleTranslator*>(translator), nullptr);
        // The value is specific to the parameter, so a translator reading the wrong one shows.
        AnyValues source;
        // Fills in the other parameters too. For the parameter with index 20 the expected values
        // are 20, -20, 3, and a translator reading its neighbour would send 21, -21, 3.
        for (int32_t i = 0; i < kParameterCount; ++i) {
            source.set(static_cast<Parameter>(i), {i, -i, 3});
        }
        // Two different device ids show which one is used: the entry must carry the speaker set on
        // the next line, not the default given to the constructor.
        SetParamCommand command(AUDIO_DEVICE_OUT_DEFAULT);
        command.setDeviceId(AUDIO_DEVICE_OUT_SPEAKER);

        translator->npeTranslate(command, source, Endpoint::SPEAKER);

        EXPECT_THAT(entriesOf(command), ElementsAre(Entry{AUDIO_DEVICE_OUT_SPEAKER,
                                                          row.code,
                                                          {row.parameter, -row.parameter, 3}}));
    }
}

TEST(SimpleTranslator, NpeTranslate_WhenParameterHasNoValue_AppendsEntryWithoutValues) {
    const SimpleTranslator translator(NpeParameter::DEON, DIALOG_ENHANCER_ENABLE);
    // Only a related parameter has a value, so its 4 must not turn up in the DEON entry. The
    // missing input gives an entry with a value count of 0.
    AnyValues source{{DIALOG_ENHANCER_AMOUNT, {4}}};
    SetParamCommand command(AUDIO_DEVICE_OUT_DEFAULT);
    command.setDeviceId(AUDIO_DEVICE_OUT_SPEAKER);

    translator.npeTranslate(command, source, Endpoint::SPEAKER);

    EXPECT_THAT(entriesOf(command), ElementsAre(Entry{AUDIO_DEVICE_OUT_SPEAKER, "DEON", {}}));
}

}  // namespace
}  // namespace nuvora
