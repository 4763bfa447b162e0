// The static translator objects. They live in this one file so that they are built in the order
// they are defined here, each after everything it reads: the source-parameter lists of the
// feature translators, then the translator instances gathered in kAllTranslators, then the
// collection built from them. No other file's static initialisers read them.

#include "core/command/NpeParameter.h"
#include "core/pipeline/AudioOptimizerTranslator.h"
#include "core/pipeline/AudioRegulatorTranslator.h"
#include "core/pipeline/ComplexEqualizerTranslator.h"
#include "core/pipeline/GeqTranslator.h"
#include "core/pipeline/IeqTranslator.h"
#include "core/pipeline/OutputModeTranslator.h"
#include "core/pipeline/ParameterTranslator.h"
#include "core/pipeline/SimpleTranslator.h"
#include "core/pipeline/TranslatorCollection.h"
#include "core/pipeline/VirtualBassTranslator.h"

namespace nuvora {

// Each list here has two uses. The collection maps every entry to the translator, and
// ParameterTranslator marks the translator by the first entry alone. A change to any gain below
// therefore sets the AUDIO_OPTIMIZER_FREQUENCY mark, and several changed gains lead to one run.
const std::vector<Parameter> AudioOptimizerTranslator::kSrcParams = {
        AUDIO_OPTIMIZER_FREQUENCY, AUDIO_OPTIMIZER_GAIN_C,   AUDIO_OPTIMIZER_GAIN_L,
        AUDIO_OPTIMIZER_GAIN_LFE,  AUDIO_OPTIMIZER_GAIN_LRS, AUDIO_OPTIMIZER_GAIN_LS,
        AUDIO_OPTIMIZER_GAIN_R,    AUDIO_OPTIMIZER_GAIN_RRS, AUDIO_OPTIMIZER_GAIN_RS,
        AUDIO_OPTIMIZER_GAIN_LTM,  AUDIO_OPTIMIZER_GAIN_RTM,
};

// The regulator's enable, overdrive and other single settings have simple translators of their
// own, so changing them does not run this one.
const std::vector<Parameter> AudioRegulatorTranslator::kSrcParams = {
        REGULATOR_FREQUENCY,
        REGULATOR_ISOLATED_BAND,
        REGULATOR_THRESHOLD_HIGH,
        REGULATOR_THRESHOLD_LOW,
};

// GEQ_FREQUENCY is the mark, so its value decides where this translator runs in a pass.
const std::vector<Parameter> GeqTranslator::kSrcParams = {GEQ_FREQUENCY, GEQ_GAIN};

// IEQ_AMOUNT, IEQ_ENABLE and IEQ_ID are left out because simple translators below read them; a
// parameter listed twice would stay with only one of its translators.
const std::vector<Parameter> IeqTranslator::kSrcParams = {IEQ_FREQUENCY, IEQ_TARGET};

// This order is not the order sent: npeTranslate names its parameters and puts the matrix last. A
// matrix change marks VIRTUALIZER_ENABLE on any device, so a non-speaker device sends its DOM
// entry again without the matrix.
const std::vector<Parameter> OutputModeTranslator::kSrcParams = {
        VIRTUALIZER_ENABLE,
        OUTPUT_MIX_MATRIX,
        ORIENTATION,
};

// npeTranslate reads this list by index, 0 and 1 for VBSF, 2 and 3 for VBMF, so reordering it
// would change what is sent. A change to one bound sends both entries again.
const std::vector<Parameter> VirtualBassTranslator::kSrcParams = {
        VIRTUAL_BASS_SRC_FREQ_LOW,
        VIRTUAL_BASS_SRC_FREQ_HIGH,
        VIRTUAL_BASS_MIX_FREQ_LOW,
        VIRTUAL_BASS_MIX_FREQ_HIGH,
};

// A change on either side sets the COMPLEX_EQUALIZER_TUNING_LEFT mark, so changing both sides
// gives one run.
const std::vector<Parameter> ComplexEqualizerTranslator::kSrcParams = {
        COMPLEX_EQUALIZER_TUNING_LEFT,
        COMPLEX_EQUALIZER_TUNING_RIGHT,
};

namespace {

// Parameters whose values go to the effect unchanged, by source parameter.
const SimpleTranslator kSimpleTranslators[] = {
        {NpeParameter::AOON, AUDIO_OPTIMIZER_ENABLE},
        {NpeParameter::BEB, BASS_ENHANCER_BOOST},
        {NpeParameter::BECF, BASS_ENHANCER_CUTOFF_FREQUENCY},
        {NpeParameter::BEON, BASS_ENHANCER_ENABLE},
        {NpeParameter::BEW, BASS_ENHANCER_WIDTH},
        {NpeParameter::PLB, CALIBRATION_BOOST},
        {NpeParameter::CEON, COMPLEX_EQUALIZER_ENABLE},
        {NpeParameter::DEA, DIALOG_ENHANCER_AMOUNT},
        {NpeParameter::DED, DIALOG_ENHANCER_DUCKING},
        {NpeParameter::DEON, DIALOG_ENHANCER_ENABLE},
        {NpeParameter::GEON, GRAPHIC_EQUALIZER_ENABLE},
        {NpeParameter::DHFM, HEIGHT_FILTER_MODE},
        {NpeParameter::IEA, IEQ_AMOUNT},
        {NpeParameter::IEON, IEQ_ENABLE},
        {NpeParameter::IEID, IEQ_ID},
        {NpeParameter::MAVE, MI_ADAPTIVE_VIRTUALIZER_STEERING_ENABLE},
        {NpeParameter::MDEE, MI_DIALOG_ENHANCER_STEERING_ENABLE},
        {NpeParameter::MDLE, MI_DV_LEVELER_STEERING_ENABLE},
        {NpeParameter::MIEE, MI_IEQ_STEERING_ENABLE},
        {NpeParameter::MSCE, MI_SURROUND_COMPRESSOR_STEERING_ENABLE},
        {NpeParameter::ARON, REGULATOR_ENABLE},
        {NpeParameter::AROD, REGULATOR_OVERDRIVE},
        {NpeParameter::ARRA, REGULATOR_RELAXATION_AMOUNT},
        {NpeParameter::ARDE, REGULATOR_SPEAKER_DIST_ENABLE},
        {NpeParameter::ARTP, REGULATOR_TIMBRE_PRESERVATION},
        {NpeParameter::DSB, SURROUND_BOOST},
        {NpeParameter::NGON, SURROUND_DECODER_ENABLE},
        {NpeParameter::VBON, VIRTUAL_BASS_ENABLE},
        {NpeParameter::VBM, VIRTUAL_BASS_MODE},
        {NpeParameter::VBOG, VIRTUAL_BASS_OVERALL_GAIN},
        {NpeParameter::VBSG, VIRTUAL_BASS_SLOPE_GAIN},
        {NpeParameter::VBHG, VIRTUAL_BASS_SUBGAINS},
        {NpeParameter::DFSA, VIRTUALIZER_FRONT_SPEAKER_ANGLE},
        {NpeParameter::DHSA, VIRTUALIZER_HEIGHT_SPEAKER_ANGLE},
        {NpeParameter::DSA, VIRTUALIZER_SURROUND_SPEAKER_ANGLE},
        {NpeParameter::VMB, VOLMAX_BOOST},
        {NpeParameter::DVLA, VOLUME_LEVELER_AMOUNT},
        {NpeParameter::DVLE, VOLUME_LEVELER_ENABLE},
        {NpeParameter::DVLI, VOLUME_LEVELER_IN_TARGET},
        {NpeParameter::DVLO, VOLUME_LEVELER_OUT_TARGET},
        {NpeParameter::DVMC, VOLUME_MODELER_CALIBRATION},
        {NpeParameter::DVME, VOLUME_MODELER_ENABLE},
};

// These need static storage, since the collection keeps their addresses for as long as it is used.
const AudioOptimizerTranslator kAudioOptimizerTranslator{};
const AudioRegulatorTranslator kAudioRegulatorTranslator{};
const GeqTranslator kGeqTranslator{};
const IeqTranslator kIeqTranslator{};
const OutputModeTranslator kOutputModeTranslator{};
const VirtualBassTranslator kVirtualBassTranslator{};
const ComplexEqualizerTranslator kComplexEqualizerTranslator{};

// Collects addresses, 42 simple translators plus 7 feature ones, which makes 49. The set iterates
// in address order, which has no effect on the mapping because no parameter appears in two source
// lists.
std::set<const Translator*> gatherTranslators() {
    std::set<const Translator*> all;
    for (const SimpleTranslator& translator : kSimpleTranslators) {
        // The loop variable must stay a reference: the address of a copy would dangle after the
        // iteration.
        all.insert(&translator);
    }
    all.insert({&kAudioOptimizerTranslator, &kAudioRegulatorTranslator, &kGeqTranslator,
                &kIeqTranslator, &kOutputModeTranslator, &kVirtualBassTranslator,
                &kComplexEqualizerTranslator});
    return all;
}

}  // namespace

// Must stay below the translator objects, whose addresses it gathers.
const std::set<const Translator*> TranslatorCollection::kAllTranslators = gatherTranslators();

// Its constructor walks kAllTranslators and calls getSrcParams on each member, so the set and the
// source lists must already be built.
const TranslatorCollection ParameterTranslator::sTranslatorCollection;

}  // namespace nuvora
