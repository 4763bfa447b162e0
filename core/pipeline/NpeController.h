#pragma once

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/command/NpeEffect.h"
#include "core/command/SetParamCommand.h"
#include "core/context/OnSvContextChange.h"
#include "core/context/SvContext.h"
#include "core/model/Vocabulary.h"
#include "core/pipeline/NpeContext.h"
#include "core/pipeline/ParameterTranslator.h"

namespace nuvora {

// Turns context announcements into parameter-set commands for the effect. Owns one translator
// per output device plus one for the default device, and the NpeContext built over them. Every
// announcement updates the effective parameter sets and sends what changed in one command that
// carries one section per device, in ascending device order (the default device last).
//
// No lock of its own: announcements arrive one at a time on the thread that changed the
// context, and setNpeEffect must not run concurrently with them.
class NpeController : public OnSvContextChange {
  public:
    // The devices a translator is created for: the output devices of NpeContext::kDeviceForPort
    // and the default device.
    static const std::set<AndroidDevice> kSupportedDevices;

    // `mode` is kept and not otherwise used. The effect is not owned and must outlive its use
    // here (until setNpeEffect hands over another one).
    NpeController(int mode, NpeEffect& effect);
    ~NpeController() override;
    NpeController(const NpeController&) = delete;
    NpeController& operator=(const NpeController&) = delete;

    // Sends the pending translations of every device in one command made for `device`.
    void sendParameters(AndroidDevice device);
    // Takes `effect` as the effect to send to, sends it the complete parameter state and switches
    // it on or off as the context says.
    void setNpeEffect(NpeEffect& effect, SvContext& context);

    void onLoad(SvContext& context) override;
    void onNpeOnChanged(SvContext& context, bool on) override;
    void onSelectedProfileChanged(SvContext& context) override;
    void onSelectedProfileParameterChanged(SvContext& context, Profile& profile) override;
    void onSelectedProfileEndpointChanged(SvContext& context, Port port,
                                          ProfileEndpoint& endpoint) override;
    void onSelectedProfileIeqChanged(SvContext& context, IeqPreset& preset) override;
    void onSelectedProfileGeqChanged(SvContext& context, GeqPreset& preset) override;
    void onSelectedTuningChanged(SvContext& context, Port port, Tuning& tuning) override;

    int getMode() const { return mode; }

  protected:
    // Delivers a finished command to the current effect. Every send goes through here, so a
    // subclass can watch what the controller sends.
    virtual void executeCommand(SetParamCommand& command);

  private:
    // Applies the selected profile and its IEQ and GEQ presets; whatever the context lacks is
    // skipped with a warning.
    void applySelectedProfile(SvContext& context);

    // The translators, owned, before the context that refers to them, so that the context is
    // destroyed first; `translators` is the same set by device, as the context takes it.
    std::vector<std::unique_ptr<ParameterTranslator>> ownedTranslators;
    NpeContext::TranslatorMap translators;
    std::unique_ptr<NpeContext> context;
    NpeEffect* effect;
    const int mode;
};

}  // namespace nuvora
