// The hand-over of filter plans to the audio thread while designers publish new ones.

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "effect/dsp/PlanExchange.h"

namespace {

using nmsfx::FilterPlan;

// A plan whose every coefficient carries its serial number, so a torn copy shows.
void stamp(FilterPlan& plan, double serial) {
    plan.sampleRate = 48000;
    plan.channels = 2;
    for (auto& channel : plan.sections) {
        for (nmsfx::Biquad& q : channel) {
            q.b0 = q.b1 = q.b2 = q.a1 = q.a2 = serial;
        }
    }
}

bool whole(const FilterPlan& plan, double& serial) {
    serial = plan.sections[0][0].b0;
    for (const auto& channel : plan.sections) {
        for (const nmsfx::Biquad& q : channel) {
            if (q.b0 != serial || q.b1 != serial || q.b2 != serial || q.a1 != serial ||
                q.a2 != serial) {
                return false;
            }
        }
    }
    return true;
}

TEST(PlanExchangeTest, PlansPublishedWhileTheAudioThreadTakesThem_AreWholeAndInOrder) {
    nmsfx::PlanExchange exchange;
    constexpr int kPlans = 2000;
    std::atomic<bool> done{false};
    // Two designers, as in nmsfx run: the source's thread and the main loop.
    auto designer = [&](int first) {
        auto plan = std::make_unique<FilterPlan>();
        for (int i = first; i <= kPlans; i += 2) {
            stamp(*plan, i);
            exchange.publish(*plan);
        }
    };
    std::thread a(designer, 1), b(designer, 2);
    std::thread finisher([&] {
        a.join();
        b.join();
        done = true;
    });
    int taken = 0;
    double last = 0;
    double lastOf[2] = {0, 0};
    bool torn = false, reordered = false;
    for (;;) {
        const bool finished = done.load();
        const FilterPlan* plan = exchange.takeNewest();
        if (plan != nullptr) {
            double serial = 0;
            torn = torn || !whole(*plan, serial);
            // Plans of one designer arrive in the order it published them.
            const int who = static_cast<int>(serial) % 2;
            reordered = reordered || serial <= lastOf[who];
            lastOf[who] = serial;
            last = std::max(last, serial);
            ++taken;
        } else if (finished) {
            break;
        }
    }
    finisher.join();
    EXPECT_FALSE(torn);
    EXPECT_FALSE(reordered);
    EXPECT_GT(taken, 0);
    // The newest plan of either designer was the last one taken; nothing stays behind.
    EXPECT_GE(last, kPlans - 1);
    EXPECT_EQ(exchange.takeNewest(), nullptr);
}

}  // namespace
