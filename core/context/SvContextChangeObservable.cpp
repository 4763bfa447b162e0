/*
 * Passes each context announcement on to the registered observers, one after another, on the
 * caller's thread. Every on... method wraps its arguments in a lambda and gives it to
 * forEachObserver(), which alone decides who is called next. The registry holds plain pointers, so
 * an observer has to be unregistered before it is destroyed.
 */
#include "core/context/SvContextChangeObservable.h"

namespace nuvora {

// Walks the live registry by key rather than by iterator, so an observer that registers or
// unregisters observers (itself included) from inside a callback cannot invalidate the walk:
// each step moves to the next observer after the one just called that is still registered.
template <typename Call>
void SvContextChangeObservable::forEachObserver(Call call) {
    auto it = mObservers.begin();
    while (it != mObservers.end()) {
        OnSvContextChange* observer = *it;
        call(*observer);
        // Only the pointer value is compared, so this works even if the observer has just removed
        // itself. With A < B < C, if B unregisters itself and C, the search past B finds the end
        // and the walk stops. An observer added during the walk is called in it only if its
        // address sorts after the current one.
        it = mObservers.upper_bound(observer);
    }
}

void SvContextChangeObservable::registerObserver(OnSvContextChange* observer) {
    if (observer != nullptr) {
        mObservers.insert(observer);
    }
}

void SvContextChangeObservable::unregisterObserver(OnSvContextChange* observer) {
    mObservers.erase(observer);
}

void SvContextChangeObservable::unregisterAll() {
    // Drops the pointers without destroying the observers; called from a callback, it ends the
    // walk after that observer.
    mObservers.clear();
}

void SvContextChangeObservable::onLoad(SvContext& context) {
    // Capturing by reference is fine here and below, because the lambda is used only while
    // forEachObserver() runs.
    forEachObserver([&](OnSvContextChange& o) { o.onLoad(context); });
}

void SvContextChangeObservable::onNpeOnChanged(SvContext& context, bool on) {
    forEachObserver([&](OnSvContextChange& o) { o.onNpeOnChanged(context, on); });
}

void SvContextChangeObservable::onSelectedProfileChanged(SvContext& context) {
    forEachObserver([&](OnSvContextChange& o) { o.onSelectedProfileChanged(context); });
}

void SvContextChangeObservable::onSelectedProfileParameterChanged(SvContext& context,
                                                                  Profile& profile) {
    forEachObserver(
            [&](OnSvContextChange& o) { o.onSelectedProfileParameterChanged(context, profile); });
}

void SvContextChangeObservable::onSelectedProfileEndpointChanged(SvContext& context, Port port,
                                                                 ProfileEndpoint& endpoint) {
    forEachObserver([&](OnSvContextChange& o) {
        o.onSelectedProfileEndpointChanged(context, port, endpoint);
    });
}

void SvContextChangeObservable::onSelectedProfileIeqChanged(SvContext& context, IeqPreset& preset) {
    forEachObserver([&](OnSvContextChange& o) { o.onSelectedProfileIeqChanged(context, preset); });
}

void SvContextChangeObservable::onSelectedProfileGeqChanged(SvContext& context, GeqPreset& preset) {
    forEachObserver([&](OnSvContextChange& o) { o.onSelectedProfileGeqChanged(context, preset); });
}

void SvContextChangeObservable::onSelectedTuningChanged(SvContext& context, Port port,
                                                        Tuning& tuning) {
    forEachObserver(
            [&](OnSvContextChange& o) { o.onSelectedTuningChanged(context, port, tuning); });
}

}  // namespace nuvora
