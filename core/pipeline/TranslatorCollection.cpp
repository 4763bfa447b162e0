#include "core/pipeline/TranslatorCollection.h"

namespace nuvora {

TranslatorCollection::TranslatorCollection() {
    for (const Translator* translator : kAllTranslators) {
        for (Parameter p : translator->getSrcParams()) {
            mTranslators.emplace(p, translator);
        }
    }
}

const Translator* TranslatorCollection::getTranslator(Parameter p) const {
    const auto it = mTranslators.find(p);
    return it == mTranslators.end() ? nullptr : it->second;
}

}  // namespace nuvora
