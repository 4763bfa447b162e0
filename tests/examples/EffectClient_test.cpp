// The example effect client as a user runs it: against a real nmsd, its JSON lines follow a
// GEQ edit made with nmsctl, and SIGINT ends it cleanly.

#include <signal.h>

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/daemon/ProcessSupport.h"

namespace {

using ::nuvora::testing_support::DeviceRoot;
using ::nuvora::testing_support::eventually;
using ::nuvora::testing_support::readFile;
using ::nuvora::testing_support::runCommand;
using ::nuvora::testing_support::SpawnedProcess;
using ::nuvora::testing_support::TempDir;
using Json = nlohmann::json;
using namespace std::chrono_literals;

// Runs a daemon and the example client as separate processes over one temporary device root, and
// compares what the client printed before and after a gain edit. The client's output file is
// polled and parsed afresh each time, one JSON value per line; text that does not parse becomes a
// discarded value instead of an exception, and the test then rejects it. The daemon must have
// registered before the client starts, and the first line must be out before the edit.
std::vector<Json> lines(const std::string& text) {
    std::vector<Json> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out.push_back(Json::parse(line, nullptr, false));
    }
    return out;
}

TEST(EffectClientTest, PrintsALinePerSnapshot_FollowsAnEdit_AndEndsOnSigint) {
    // Locals are destroyed in reverse order, so the client goes before the daemon, and both before
    // the directories that hold their files.
    TempDir scratch;
    DeviceRoot root;
    const std::string log = root.path() + "/daemon.log";
    SpawnedProcess daemon({NMS_E2E_HELPER, "daemon", root.path()}, root.path() + "/daemon.out",
                          log);
    ASSERT_TRUE(eventually(
            [&] {
                return readFile(log).find("Registered INms vendor service success!") !=
                       std::string::npos;
            },
            60s));
    const std::string out = scratch.file("client.out");
    const std::string err = scratch.file("client.err");
    SpawnedProcess client({EFFECT_CLIENT_PATH, "--device", "0x2", "--root", root.path()}, out, err);
    ASSERT_TRUE(eventually([&] { return lines(readFile(out)).size() >= 1; }, 60s)) << readFile(err);

    std::vector<std::string> set = {NMSCTL_PATH, "--root", root.path(), "set", "geq_gain"};
    for (int band = 0; band < 20; ++band) {
        // Band 0 gets 0 * 10 - 100 = -100 and band 19 gets 190 - 100 = 90, the two ends checked
        // below.
        set.push_back(std::to_string(band * 10 - 100));
    }
    ASSERT_EQ(0, runCommand(set, scratch.root()).status);
    ASSERT_TRUE(eventually([&] { return lines(readFile(out)).size() >= 2; }, 60s));

    const std::vector<Json> seen = lines(readFile(out));
    for (const Json& line : seen) {
        ASSERT_FALSE(line.is_discarded());
        EXPECT_EQ("0x2", line["device"]);
        EXPECT_EQ(true, line["connected"]);
        ASSERT_EQ(20u, line["geq"].size());
    }
    // The version has to rise across the edit, by whatever amount.
    EXPECT_LT(seen[0]["version"].get<int>(), seen[1]["version"].get<int>());
    EXPECT_EQ(Json::array({22, 0}), seen[0]["geq"][0]);
    EXPECT_EQ(Json::array({22, -100}), seen[1]["geq"][0]);
    EXPECT_EQ(Json::array({16000, 90}), seen[1]["geq"][19]);

    client.signal(SIGINT);
    EXPECT_EQ(0, client.waitForExit(10s));
    EXPECT_EQ("", readFile(err));
}

}  // namespace
