#include "platform/hidl/IPCThreadState.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace android {
namespace hardware {
namespace {

std::vector<std::string> run(std::vector<std::function<void()>> work,
                             std::vector<std::string>* log) {
    log->clear();
    for (auto& item : work) {
        item();
    }
    return *log;
}

TEST(IPCThreadStateTest, RunAfterReply_KeepsWorkOnlyForACallServedOutsideAnother) {
    IPCThreadState* state = IPCThreadState::self();
    std::vector<std::string> log;
    auto note = [&log](const char* text) { return [&log, text] { log.push_back(text); }; };

    EXPECT_FALSE(state->runAfterReply(note("outside")));

    state->beginServing();
    EXPECT_TRUE(state->runAfterReply(note("first")));
    // A call served while this thread waits for a call of its own runs inside code that may
    // hold locks: nothing is kept for it, and its end runs nothing.
    state->beginServing();
    EXPECT_FALSE(state->runAfterReply(note("nested")));
    EXPECT_TRUE(state->endServing().empty());
    EXPECT_TRUE(state->runAfterReply(note("second")));
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), run(state->endServing(), &log));

    EXPECT_FALSE(state->runAfterReply(note("after")));
    state->beginServing();
    EXPECT_TRUE(state->endServing().empty());
}

}  // namespace
}  // namespace hardware
}  // namespace android
