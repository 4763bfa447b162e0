#pragma once

#include <array>
#include <set>

#include "core/model/Vocabulary.h"
#include "core/pipeline/Translator.h"

namespace nuvora {

// Maps every user-level parameter to the one translator that reads it.
class TranslatorCollection {
  public:
    // The 49 static translators: one per one-to-one parameter and one per feature.
    static const std::set<const Translator*> kAllTranslators;

    // Maps each source parameter of each translator of kAllTranslators; the first translator
    // seen for a parameter keeps it.
    TranslatorCollection();

    // The translator that reads `p`, or null when none does.
    const Translator* getTranslator(Parameter p) const;

  private:
    // Indexed by Parameter value; null where no translator reads the parameter.
    std::array<const Translator*, kParameterCount> mTranslators{};
};

}  // namespace nuvora
