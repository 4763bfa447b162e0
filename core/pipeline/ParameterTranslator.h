#pragma once

#include <bitset>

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
    // The pending translators, each marked by the first parameter it reads. No parameter is read
    // by two translators, so a mark names exactly one translator (the collection's translator of
    // that parameter); marking twice changes nothing, and a pass runs them in ascending order of
    // that parameter, the same order every time, without allocating.
    std::bitset<kParameterCount> mPending;
    ParameterValues* mSource = nullptr;
    Endpoint mEndpoint = Endpoint::OTHER;
};

}  // namespace nuvora
