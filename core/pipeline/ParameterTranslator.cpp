/*
 * Gathers change notices as marks and turns them into command entries in one later pass over the
 * source set.
 */
#include "core/pipeline/ParameterTranslator.h"

namespace nuvora {

void ParameterTranslator::setSource(ParameterValues* source, Endpoint endpoint) {
    mSource = source;
    mEndpoint = endpoint;
}

void ParameterTranslator::onParameterChanged(Parameter parameter) {
    const Translator* translator = sTranslatorCollection.getTranslator(parameter);
    if (translator != nullptr) {
        // A changed GEQ_GAIN marks GEQ_FREQUENCY, so changing both still runs that translator
        // once.
        mPending.set(translator->getSrcParams().front());
    }
}

void ParameterTranslator::translatePending(SetParamCommand& command) {
    if (mSource != nullptr && mPending.any()) {
        for (int32_t key = 0; key < kParameterCount; ++key) {
            const Translator* translator =
                    mPending.test(key)
                            ? sTranslatorCollection.getTranslator(static_cast<Parameter>(key))
                            : nullptr;
            if (translator != nullptr) {
                translator->npeTranslate(command, *mSource, mEndpoint);
            }
        }
    }
    // Marks are dropped even when there is no source to translate from.
    mPending.reset();
}

void ParameterTranslator::translateAll(SetParamCommand& command) {
    if (mSource != nullptr) {
        ParamChangeObserver& observer = *this;
        // Goes by the valid parameters, not the stored ones, so a translator whose values are
        // missing still runs, with empty lists.
        for (Parameter p : mSource->getValidParams()) {
            observer.onParameterChanged(p);
        }
    }
    translatePending(command);
}

}  // namespace nuvora
