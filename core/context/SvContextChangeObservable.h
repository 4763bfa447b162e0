#pragma once

#include <set>

#include "core/context/OnSvContextChange.h"

namespace nuvora {

// Registry of context observers that forwards every announcement to each of them, in order of
// object identity. Observers are not owned. No lock: registration happens during start-up, and
// announcements come from the context after it released its own lock.
class SvContextChangeObservable : public OnSvContextChange {
  public:
    SvContextChangeObservable() = default;
    SvContextChangeObservable(const SvContextChangeObservable&) = delete;
    SvContextChangeObservable& operator=(const SvContextChangeObservable&) = delete;

    void onLoad(SvContext& context) override;
    void onNpeOnChanged(SvContext& context, bool on) override;
    void onSelectedProfileChanged(SvContext& context) override;
    void onSelectedProfileParameterChanged(SvContext& context, Profile& profile) override;
    void onSelectedProfileEndpointChanged(SvContext& context, Port port,
                                          ProfileEndpoint& endpoint) override;
    void onSelectedProfileIeqChanged(SvContext& context, IeqPreset& preset) override;
    void onSelectedProfileGeqChanged(SvContext& context, GeqPreset& preset) override;
    void onSelectedTuningChanged(SvContext& context, Port port, Tuning& tuning) override;

    // Adding an observer that is already present, or a null one, changes nothing.
    void registerObserver(OnSvContextChange* observer);
    // Removing an observer that is not registered changes nothing.
    void unregisterObserver(OnSvContextChange* observer);
    void unregisterAll();

  private:
    template <typename Call>
    void forEachObserver(Call call);

    std::set<OnSvContextChange*> mObservers;
};

}  // namespace nuvora
