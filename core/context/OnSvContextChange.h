#pragma once

#include "core/model/GeqPreset.h"
#include "core/model/IeqPreset.h"
#include "core/model/Profile.h"
#include "core/model/ProfileEndpoint.h"
#include "core/model/Tuning.h"
#include "core/model/Vocabulary.h"

namespace nuvora {

class SvContext;

// Observer of the global context. Every callback runs on the thread that changed the context,
// after the context has released its lock, so an observer may read the context back. The
// objects passed by reference belong to the context and stay valid as long as it lives.
class OnSvContextChange {
  public:
    virtual ~OnSvContextChange() = default;

    // The context finished loading, or this observer was just registered with it.
    virtual void onLoad(SvContext& context) = 0;
    virtual void onNpeOnChanged(SvContext& context, bool on) = 0;
    // Another profile was selected, or the selected one was reset or reloaded.
    virtual void onSelectedProfileChanged(SvContext& context) = 0;
    virtual void onSelectedProfileParameterChanged(SvContext& context, Profile& profile) = 0;
    // An endpoint setting of the selected profile changed; announced once per port using it.
    virtual void onSelectedProfileEndpointChanged(SvContext& context, Port port,
                                                  ProfileEndpoint& endpoint) = 0;
    // The selected profile now uses another IEQ preset.
    virtual void onSelectedProfileIeqChanged(SvContext& context, IeqPreset& preset) = 0;
    virtual void onSelectedProfileGeqChanged(SvContext& context, GeqPreset& preset) = 0;
    virtual void onSelectedTuningChanged(SvContext& context, Port port, Tuning& tuning) = 0;
};

}  // namespace nuvora
