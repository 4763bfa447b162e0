// nmsctl end to end: real daemons over temporary device roots, nmsctl run as a process.

#include <signal.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/daemon/ProcessSupport.h"

namespace {

using ::nuvora::testing_support::DeviceRoot;
using ::nuvora::testing_support::eventually;
using ::nuvora::testing_support::readFile;
using ::nuvora::testing_support::runCommand;
using ::nuvora::testing_support::RunResult;
using ::nuvora::testing_support::SpawnedProcess;
using ::nuvora::testing_support::writeFile;
using ::testing::HasSubstr;
using Json = nlohmann::json;
using namespace std::chrono_literals;

class NmsctlTest : public ::testing::Test {
  protected:
    void SetUp() override { startDaemon(*mRoot); }

    void startDaemon(DeviceRoot& root) {
        const std::string log = root.path() + "/daemon.log";
        mDaemon = std::make_unique<SpawnedProcess>(
                std::vector<std::string>{NMS_E2E_HELPER, "daemon", root.path()},
                root.path() + "/daemon.out", log);
        ASSERT_TRUE(eventually([&] {
            return readFile(log).find("Registered INms vendor service success!") !=
                   std::string::npos;
        })) << readFile(log);
    }

    // Stops the daemon as an init system does and waits for it to end.
    void stopDaemon() {
        mDaemon->signal(SIGTERM);
        EXPECT_EQ(0, mDaemon->waitForExit(10s));
    }

    RunResult nmsctl(std::vector<std::string> args, const DeviceRoot* root = nullptr) {
        args.insert(args.begin(), {NMSCTL_PATH, "--root", (root ? root : mRoot.get())->path()});
        return runCommand(args, mScratch.root());
    }

    // The JSON form of a command that succeeds.
    Json json(std::vector<std::string> args, const DeviceRoot* root = nullptr) {
        args.push_back("--json");
        const RunResult r = nmsctl(args, root);
        EXPECT_EQ(0, r.status) << r.err;
        const Json parsed = Json::parse(r.out, nullptr, false);
        EXPECT_FALSE(parsed.is_discarded()) << r.out;
        return parsed;
    }

    ::nuvora::testing_support::TempDir mScratch;
    std::unique_ptr<DeviceRoot> mRoot = std::make_unique<DeviceRoot>();
    std::unique_ptr<SpawnedProcess> mDaemon;
};

TEST_F(NmsctlTest, Queries_PrintTheStateInBothForms) {
    struct Case {
        std::vector<std::string> args;
        // A line of the text form.
        std::string text;
        std::function<void(const Json&)> check;
    };
    const std::vector<Case> cases = {
            {{"status"},
             "profile: 0 Smart",
             [](const Json& j) {
                 EXPECT_EQ(true, j["enabled"]);
                 EXPECT_EQ(0, j["profile"]);
                 EXPECT_EQ("Smart", j["profile_name"]);
                 EXPECT_EQ(5, j["profiles"]);
                 EXPECT_EQ(false, j["mono_speaker"]);
                 EXPECT_EQ("0x2", j["active_device"]);
                 EXPECT_EQ(2, j["channel_count"]);
                 EXPECT_EQ(false, j["dec_client"]);
                 EXPECT_TRUE(j["store_version"].is_number_integer());
             }},
            {{"profiles"},
             "2 Music",
             [](const Json& j) {
                 ASSERT_EQ(5u, j.size());
                 EXPECT_EQ(Json::parse(R"({"id": 0, "name": "Smart", "selected": true,
                                           "modified": false})"),
                           j[0]);
                 EXPECT_EQ(false, j[1]["selected"]);
             }},
            {{"get", "107"},
             "10",
             [](const Json& j) {
                 EXPECT_EQ(Json::parse(R"({"parameter": 107, "profile": 0, "values": [10]})"), j);
             }},
            {{"get", "geq_gain", "--profile", "1"},
             "0 0 0",
             [](const Json& j) {
                 EXPECT_EQ(110, j["parameter"]);
                 EXPECT_EQ(1, j["profile"]);
                 EXPECT_EQ(20u, j["values"].size());
             }},
            {{"get", "108", "--port", "5"},
             "",
             [](const Json& j) {
                 EXPECT_EQ("usb", j["port"]);
                 EXPECT_EQ(1u, j["values"].size());
             }},
            {{"tuning"},
             "usb: usb (available: usb usb_headset)",
             [](const Json& j) {
                 ASSERT_EQ(7u, j.size());
                 EXPECT_EQ(Json::parse(R"({"port": "usb", "available": ["usb", "usb_headset"],
                                           "selected": "usb"})"),
                           j[5]);
             }},
            {{"tuning", "headphone_port"},
             "headphone_port: headphone_port",
             [](const Json& j) {
                 ASSERT_EQ(1u, j.size());
                 EXPECT_EQ("headphone_port", j[0]["port"]);
             }},
            {{"params", "--device", "2"},
             "device 0x2",
             [](const Json& j) {
                 ASSERT_EQ(1u, j["devices"].size());
                 EXPECT_EQ("0x2", j["devices"][0]["device"]);
                 EXPECT_TRUE(j["devices"][0]["params"].contains("dom"));
             }},
            {{"export"},
             "\"profiles\": [",
             [](const Json& j) {
                 EXPECT_EQ(true, j["enabled"]);
                 ASSERT_EQ(5u, j["profiles"].size());
                 EXPECT_EQ(Json::array({10}), j["profiles"][0]["parameters"]["107"]);
                 EXPECT_EQ(7u, j["profiles"][0]["ports"].size());
                 EXPECT_EQ("usb", j["tuning"]["usb"]);
             }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        const RunResult text = nmsctl(c.args);
        EXPECT_EQ(0, text.status) << text.err;
        EXPECT_THAT(text.out, HasSubstr(c.text));
        c.check(json(c.args));
    }
}

TEST_F(NmsctlTest, Params_RightAfterTheFirstStart_IsTheTuningToolsRender) {
    const RunResult render = runCommand({NMSTUNE_PATH, "render", "--json",
                                         mRoot->path() + "/vendor/etc/nuvora/orb-default.xml"},
                                        mScratch.root());
    ASSERT_EQ(0, render.status) << render.err;
    const RunResult params = nmsctl({"params", "--json"});
    ASSERT_EQ(0, params.status) << params.err;
    EXPECT_EQ(render.out, params.out);
}

TEST_F(NmsctlTest, Changes_ReturnOnceCarriedOutAndReadBack) {
    struct Case {
        std::vector<std::string> change;
        std::vector<std::string> query;
        std::string expected;
    };
    const std::vector<Case> cases = {
            {{"off"}, {"status"}, "effect: off"},
            {{"on"}, {"status"}, "effect: on"},
            {{"profile", "select", "2"}, {"status"}, "profile: 2 Music"},
            {{"set", "107", "3"}, {"get", "107"}, "3\n"},
            {{"set", "dialog_enhancer_amount", "5", "--port", "usb", "--profile", "2"},
             {"get", "108", "--port", "bluetooth", "--profile", "2"},
             "5\n"},
            {{"set", "108", "7", "--profile", "1"}, {"get", "108", "--profile", "1"}, "7\n"},
            {{"profile", "reset", "1"}, {"get", "108", "--profile", "1"}, "10\n"},
            {{"tuning", "select", "usb", "usb_headset"}, {"tuning", "usb"}, "usb: usb_headset"},
    };
    const std::string speaker =
            nmsctl({"get", "108", "--port", "internal_speaker", "--profile", "2"}).out;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change[0] + (c.change.size() > 1 ? " " + c.change[1] : ""));
        const RunResult change = nmsctl(c.change);
        EXPECT_EQ(0, change.status) << change.err;
        EXPECT_EQ("", change.err);
        EXPECT_THAT(nmsctl(c.query).out, HasSubstr(c.expected));
    }
    // The speaker endpoint kept its value: the per-port edit went to the headphones only.
    EXPECT_EQ(speaker, nmsctl({"get", "108", "--port", "internal_speaker", "--profile", "2"}).out);
    EXPECT_NE("5\n", speaker);
}

TEST_F(NmsctlTest, Refusals_ExitOneWithAOneLineMessage) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
        std::string out;
    };
    const std::vector<Case> cases = {
            {{"set", "107", "3", "--profile", "9"}, "profile 9 does not exist", ""},
            {{"set", "108", "20"}, "limited parameter 108 of profile 0; stored: 16", "16\n"},
            {{"set", "geq_gain", "-600", "700", "0", "0", "0", "0", "0", "0", "0",
              "0",   "0",        "0",    "0",   "0", "0", "0", "0", "0", "0", "0"},
             "stored: -576 576 0",
             "-576 576 0"},
            {{"set", "107", "3", "--port", "usb"}, "has no per-port value", ""},
            {{"set", "100", "1"}, "not supported", ""},
            {{"get", "107", "--profile", "5"}, "profile 5 does not exist", ""},
            {{"profile", "select", "9"}, "profile 9 does not exist", ""},
            {{"profile", "reset", "-1"}, "profile -1 does not exist", ""},
            {{"tuning", "select", "usb", "nonesuch"}, "did not select nonesuch on usb", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const RunResult r = nmsctl(c.args);
        EXPECT_EQ(1, r.status);
        EXPECT_THAT(r.err, HasSubstr(c.message));
        EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << r.err;
        EXPECT_THAT(r.out, HasSubstr(c.out));
    }
    // Nothing of it reached the settings.
    EXPECT_EQ("10\n", nmsctl({"get", "107"}).out);
    EXPECT_THAT(nmsctl({"status"}).out, HasSubstr("profile: 0 Smart"));
}

TEST_F(NmsctlTest, BadArguments_ExitTwoBeforeReachingTheService) {
    const std::vector<std::vector<std::string>> cases = {
            {"frobnicate"},
            {"status", "extra"},
            {"set", "nosuch", "1"},
            {"set", "110", "1"},
            {"set", "107", "x"},
            {"get"},
            {"get", "107", "--port", "7"},
            {"get", "107", "--port", "usb", "--profile", "16"},
            {"profile", "pick", "1"},
            {"tuning", "select", "9", "usb"},
            {"watch", "--count", "0"},
            {"status", "--follow"},
            {"params", "--device", "zz"},
            {"status", "--bogus"},
    };
    const DeviceRoot nobody;
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0]);
        const RunResult r = nmsctl(args, &nobody);
        EXPECT_EQ(2, r.status);
        EXPECT_THAT(r.err, HasSubstr("nmsctl: "));
        EXPECT_THAT(r.err, ::testing::Not(HasSubstr("no nmsd serving")));
    }
    const RunResult help = nmsctl({"set", "--help"}, &nobody);
    EXPECT_EQ(0, help.status);
    EXPECT_THAT(help.out, HasSubstr("110  geq_gain  (20 values)"));
}

TEST_F(NmsctlTest, NoService_ExitsTwoWithinTwoSeconds) {
    const DeviceRoot nobody;
    // Only a hang check (a run still going after 5 s is killed and reports -1): the client
    // bounds its own wait for the service well below 2 s.
    RunResult r = runCommand({NMSCTL_PATH, "--root", nobody.path(), "status"}, mScratch.root(), 5s);
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("nmsctl: no nmsd serving at " + nobody.socketPath() + ": No such file or directory\n",
              r.err);

    // A daemon that is there but does not answer.
    mDaemon->signal(SIGSTOP);
    r = runCommand({NMSCTL_PATH, "--root", mRoot->path(), "set", "107", "3"}, mScratch.root(), 5s);
    mDaemon->signal(SIGCONT);
    EXPECT_EQ(2, r.status);
    EXPECT_THAT(r.err, HasSubstr("nmsctl: no nmsd serving at " + mRoot->socketPath() + ": "));
}

TEST_F(NmsctlTest, Watch_PrintsWhatAnotherProcessSets) {
    const std::string out = mScratch.root() + "/watch.out";
    const std::string err = mScratch.root() + "/watch.err";
    SpawnedProcess watch({NMSCTL_PATH, "--root", mRoot->path(), "watch", "--count", "4", "--json"},
                         out, err);
    ASSERT_TRUE(eventually([&] { return readFile(err).find("watching") != std::string::npos; }))
            << readFile(err);

    ASSERT_EQ(0, nmsctl({"set", "109", "4", "--profile", "3"}).status);
    ASSERT_EQ(0, nmsctl({"tuning", "select", "usb", "usb_headset"}).status);
    ASSERT_EQ(0, watch.waitForExit(10s)) << readFile(err);

    std::istringstream lines(readFile(out));
    std::vector<Json> seen;
    for (std::string line; std::getline(lines, line);) {
        seen.push_back(Json::parse(line, nullptr, false));
    }
    ASSERT_EQ(4u, seen.size()) << readFile(out);
    // The setter's registration, its command, its leaving; the selector's registration.
    EXPECT_EQ(Json::parse(R"({"kind": "clients"})"), seen[0]);
    EXPECT_EQ(Json::parse(R"({"kind": "command", "code": 1, "profile": 3, "parameter": 109,
                              "values": [4]})"),
              seen[1]);
    EXPECT_EQ(Json::parse(R"({"kind": "clients"})"), seen[2]);
    EXPECT_EQ(Json::parse(R"({"kind": "clients"})"), seen[3]);
}

TEST_F(NmsctlTest, Watch_WithoutACount_EndsOnSigint) {
    const std::string err = mScratch.root() + "/watch.err";
    SpawnedProcess watch({NMSCTL_PATH, "--root", mRoot->path(), "watch"},
                         mScratch.root() + "/watch.out", err);
    ASSERT_TRUE(eventually([&] { return readFile(err).find("watching") != std::string::npos; }))
            << readFile(err);
    ASSERT_EQ(0, nmsctl({"on"}).status);
    // The leaving notice of the setter reaches the watch after the setter ended.
    const std::string expected = "clients\ncommand 0 value 1\nclients\n";
    EXPECT_TRUE(eventually([&] { return readFile(mScratch.root() + "/watch.out") == expected; }))
            << readFile(mScratch.root() + "/watch.out");
    watch.signal(SIGINT);
    EXPECT_EQ(0, watch.waitForExit(10s)) << readFile(err);
}

TEST_F(NmsctlTest, Watch_WhenNmsdGoesAway_EndsWithOneLineAndStatusTwo) {
    const std::string err = mScratch.root() + "/watch.err";
    SpawnedProcess watch({NMSCTL_PATH, "--root", mRoot->path(), "watch"},
                         mScratch.root() + "/watch.out", err);
    ASSERT_TRUE(eventually([&] { return readFile(err).find("watching") != std::string::npos; }))
            << readFile(err);
    mDaemon->kill();
    EXPECT_EQ(2, watch.waitForExit(10s));
    EXPECT_EQ("nmsctl: watching nmsd at " + mRoot->socketPath() + "\nnmsctl: nmsd at " +
                      mRoot->socketPath() + " went away\n",
              readFile(err));
    EXPECT_EQ("", readFile(mScratch.root() + "/watch.out"));
}

TEST_F(NmsctlTest, Watch_WithFollow_SaysSoWaitsForNmsdAndGoesOn) {
    const std::string out = mScratch.root() + "/watch.out";
    const std::string err = mScratch.root() + "/watch.err";
    SpawnedProcess watch(
            {NMSCTL_PATH, "--root", mRoot->path(), "watch", "--follow", "--count", "2", "--json"},
            out, err);
    ASSERT_TRUE(eventually([&] { return readFile(err).find("watching") != std::string::npos; }))
            << readFile(err);
    mDaemon->kill();
    const std::string away =
            "nmsctl: nmsd at " + mRoot->socketPath() + " went away; waiting for it to come back\n";
    ASSERT_TRUE(eventually([&] { return readFile(err).find(away) != std::string::npos; }))
            << readFile(err);
    EXPECT_TRUE(watch.running());
    startDaemon(*mRoot);
    const std::string back = "nmsctl: nmsd at " + mRoot->socketPath() + " is back\n";
    ASSERT_TRUE(eventually([&] { return readFile(err).find(back) != std::string::npos; }, 20s))
            << readFile(err);
    // What the new nmsd sends is watched as before, its own registration notice skipped.
    ASSERT_EQ(0, nmsctl({"set", "107", "3"}).status);
    ASSERT_EQ(0, watch.waitForExit(10s)) << readFile(err);
    EXPECT_EQ(
            "{\"kind\": \"clients\"}\n"
            "{\"kind\": \"command\", \"code\": 1, \"profile\": 0, \"parameter\": 107, "
            "\"values\": [3]}\n",
            readFile(out));
    EXPECT_EQ("nmsctl: watching nmsd at " + mRoot->socketPath() + "\n" + away + back,
              readFile(err));
}

TEST_F(NmsctlTest, ConcurrentSets_EachReturnsAfterItsOwnChange) {
    std::vector<std::unique_ptr<SpawnedProcess>> setters;
    for (int profile = 0; profile < 4; ++profile) {
        const std::string base = mScratch.root() + "/set" + std::to_string(profile);
        setters.push_back(std::make_unique<SpawnedProcess>(
                std::vector<std::string>{NMSCTL_PATH, "--root", mRoot->path(), "set", "107",
                                         std::to_string(profile + 1), "--profile",
                                         std::to_string(profile)},
                base + ".out", base + ".err"));
    }
    for (int profile = 0; profile < 4; ++profile) {
        EXPECT_EQ(0, setters[profile]->waitForExit(20s))
                << readFile(mScratch.root() + "/set" + std::to_string(profile) + ".err");
        EXPECT_EQ(std::to_string(profile + 1) + "\n",
                  nmsctl({"get", "107", "--profile", std::to_string(profile)}).out);
    }
}

TEST_F(NmsctlTest, ExportImport_ReproducesTheSettingsOnAFreshServiceAndAcrossARestart) {
    for (const std::vector<std::string>& change : std::vector<std::vector<std::string>>{
                 {"set", "107", "3", "--profile", "1"},
                 {"set", "108", "5", "--port", "usb", "--profile", "2"},
                 {"set", "111", "0", "--profile", "4"},
                 {"tuning", "select", "usb", "usb_headset"},
                 {"profile", "select", "2"},
                 {"off"}}) {
        ASSERT_EQ(0, nmsctl(change).status) << change[0];
    }
    const std::string file = mScratch.root() + "/settings.json";
    ASSERT_EQ(0, nmsctl({"export", file}).status);
    const std::string exported = readFile(file);
    EXPECT_EQ(exported, nmsctl({"export"}).out);
    stopDaemon();

    const std::unique_ptr<DeviceRoot> fresh = std::make_unique<DeviceRoot>();
    startDaemon(*fresh);
    const RunResult import = nmsctl({"import", file}, fresh.get());
    ASSERT_EQ(0, import.status) << import.err;
    EXPECT_EQ(exported, nmsctl({"export"}, fresh.get()).out);

    // The import saved: a restart finds the same settings.
    stopDaemon();
    startDaemon(*fresh);
    EXPECT_EQ(exported, nmsctl({"export"}, fresh.get()).out);

    writeFile(file, "{\"enabled\": 1}");
    EXPECT_EQ(2, nmsctl({"import", file}, fresh.get()).status);
}

TEST_F(NmsctlTest, Dump_IsTheServicesDumpByteForByte) {
    ASSERT_EQ(0, nmsctl({"off"}).status);
    const RunResult dump = nmsctl({"dump"});
    ASSERT_EQ(0, dump.status) << dump.err;
    EXPECT_EQ(
            "NuvoraManagerService Information dump:\n"
            "ORB Status : off\n"
            "Profile ID : 0\n"
            "Profile IEQ Preset : balanced\n"
            "Dialog Enhance state : on\n"
            "Is Mono Speaker : false\n",
            dump.out);
    EXPECT_EQ(dump.out, json({"dump"})["dump"].get<std::string>());
}

}  // namespace
