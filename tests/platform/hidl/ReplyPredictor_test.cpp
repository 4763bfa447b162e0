#include "platform/hidl/ReplyPredictor.h"

#include <gtest/gtest.h>

namespace android {
namespace hardware {
namespace {

// Counts the waits among n that would try a read first, recording outcome for every trial.
int trials(ReplyPredictor* predictor, int n, bool outcome) {
    int tried = 0;
    for (int i = 0; i < n; ++i) {
        if (predictor->shouldTry()) {
            ++tried;
            predictor->record(outcome);
        }
    }
    return tried;
}

// A peer on the caller's CPU keeps the trial read; one on another CPU makes it rare but never
// stops it, so that the predictor sees the peer come back; one hit makes it try every time again.
TEST(ReplyPredictorTest, FollowsWhereTheAnswersCome) {
    ReplyPredictor predictor;
    EXPECT_EQ(trials(&predictor, 100, true), 100);
    // Seven misses still leave a hit in the history; the eighth empties it.
    EXPECT_EQ(trials(&predictor, 8, false), 8);
    EXPECT_EQ(trials(&predictor, 160, false), 10);
    EXPECT_EQ(trials(&predictor, 16, true), 1);
    EXPECT_EQ(trials(&predictor, 50, true), 50);
    // Eight misses in a row stop the trials again.
    predictor.record(false);
    EXPECT_EQ(trials(&predictor, 7, false), 7);
    EXPECT_FALSE(predictor.shouldTry());
}

}  // namespace
}  // namespace hardware
}  // namespace android
