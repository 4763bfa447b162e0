#pragma once

#include <set>

#include "core/command/SetParamCommand.h"
#include "core/model/ParameterValues.h"
#include "core/model/Vocabulary.h"
#include "core/pipeline/ParamChangeObserver.h"
#include "core/pipeline/Translator.h"
#include "core/pipeline/TranslatorCollection.h"

namespace nuvora {

// Per-device driver: collects the translators whose inputs changed and runs each of them once
// per pass, so one edit re-sends only the effect parameters derived from it. Used by one thread.
class ParameterTranslator : public ParamChangeObserver {
  public:
    static const TranslatorCollection sTranslatorCollection;

    ParameterTranslator() = default;
    ParameterTranslator(const ParameterTranslator&) = delete;
    ParameterTranslator& operator=(const ParameterTranslator&) = delete;

    // Marks nothing pending: a new endpoint kind reaches the effect with the next entries sent.
    void setSource(ParameterValues* source, Endpoint endpoint) override;
    void onParameterChanged(Parameter parameter) override;

    // Runs every pending translator once into `command`, then empties the pending set.
    void translatePending(SetParamCommand& command);
    // Marks the translators of all valid parameters of the source, then translates them.
    void translateAll(SetParamCommand& command);

    ParameterValues* getSource() const { return mSource; }
    Endpoint getEndpoint() const { return mEndpoint; }

  private:
    // Runs pending translators in the order of their first source parameter, so that a pass
    // emits its entries in the same order every time.
    struct ByFirstSrcParam {
        bool operator()(const Translator* a, const Translator* b) const {
            return a->getSrcParams().front() < b->getSrcParams().front();
        }
    };

    std::set<const Translator*, ByFirstSrcParam> mPending;
    ParameterValues* mSource = nullptr;
    Endpoint mEndpoint = Endpoint::OTHER;
};

}  // namespace nuvora
