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

TEST(IPCThreadStateTest, RunAfterReply_KeepsWorkPerServedCallAndNothingOutsideOne) {
    IPCThreadState* state = IPCThreadState::self();
    std::vector<std::string> log;
    auto note = [&log](const char* text) { return [&log, text] { log.push_back(text); }; };

    EXPECT_FALSE(state->runAfterReply(note("outside")));

    IPCThreadState::AfterReply outer = state->beginServing();
    EXPECT_TRUE(state->runAfterReply(note("outer 1")));
    // A call served while the outer one waits for a call of its own keeps its own work.
    IPCThreadState::AfterReply nested = state->beginServing();
    EXPECT_TRUE(state->runAfterReply(note("nested")));
    EXPECT_EQ((std::vector<std::string>{"nested"}),
              run(state->endServing(std::move(nested)), &log));
    EXPECT_TRUE(state->runAfterReply(note("outer 2")));
    EXPECT_EQ((std::vector<std::string>{"outer 1", "outer 2"}),
              run(state->endServing(std::move(outer)), &log));

    EXPECT_FALSE(state->runAfterReply(note("after")));
}

}  // namespace
}  // namespace hardware
}  // namespace android
