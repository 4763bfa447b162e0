#include "effect/dsp/PlanExchange.h"

namespace nmsfx {

PlanExchange::PlanExchange() : mPlans(std::make_unique<FilterPlan[]>(3)) {}

void PlanExchange::publish(const FilterPlan& plan) {
    std::lock_guard<std::mutex> lock(mPublishers);
    mPlans[mBack] = plan;
    // Release: the plan's bytes are visible to the audio thread before the index is.
    const unsigned previous = mMiddle.exchange(mBack | kFresh, std::memory_order_acq_rel);
    mBack = previous & ~kFresh;
}

const FilterPlan* PlanExchange::takeNewest() {
    if ((mMiddle.load(std::memory_order_acquire) & kFresh) == 0) {
        return nullptr;
    }
    const unsigned previous = mMiddle.exchange(mFront, std::memory_order_acq_rel);
    mFront = previous & ~kFresh;
    return &mPlans[mFront];
}

}  // namespace nmsfx
