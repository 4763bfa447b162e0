/*
 * Builds a table from parameter to translator once, then answers lookups by index.
 */
#include "core/pipeline/TranslatorCollection.h"

namespace nuvora {

TranslatorCollection::TranslatorCollection() {
    for (const Translator* translator : kAllTranslators) {
        for (Parameter p : translator->getSrcParams()) {
            // The range check keeps a parameter value from indexing outside the table;
            // getTranslator repeats it.
            if (p >= 0 && p < kParameterCount && mTranslators[p] == nullptr) {
                mTranslators[p] = translator;
            }
        }
    }
}

const Translator* TranslatorCollection::getTranslator(Parameter p) const {
    return p >= 0 && p < kParameterCount ? mTranslators[p] : nullptr;
}

}  // namespace nuvora
