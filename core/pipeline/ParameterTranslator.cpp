#include "core/pipeline/ParameterTranslator.h"

namespace nuvora {

void ParameterTranslator::setSource(ParameterValues* source, Endpoint endpoint) {
    mSource = source;
    mEndpoint = endpoint;
}

void ParameterTranslator::onParameterChanged(Parameter parameter) {
    const Translator* translator = sTranslatorCollection.getTranslator(parameter);
    if (translator != nullptr) {
        mPending.insert(translator);
    }
}

void ParameterTranslator::translatePending(SetParamCommand& command) {
    if (mSource != nullptr) {
        for (const Translator* translator : mPending) {
            translator->npeTranslate(command, *mSource, mEndpoint);
        }
    }
    mPending.clear();
}

void ParameterTranslator::translateAll(SetParamCommand& command) {
    if (mSource != nullptr) {
        ParamChangeObserver& observer = *this;
        for (Parameter p : mSource->getValidParams()) {
            observer.onParameterChanged(p);
        }
    }
    translatePending(command);
}

}  // namespace nuvora
