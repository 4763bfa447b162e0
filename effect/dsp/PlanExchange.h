#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "effect/dsp/FilterPlan.h"

namespace nmsfx {

// Hands filter plans from the threads that design them to the audio thread without a lock,
// an allocation or a system call on the audio thread's side: three plans, one being written,
// one published and one in use, with the published one swapped atomically. The audio thread
// always gets the newest plan published; plans published between two of its calls are skipped.
class PlanExchange {
  public:
    PlanExchange();
    PlanExchange(const PlanExchange&) = delete;
    PlanExchange& operator=(const PlanExchange&) = delete;

    // Copies a plan in and publishes it. Any thread but the audio thread; callers on several
    // threads are served one after the other.
    void publish(const FilterPlan& plan);

    // The audio thread: the newest plan published since its last call, or null. The plan
    // stays valid and unchanged until the next call.
    const FilterPlan* takeNewest();

  private:
    static constexpr unsigned kFresh = 4;
    static_assert(std::atomic<unsigned>::is_always_lock_free);

    std::unique_ptr<FilterPlan[]> mPlans;
    // Guards mBack; held by publishers only, never by the audio thread.
    std::mutex mPublishers;
    unsigned mBack = 0;
    // The audio thread's plan.
    unsigned mFront = 1;
    // The published plan's index, with kFresh while the audio thread has not taken it.
    std::atomic<unsigned> mMiddle{2};
};

}  // namespace nmsfx
