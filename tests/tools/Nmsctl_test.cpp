// nmsctl end to end: real daemons over temporary device roots, nmsctl run as a process.

#include <signal.h>

#include <map>
#include <memory>
#include <set>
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

// Fixture that gives each test its own device root with a live daemon on it and runs nmsctl
// against that root as a separate process. Tests therefore see what a user sees: the exit status
// and the two outputs. A test may stop or replace the daemon, or point nmsctl at another root,
// without affecting the other tests.
class NmsctlTest : public ::testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so a daemon that never gets ready
    // is reported once, with its log, and not as a series of failing commands.
    void SetUp() override { startDaemon(*mRoot); }

    // Can be called again in a test, for the same root or another one. The new process is
    // constructed before the assignment destroys the previous SpawnedProcess, so a caller
    // restarting on the same root has to stop or kill the old daemon first. The assertion inside
    // returns from this method only: a test body that calls it goes on after a failure.
    void startDaemon(DeviceRoot& root) {
        const std::string log = root.path() + "/daemon.log";
        mDaemon = std::make_unique<SpawnedProcess>(
                std::vector<std::string>{NMS_E2E_HELPER, "daemon", root.path()},
                root.path() + "/daemon.out", log);
        // The registration line in the log is the sign of readiness. A command run before it could
        // find no service, so the log is read again until the line appears; on a timeout the whole
        // log becomes the failure message.
        ASSERT_TRUE(eventually([&] {
            return readFile(log).find("Registered INms vendor service success!") !=
                   std::string::npos;
        })) << readFile(log);
    }

    // Stops the daemon as an init system does and waits for it to end.
    void stopDaemon() {
        mDaemon->signal(SIGTERM);
        // Exit status 0 within the time limit is part of the check: an orderly stop is what the
        // restart in the export and import test builds on.
        EXPECT_EQ(0, mDaemon->waitForExit(10s));
    }

    RunResult nmsctl(std::vector<std::string> args, const DeviceRoot* root = nullptr) {
        // The arguments are taken by value, so putting the program and its root in front leaves
        // the caller's list alone: {"get", "107"} runs as nmsctl --root <path> get 107. A null
        // root means the fixture's own. Tests pass another root to reach a second daemon, or one
        // without a daemon to show that a command needs none.
        args.insert(args.begin(), {NMSCTL_PATH, "--root", (root ? root : mRoot.get())->path()});
        return runCommand(args, mScratch.root());
    }

    // The JSON form of a command that succeeds.
    Json json(std::vector<std::string> args, const DeviceRoot* root = nullptr) {
        // The flag goes last, after the command's own arguments, so the same list serves for the
        // text form and the JSON form of a query.
        args.push_back("--json");
        const RunResult r = nmsctl(args, root);
        EXPECT_EQ(0, r.status) << r.err;
        // With exceptions switched off, unreadable output gives a discarded value. The next check
        // then fails with the output itself in the message, where a throw would end the test
        // without it.
        const Json parsed = Json::parse(r.out, nullptr, false);
        EXPECT_FALSE(parsed.is_discarded()) << r.out;
        return parsed;
    }

    // A run with standard input from a file.
    RunResult nmsctlWithInput(std::vector<std::string> args, const std::string& input) {
        args.insert(args.begin(), {NMSCTL_PATH, "--root", mRoot->path()});
        const std::string base = mScratch.root() + "/input-run";
        RunResult result;
        {
            // The block limits the life of the process object, so it is gone before the outputs
            // are read. The file names are the same for each call; that works because a call reads
            // both files before it returns.
            SpawnedProcess process(args, base + ".out", base + ".err", input);
            result.status = process.waitForExit(20s);
        }
        result.out = readFile(base + ".out");
        result.err = readFile(base + ".err");
        return result;
    }

    // A file of the scratch directory holding a JSON document.
    std::string jsonFile(const std::string& name, const Json& doc) {
        const std::string path = mScratch.root() + "/" + name;
        // Writing truncates, so a test can use one name again and again, as the loop over bad
        // import files does; the path stays valid until the scratch directory goes.
        writeFile(path, doc.dump(2));
        return path;
    }

    ::nuvora::testing_support::TempDir mScratch;
    std::unique_ptr<DeviceRoot> mRoot = std::make_unique<DeviceRoot>();
    // Members are destroyed in reverse order of declaration: the process object goes first, then
    // the device root it was started on, then the scratch directory. Keep this one last.
    std::unique_ptr<SpawnedProcess> mDaemon;
};

// The daemon is freshly started and nothing here changes it, so the table states the defaults of
// the sample settings. Each query runs twice, once for its text and once with --json, and both
// forms must agree with the same row.
TEST_F(NmsctlTest, Queries_PrintTheStateInBothForms) {
    struct Case {
        std::vector<std::string> args;
        // A whole line of the text form.
        std::string text;
        // Looks into the parsed JSON. An ASSERT in one of these functions leaves that function
        // only, which is enough to guard the indexing that follows it; the loop then goes on with
        // the next case.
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
            {{"get", "geq_gain", "--profile", "Movie"},
             "32 32 24 16 8 0 0 0 0 8 16 24 24 16 8 0 0 0 0 0",
             [](const Json& j) {
                 // Names in the question become numbers in the answer: geq_gain is reported as
                 // parameter 110 and Movie as profile 1.
                 EXPECT_EQ(110, j["parameter"]);
                 EXPECT_EQ(1, j["profile"]);
                 EXPECT_EQ(20u, j["values"].size());
             }},
            {{"get", "108", "--port", "5"},
             "4",
             [](const Json& j) {
                 // Ports go the other way: the number 5 on the command line comes back as the name
                 // usb.
                 EXPECT_EQ("usb", j["port"]);
                 EXPECT_EQ(1u, j["values"].size());
             }},
            {{"tuning"},
             "usb: usb (devices named for this port: usb usb_headset)",
             [](const Json& j) {
                 ASSERT_EQ(7u, j.size());
                 // usb is the sixth of the seven ports, index 5, which matches the number accepted
                 // by --port above.
                 EXPECT_EQ(Json::parse(R"({"port": "usb", "available": ["usb", "usb_headset"],
                                           "selected": "usb"})"),
                           j[5]);
             }},
            {{"tuning", "other"},
             "other: none (no device is named for this port)",
             [](const Json& j) {
                 // A port without devices is still listed, with an empty array and an empty
                 // selection, so a reader of the JSON finds the same keys for it as for usb.
                 EXPECT_EQ(Json::parse(R"([{"port": "other", "available": [], "selected": ""}])"),
                           j);
             }},
            {{"tuning", "headphone_port"},
             "headphone_port: headphone_port (devices named for this port: headphone_port)",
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
             "",
             [](const Json& j) {
                 EXPECT_EQ(true, j["enabled"]);
                 ASSERT_EQ(5u, j["profiles"].size());
                 // Parameters are keyed by their number as a string, and a single value is still a
                 // list: 107 holds [10], not 10.
                 EXPECT_EQ(Json::array({10}), j["profiles"][0]["parameters"]["107"]);
                 EXPECT_EQ(7u, j["profiles"][0]["ports"].size());
                 EXPECT_EQ("usb", j["tuning"]["usb"]);
             }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        const RunResult text = nmsctl(c.args);
        EXPECT_EQ(0, text.status) << text.err;
        if (!c.text.empty()) {
            // The line breaks put around both sides make this a match of a whole line, the first
            // one included. "profile: 0 Smart" is found as a line of its own but would not be
            // found inside "profile: 0 Smarter". The export case has no such line, so its text is
            // not searched.
            EXPECT_THAT("\n" + text.out, HasSubstr("\n" + c.text + "\n"));
        }
        c.check(json(c.args));
    }
}

// Two programs must print the same bytes for the same tuning file: nmstune computes the parameters
// from the file, nmsctl asks the daemon for what it stored. No setting may be changed before the
// comparison, since the render knows nothing of the daemon's settings.
TEST_F(NmsctlTest, Params_RightAfterTheFirstStart_IsTheTuningToolsRender) {
    const RunResult render = runCommand({NMSTUNE_PATH, "render", "--json",
                                         mRoot->path() + "/vendor/etc/nuvora/orb-default.xml"},
                                        mScratch.root());
    ASSERT_EQ(0, render.status) << render.err;
    const RunResult params = nmsctl({"params", "--json"});
    ASSERT_EQ(0, params.status) << params.err;
    EXPECT_EQ(render.out, params.out);
}

// The cases run in order on one daemon and build on each other. The set of 108 to 7 on profile 1,
// for instance, is what gives the reset after it something to undo: the reset must bring back 10.
// Reordering or removing a row can change what a later one proves.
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
            // A profile by its name, regardless of case when that names one.
            {{"profile", "select", "Movie"}, {"status"}, "profile: 1 Movie"},
            {{"profile", "select", "music"}, {"status"}, "profile: 2 Music"},
            {{"set", "107", "3"}, {"get", "107"}, "3\n"},
            {{"set", "dialog_enhancer_amount", "5", "--port", "usb", "--profile", "2"},
             {"get", "108", "--port", "bluetooth", "--profile", "2"},
             "5\n"},
            {{"set", "108", "7", "--profile", "1"}, {"get", "108", "--profile", "1"}, "7\n"},
            {{"profile", "reset", "1"}, {"get", "108", "--profile", "1"}, "10\n"},
            {{"tuning", "select", "usb", "usb_headset"}, {"tuning", "usb"}, "usb: usb_headset"},
    };
    // Read before the loop changes anything, as the reference for the endpoint that the edit on
    // usb must leave alone. That edit is read back through bluetooth, because the two ports share
    // one stored value.
    const std::string speaker =
            nmsctl({"get", "108", "--port", "internal_speaker", "--profile", "2"}).out;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change[0] + (c.change.size() > 1 ? " " + c.change[1] : ""));
        const RunResult change = nmsctl(c.change);
        EXPECT_EQ(0, change.status) << change.err;
        EXPECT_EQ("", change.err);
        // The query is another process, started as soon as the change has exited, and there is no
        // polling. It finds the new value only if the change returned after the service had
        // carried it out.
        EXPECT_THAT(nmsctl(c.query).out, HasSubstr(c.expected));
    }
    // The speaker endpoint kept its value: the per-port edit went to the headphones only.
    EXPECT_EQ(speaker, nmsctl({"get", "108", "--port", "internal_speaker", "--profile", "2"}).out);
    // Guards the comparison above: had the speaker held 5 from the start, an edit that wrongly
    // reached it would go unnoticed.
    EXPECT_NE("5\n", speaker);
}

// Status 1 stands for a well-formed command that was not carried out as asked; malformed ones end
// with 2 in the next test. Scripts can tell the two apart by this status.
TEST_F(NmsctlTest, Refusals_ExitOneWithAOneLineMessage) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
        // Standard output, whole.
        std::string out;
    };
    // A value out of range is stored at its limit, and what was stored goes to standard output: 20
    // for parameter 108 leaves 16, and gains of -600 and 700 leave -576 and 576. Where nothing was
    // stored, standard output must be empty.
    const std::vector<Case> cases = {
            {{"set", "107", "3", "--profile", "9"}, "profile 9 does not exist", ""},
            {{"set", "108", "20"}, "limited parameter 108 of profile 0; stored: 16", "16\n"},
            {{"set", "geq_gain", "-600", "700", "0", "0", "0", "0", "0", "0", "0",
              "0",   "0",        "0",    "0",   "0", "0", "0", "0", "0", "0", "0"},
             "stored: -576 576 0",
             "-576 576 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"},
            // The service keeps virtual bass for the speaker only: not a limit, and no other
            // client was involved.
            {{"set", "112", "1", "--port", "usb"},
             "nmsd kept another value of parameter 112 of profile 0 on usb; stored: 0",
             "0\n"},
            {{"set", "107", "3", "--port", "usb"}, "has no per-port value", ""},
            {{"set", "100", "1"}, "not supported", ""},
            {{"get", "107", "--profile", "5"}, "profile 5 does not exist", ""},
            {{"get", "107", "--profile", "Nope"}, "no profile is named Nope (profiles: Smart", ""},
            {{"profile", "select", "9"}, "profile 9 does not exist", ""},
            {{"profile", "reset", "-1"}, "profile -1 does not exist", ""},
            {{"tuning", "select", "usb", "nonesuch"}, "did not select nonesuch on usb", ""},
            {{"params", "--device", "99"},
             "no such device in the parameter store: 0x99 (devices: 0x2 ",
             ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const RunResult r = nmsctl(c.args);
        EXPECT_EQ(1, r.status);
        EXPECT_THAT(r.err, HasSubstr(c.message));
        // Counting line breaks proves that the message is one complete line: a second line or a
        // missing final break both give another count than 1.
        EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << r.err;
        EXPECT_EQ(c.out, r.out);
    }
    // Nothing of it reached the settings.
    EXPECT_EQ("10\n", nmsctl({"get", "107"}).out);
    // A refused selection of profile 9 must leave the old one selected, not fall back to some
    // other profile.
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
            {"status", "--root"},
            {"get", "107", "--profile="},
            {"watch", "--kind", "parameter"},
            {"status", "--kind", "effect"},
            {"import"},
            {"import", mScratch.root() + "/nonesuch.json"},
    };
    // A root on which no daemon was started. If nmsctl looked for the service before checking its
    // arguments, these runs would end with the message about no nmsd, which the last check of the
    // loop rules out; the exit status alone could not show it, being 2 in both cases.
    const DeviceRoot nobody;
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        const RunResult r = nmsctl(args, &nobody);
        EXPECT_EQ(2, r.status);
        EXPECT_THAT(r.err, HasSubstr("nmsctl: "));
        EXPECT_THAT(r.err, ::testing::Not(HasSubstr("no nmsd serving")));
    }
}

TEST_F(NmsctlTest, NoService_ExitsTwoWithinTwoSeconds) {
    const DeviceRoot nobody;
    // Only a hang check (a run still going after 5 s is killed and reports -1): the client
    // bounds its own wait for the service well below 2 s.
    RunResult r = runCommand({NMSCTL_PATH, "--root", nobody.path(), "status"}, mScratch.root(), 5s);
    EXPECT_EQ(2, r.status);
    // The whole output is compared, so the message has to carry both the socket path and the
    // system's reason for the failed connection, and nothing may follow it.
    EXPECT_EQ("nmsctl: no nmsd serving at " + nobody.socketPath() + ": No such file or directory\n",
              r.err);

    // A daemon that is there but does not answer.
    mDaemon->signal(SIGSTOP);
    r = runCommand({NMSCTL_PATH, "--root", mRoot->path(), "set", "107", "3"}, mScratch.root(), 5s);
    // The daemon is resumed before the checks, so that it can run again whatever they find. While
    // stopped it still exists with its socket but cannot reply, which is a different path through
    // nmsctl than the missing socket above: here its own time limit has to end the wait.
    mDaemon->signal(SIGCONT);
    EXPECT_EQ(2, r.status);
    // The reason after the last colon is left open, because a service that stays silent has no
    // fixed system error to quote.
    EXPECT_THAT(r.err, HasSubstr("nmsctl: no nmsd serving at " + mRoot->socketPath() + ": "));
}

TEST_F(NmsctlTest, Watch_PrintsWhatAnotherProcessSets) {
    const std::string out = mScratch.root() + "/watch.out";
    const std::string err = mScratch.root() + "/watch.err";
    SpawnedProcess watch({NMSCTL_PATH, "--root", mRoot->path(), "watch", "--count", "4", "--json"},
                         out, err);
    // Changes may start only now. The test counts exact events, and one that happened before the
    // watch was registered would be missing from them; the line on standard error tells that the
    // watch is in place.
    ASSERT_TRUE(eventually([&] { return readFile(err).find("watching") != std::string::npos; }))
            << readFile(err);

    // Yields three events: the setter's registration, its command and its leaving. The next
    // command supplies the fourth with its registration, which reaches the count of 4 and ends the
    // watch, so the tuning selection itself does not show up in the output.
    ASSERT_EQ(0, nmsctl({"set", "109", "4", "--profile", "3"}).status);
    ASSERT_EQ(0, nmsctl({"tuning", "select", "usb", "usb_headset"}).status);
    ASSERT_EQ(0, watch.waitForExit(10s)) << readFile(err);

    std::istringstream lines(readFile(out));
    std::vector<Json> seen;
    for (std::string line; std::getline(lines, line);) {
        // A line that is not JSON becomes a discarded value, which keeps its place in the list and
        // fails the comparison for that place.
        seen.push_back(Json::parse(line, nullptr, false));
    }
    ASSERT_EQ(4u, seen.size()) << readFile(out);
    // The setter's registration, its command, its leaving; the selector's registration.
    const Json clients = Json::parse(R"({"kind": "clients", "event": "clients_changed"})");
    EXPECT_EQ(clients, seen[0]);
    // "values" is what the client sent and "stored" what the service kept. They are equal here
    // because 4 is within the range; a limited value would differ.
    EXPECT_EQ(Json::parse(R"({"kind": "command", "event": "parameter_set", "code": 1, "profile": 3,
                              "parameter": 109, "values": [4], "stored": [4]})"),
              seen[1]);
    EXPECT_EQ(clients, seen[2]);
    EXPECT_EQ(clients, seen[3]);
}

TEST_F(NmsctlTest, Watch_WithoutACount_EndsOnSigint) {
    const std::string err = mScratch.root() + "/watch.err";
    SpawnedProcess watch({NMSCTL_PATH, "--root", mRoot->path(), "watch"},
                         mScratch.root() + "/watch.out", err);
    ASSERT_TRUE(eventually([&] { return readFile(err).find("watching") != std::string::npos; }))
            << readFile(err);
    ASSERT_EQ(0, nmsctl({"on"}).status);
    // The leaving notice of the setter reaches the watch after the setter ended.
    const std::string expected = "clients changed\neffect on\nclients changed\n";
    // Compares the whole output on each poll, so it waits for the last notice and also fails on
    // lines that do not belong there.
    EXPECT_TRUE(eventually([&] { return readFile(mScratch.root() + "/watch.out") == expected; }))
            << readFile(mScratch.root() + "/watch.out");
    watch.signal(SIGINT);
    // An interrupt is the normal way to end a watch without a count, hence status 0, unlike the 2
    // for a service that went away.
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
    // Both lines of standard error are compared as a whole: the opening note and one closing line.
    // Standard output stays empty, so a program reading the events never meets the message among
    // them.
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
    // Under --json the notes on standard error are JSON objects too.
    const std::string away = "{\"note\": \"nmsd at " + mRoot->socketPath() +
                             " went away; waiting for it to come back\"}\n";
    // Waits for the note before a new daemon is started. Started earlier, it could be there before
    // the watch had noticed the loss, and the order of the notes checked at the end would depend
    // on timing.
    ASSERT_TRUE(eventually([&] { return readFile(err).find(away) != std::string::npos; }))
            << readFile(err);
    EXPECT_TRUE(watch.running());
    startDaemon(*mRoot);
    const std::string back = "{\"note\": \"nmsd at " + mRoot->socketPath() + " is back\"}\n";
    // Seeing the note is the condition for the next command: a set made before the watch had
    // registered again would not be among its events.
    ASSERT_TRUE(eventually([&] { return readFile(err).find(back) != std::string::npos; }, 20s))
            << readFile(err);
    // What the new nmsd sends is watched as before, its own registration notice skipped.
    ASSERT_EQ(0, nmsctl({"set", "107", "3"}).status);
    // The count of 2 was not used up by the restart. It is reached by the setter's registration
    // and its command, which are the two lines expected below.
    ASSERT_EQ(0, watch.waitForExit(10s)) << readFile(err);
    EXPECT_EQ(
            "{\"kind\": \"clients\", \"event\": \"clients_changed\"}\n"
            "{\"kind\": \"command\", \"event\": \"parameter_set\", \"code\": 1, "
            "\"profile\": 0, \"parameter\": 107, \"values\": [3], \"stored\": [3]}\n",
            readFile(out));
    EXPECT_EQ("{\"note\": \"watching nmsd at " + mRoot->socketPath() + "\"}\n" + away + back,
              readFile(err));
}

TEST_F(NmsctlTest, Watch_NamesWhatHappenedWithTheStoredValue_AndFiltersByKind) {
    const std::string out = mScratch.root() + "/watch.out";
    const std::string err = mScratch.root() + "/watch.err";
    // Also covers the other spelling of options, with an equals sign, and two --kind options that
    // add up: the comma list and the second option together let three kinds through. The count
    // applies after the filter, so three matching events end the watch however many others pass.
    SpawnedProcess watch({NMSCTL_PATH, "--root=" + mRoot->path(), "watch", "--count=3", "--kind",
                          "parameter_set,port_parameter_set", "--kind", "profile_selected"},
                         out, err);
    ASSERT_TRUE(eventually([&] { return readFile(err).find("watching") != std::string::npos; }))
            << readFile(err);
    // Switching and the clients' comings and goings are left out.
    ASSERT_EQ(0, nmsctl({"off"}).status);
    // The command reports failure because 20 was cut to 16, yet the service did store a value, so
    // the event is sent and shows both numbers.
    EXPECT_EQ(1, nmsctl({"set", "108", "20"}).status);
    ASSERT_EQ(0, nmsctl({"set", "108", "5", "--port", "usb"}).status);
    // The service announces a refused selection too. The watch has to add what is selected now, or
    // the line would read as if profile 9 were in use.
    EXPECT_EQ(1, nmsctl({"profile", "select", "9"}).status);
    ASSERT_EQ(0, watch.waitForExit(10s)) << readFile(err);
    EXPECT_EQ(
            "parameter set: profile 0, 108 dialog_enhancer_amount, requested 20, stored 16\n"
            "port parameter set: profile 0, port usb, 108 dialog_enhancer_amount, requested 5, "
            "stored 5\n"
            "profile selected: 9 (not selected; selected: 0)\n",
            readFile(out));
}

// Four setters run at the same time, each on its own profile with its own value: profile 2, for
// example, gets 3. Distinct values show at once if a change lands on the wrong profile.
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
        // Checked right after this setter's exit, while later ones may still be running. The value
        // must be there already, so a setter may not take another client's change for the
        // completion of its own.
        EXPECT_EQ(std::to_string(profile + 1) + "\n",
                  nmsctl({"get", "107", "--profile", std::to_string(profile)}).out);
    }
}

TEST_F(NmsctlTest, ExportImport_ReproducesTheSettingsOnAFreshServiceAndAcrossARestart) {
    // One change for each sort of setting an export carries: a profile-wide value, a per-port
    // value, a tuning selection, the selected profile and the on/off state. An import that forgot
    // one of them would give a different export at the end.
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
    // The file and standard output must hold the same bytes, so the later comparisons may use
    // either.
    EXPECT_EQ(exported, nmsctl({"export"}).out);
    stopDaemon();

    // A second root with default settings. The export lies in the scratch directory, outside both
    // roots, and is the only thing the new daemon gets from the old one. From here on the commands
    // must name this root, since the fixture's own has no daemon any more.
    const std::unique_ptr<DeviceRoot> fresh = std::make_unique<DeviceRoot>();
    startDaemon(*fresh);
    const RunResult import = nmsctl({"import", file}, fresh.get());
    ASSERT_EQ(0, import.status) << import.err;
    // Equal text after export, import and export again means that nothing was lost or altered on
    // the way, without listing the settings here.
    EXPECT_EQ(exported, nmsctl({"export"}, fresh.get()).out);

    // The import saved: a restart finds the same settings.
    stopDaemon();
    startDaemon(*fresh);
    EXPECT_EQ(exported, nmsctl({"export"}, fresh.get()).out);

    writeFile(file, "{\"enabled\": 1}");
    // A number where the switch should be is a fault of the file, so the status is 2, not the 1 of
    // a refused change.
    EXPECT_EQ(2, nmsctl({"import", file}, fresh.get()).status);
}

TEST_F(NmsctlTest, Dump_IsTheServicesDumpByteForByte) {
    // Moves one setting away from its default first, so the expected "off" can only come from the
    // daemon's present state.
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
    // The JSON form wraps the same text in one string. Parsing it gives back the line breaks, and
    // the result must equal the plain form exactly.
    EXPECT_EQ(dump.out, json({"dump"})["dump"].get<std::string>());
}

TEST_F(NmsctlTest, Help_EveryCommandItsOwnUsage_SetTellsRangesAndUnits) {
    const DeviceRoot nobody;
    const std::vector<std::string> commands = {"status",  "dump",   "on",    "off",    "profiles",
                                               "profile", "get",    "set",   "tuning", "params",
                                               "watch",   "export", "import"};
    std::set<std::string> texts;
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const RunResult r = nmsctl({command, "--help"}, &nobody);
        EXPECT_EQ(0, r.status) << r.err;
        // Searching backwards from position 0 can match only at the very start, so this is a test
        // for a prefix: the help has to open with the usage of the command asked for.
        EXPECT_EQ(0u, r.out.rfind("usage: nmsctl [--root DIR] " + command, 0)) << r.out;
        texts.insert(r.out);
    }
    // A set keeps equal texts once, so a size below the number of commands reveals two commands
    // that share a help text.
    EXPECT_EQ(commands.size(), texts.size()) << "two commands print the same help";

    // One line per parameter: its range, its unit, and whether the service limits it.
    std::map<std::string, std::string> lines;
    std::istringstream help(nmsctl({"set", "--help"}, &nobody).out);
    for (std::string line; std::getline(help, line);) {
        // Picks the parameter lines out of the help: two spaces, then a number that begins with 1.
        // For a line starting "  104 ieq_id" the three characters from position 2 give the key
        // "104". The length check keeps short lines away from the substring.
        if (line.size() > 6 && line.compare(0, 3, "  1") == 0) {
            lines[line.substr(2, 3)] = line;
        }
    }
    ASSERT_EQ(13u, lines.size()) << help.str();
    EXPECT_THAT(lines["104"], HasSubstr("ieq_id  0 ... 3: "));
    EXPECT_THAT(lines["108"], HasSubstr("dialog_enhancer_amount  0 ... 16: "));
    EXPECT_THAT(lines["110"], HasSubstr("geq_gain  (20 values)  -576 ... 576: "));
    // The raw range and the unit have to agree: 576 steps of 1/16 dB are 36 dB.
    EXPECT_THAT(lines["110"], HasSubstr("1/16 dB: -36 dB ... +36 dB"));
    for (const auto& [number, line] : lines) {
        SCOPED_TRACE(line);
        const bool unlimited = number == "101" || number == "102";
        // Checks both directions: 101 and 102 must say that they are stored as sent, and the other
        // eleven must not.
        EXPECT_EQ(unlimited, line.find("stored as sent") != std::string::npos);
    }

    const RunResult version = nmsctl({"--version"}, &nobody);
    EXPECT_EQ(0, version.status);
    // The expression has to match the complete output, so one line with the name and two numbers
    // is all that may be printed.
    EXPECT_THAT(version.out, ::testing::MatchesRegex("nmsctl [0-9]+\\.[0-9]+\n"));
    EXPECT_EQ(2, nmsctl({"frobnicate", "--help"}, &nobody).status);
}

TEST_F(NmsctlTest, Errors_UnderJson_AreOneJsonObjectOnStandardError) {
    const DeviceRoot nobody;
    const std::string notJson = mScratch.root() + "/not.json";
    // The literal breaks off at the closing brace. Counted from 1, the name takes columns 2 to 10
    // and the three letters columns 13 to 15, so the brace is column 16, the place the message
    // must give.
    writeFile(notJson, "{\"enabled\": tru}");
    struct Case {
        std::vector<std::string> args;
        // Null means the fixture's root with its daemon. Cases that must fail before or without a
        // service use the empty root.
        const DeviceRoot* root;
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
            {{"status", "--bogus"}, &nobody, 2, "unknown option --bogus"},
            {{"status"}, &nobody, 2, "no nmsd serving at"},
            {{"set", "108", "20"}, nullptr, 1, "limited parameter 108"},
            {{"profile", "select", "9"}, nullptr, 1, "profile 9 does not exist"},
            {{"params", "--device", "99"}, nullptr, 1, "no such device"},
            {{"import", notJson}, &nobody, 2, "line 1, column 16: syntax error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        std::vector<std::string> args = c.args;
        args.push_back("--json");
        const RunResult r = nmsctl(args, c.root);
        EXPECT_EQ(c.status, r.status);
        ASSERT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << r.err;
        const Json error = Json::parse(r.err, nullptr, false);
        ASSERT_TRUE(error.is_object()) << r.err;
        // The status is stated twice, by the process and inside the object, so a reader that has
        // just the text can still tell a refusal (1) from a bad command or a missing service (2).
        EXPECT_EQ(c.status, error["status"]);
        EXPECT_THAT(error["error"].get<std::string>(), HasSubstr(c.message));
        // What went to standard output is JSON too.
        EXPECT_TRUE(r.out.empty() || !Json::parse(r.out, nullptr, false).is_discarded()) << r.out;
    }
}

TEST_F(NmsctlTest, ConcurrentSetsOfOneParameter_AreNeverTakenForALimit) {
    // Two clients set the same parameter at once: the one carried out first finds the other's
    // value, which is within the range. Which one that is varies; the report must name it.
    for (int round = 0; round < 8; ++round) {
        // Which setter wins depends on timing, so the race is run several times. Nothing is reset
        // between rounds: each one overwrites the value left by the last, and the checks accept
        // either winner.
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<SpawnedProcess>> setters;
        for (const char* value : {"6", "9"}) {
            const std::string base = mScratch.root() + "/set" + value;
            setters.push_back(std::make_unique<SpawnedProcess>(
                    std::vector<std::string>{NMSCTL_PATH, "--root", mRoot->path(), "set", "108",
                                             value, "--profile", "1"},
                    base + ".out", base + ".err"));
        }
        for (const char* value : {"6", "9"}) {
            // The setter of 6 was started first and is at index 0, the setter of 9 at index 1.
            const int status = setters[value[0] == '6' ? 0 : 1]->waitForExit(20s);
            const std::string err = readFile(mScratch.root() + "/set" + value + ".err");
            const std::string other = value[0] == '6' ? "9" : "6";
            EXPECT_THAT(err, ::testing::Not(HasSubstr("limited")));
            // Both outcomes are valid. A setter that reads its own value back ends with 0; one
            // that finds the other's value ends with 1 and must blame another client, naming that
            // value. The word "limited" would be wrong in either case, as 6 and 9 both lie within
            // 0 to 16.
            if (status != 0) {
                EXPECT_EQ(1, status);
                EXPECT_EQ(
                        "nmsctl: another client changed parameter 108 of profile 1 "
                        "meanwhile; stored: " +
                                other + "\n",
                        err);
            }
        }
        const std::string stored = nmsctl({"get", "108", "--profile", "1"}).out;
        EXPECT_TRUE(stored == "6\n" || stored == "9\n") << stored;
    }
}

TEST_F(NmsctlTest, Import_UnknownKeys_OneWarningThenAsIfAbsent) {
    ASSERT_EQ(0, nmsctl({"set", "107", "3", "--profile", "1"}).status);
    const std::string exported = nmsctl({"export"}).out;
    Json doc = Json::parse(exported);
    doc["extra"] = 1;
    doc["profiles"][2]["note"] = "for the demo";
    const std::string file = jsonFile("extra.json", doc);
    // Undoes the change that the file still holds. Without it the settings would already equal the
    // export, and the last comparison would pass even if the import had done nothing.
    ASSERT_EQ(0, nmsctl({"profile", "reset", "1"}).status);

    const RunResult import = nmsctl({"import", file});
    EXPECT_EQ(0, import.status);
    // Both unknown keys share one line: the outer one is named alone, the one inside a profile
    // with that profile in front. The status above is still 0, because unknown keys do not stop an
    // import.
    EXPECT_EQ("nmsctl: warning: " + file +
                      ": ignoring what an export does not hold: \"extra\", profile 2: \"note\"\n",
              import.err);
    EXPECT_EQ(exported, nmsctl({"export"}).out);
}

TEST_F(NmsctlTest, Import_ABadFile_AppliesNothingAndSaysWhatAndWhere) {
    const std::string before = nmsctl({"export"}).out;
    // Every file below would also change profile 1, were anything applied.
    Json good = Json::parse(before);
    // A valid change that goes along with each bad file. Profile 1 comes early in the file, so an
    // importer that applied as it read would leave 3 behind, and the comparison after the loop
    // would show it.
    good["profiles"][1]["parameters"]["107"] = {3};
    // Each case spoils a copy of the good document in one place. The message is the text expected
    // between "nmsctl: " and the end of the line, so it has to name the spot as well as the fault.
    struct Case {
        const char* what;
        std::function<void(Json&)> change;
        std::string message;
    };
    const std::vector<Case> cases = {
            {"short value list",
             [](Json& d) {
                 d["profiles"][1]["parameters"]["110"] = {1, 2};
             },
             "profile 1, parameter 110: 2 value(s) where it takes 20"},
            {"unknown parameter", [](Json& d) { d["profiles"][2]["parameters"]["nosuch"] = {1}; },
             "profile 2: no such parameter: \"nosuch\""},
            {"unsupported parameter", [](Json& d) { d["profiles"][2]["parameters"]["100"] = {1}; },
             "profile 2: no such parameter: \"100\""},
            {"profile-wide parameter on a port",
             [](Json& d) { d["profiles"][2]["ports"]["usb"]["107"] = {3}; },
             "profile 2, port usb, parameter 107: it has no per-port value"},
            {"out of range", [](Json& d) { d["profiles"][3]["parameters"]["108"] = {30}; },
             "profile 3, parameter 108: 30 is outside 0 ... 16"},
            {"not whole numbers", [](Json& d) { d["profiles"][3]["parameters"]["108"] = {"x"}; },
             "profile 3, parameter 108: the values are not a list of whole numbers"},
            {"twice by number and name",
             [](Json& d) { d["profiles"][3]["parameters"]["dialog_enhancer_amount"] = {1}; },
             "profile 3, parameter 108: given twice"},
            {"unknown port", [](Json& d) { d["profiles"][0]["ports"]["hdmi2"] = Json::object(); },
             "profile 0: no such port: \"hdmi2\""},
            {"ports sharing an endpoint disagree",
             [](Json& d) { d["profiles"][0]["ports"]["usb"]["108"] = {2}; },
             "profile 0, parameter 108: ports headphone_port and usb share the headphone "
             "endpoint but give different values (4; 2)"},
            {"profile-wide value against the speaker's",
             [](Json& d) { d["profiles"][0]["ports"]["internal_speaker"]["108"] = {2}; },
             "profile 0, parameter 108: the profile-wide value (4) is the speaker's, but port "
             "internal_speaker gives 2"},
            {"unknown profile", [](Json& d) { d["profiles"][4]["id"] = 9; },
             "profile 9: nmsd has no such profile (0 ... 4)"},
            {"the same profile twice", [](Json& d) { d["profiles"][4]["id"] = 3; },
             "profile 3: given twice"},
            {"unknown selected profile", [](Json& d) { d["profile"] = 7; },
             "\"profile\": nmsd has no profile 7 (0 ... 4)"},
            {"unknown tuning port", [](Json& d) { d["tuning"]["speaker"] = "usb"; },
             "\"tuning\": no such port: \"speaker\""},
            {"not an export", [](Json& d) { d = Json::array(); },
             "not an export: an export is one JSON object with \"enabled\", \"profile\" and "
             "\"profiles\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new copy for each case keeps the faults apart; with a shared document the second case
        // would report the first one's fault too.
        Json doc = good;
        c.change(doc);
        const RunResult r = nmsctl({"import", jsonFile("bad.json", doc)});
        // The file is checked as a whole before anything is sent, which makes this a bad argument
        // with status 2. A refusal by the service during the import gives 1 instead.
        EXPECT_EQ(2, r.status);
        EXPECT_THAT(r.err, HasSubstr("bad.json: nothing imported"));
        EXPECT_THAT(r.err, HasSubstr("nmsctl: " + c.message + "\n"));
    }
    // One comparison after the loop covers all the cases, because a change made by any of them
    // would still be there.
    EXPECT_EQ(before, nmsctl({"export"}).out);

    // Every problem of a file is named at once.
    Json doc = good;
    doc["profiles"][1]["parameters"]["110"] = {1, 2};
    doc["profiles"][3]["parameters"]["108"] = {30};
    const RunResult r = nmsctl({"import", jsonFile("bad.json", doc)});
    EXPECT_EQ(2, r.status);
    // Two faults in different profiles give one heading and two lines, in the order of the
    // profiles. Comparing the complete text also shows that the valid change to profile 1 adds no
    // line.
    EXPECT_EQ("nmsctl: " + mScratch.root() +
                      "/bad.json: nothing imported; what is wrong:\n"
                      "nmsctl: profile 1, parameter 110: 2 value(s) where it takes 20\n"
                      "nmsctl: profile 3, parameter 108: 30 is outside 0 ... 16\n",
              r.err);
}

TEST_F(NmsctlTest, Import_SyntaxError_NamesLineAndColumn_FromAFileOrStandardInput) {
    const std::string file = mScratch.root() + "/broken.json";
    // The fault is in the fourth line: two spaces, the quoted name in columns 3 to 12, colon,
    // space, the opening bracket in column 15 and the brace in column 16.
    writeFile(file, "{\n  \"enabled\": true,\n  \"profile\": 0,\n  \"profiles\": [}\n");
    const std::string message =
            ": line 4, column 16: syntax error while parsing value - unexpected '}'";
    const DeviceRoot nobody;
    // Found before the service is reached.
    RunResult r = nmsctl({"import", file}, &nobody);
    EXPECT_EQ(2, r.status);
    EXPECT_THAT(r.err, HasSubstr("nmsctl: " + file + message));
    EXPECT_THAT(r.err, HasSubstr("; nothing imported\n"));
    // The same file once more through standard input, where no path is known: the message names
    // the stream instead, with the same line and column.
    r = nmsctlWithInput({"import", "-"}, file);
    EXPECT_EQ(2, r.status);
    EXPECT_THAT(r.err, HasSubstr("nmsctl: standard input" + message));
}

TEST_F(NmsctlTest, Import_FromAnEndlessStream_StopsAtItsBoundAndImportsNothing) {
    // This input never ends, so waiting for its end would hang until the helper's time limit. The
    // reader has to give up once its bound is passed, and the message must say so rather than
    // report a syntax error.
    const RunResult r = nmsctlWithInput({"import", "-"}, "/dev/zero");
    EXPECT_EQ(2, r.status);
    EXPECT_THAT(r.err, HasSubstr("nmsctl: standard input is larger than 64 MiB"));
}

TEST_F(NmsctlTest, Import_FromStandardInput_AsExportWritesIt) {
    ASSERT_EQ(0, nmsctl({"set", "108", "3", "--port", "bluetooth", "--profile", "2"}).status);
    const std::string file = mScratch.root() + "/settings.json";
    ASSERT_EQ(0, nmsctl({"export", file}).status);
    ASSERT_EQ(0, nmsctl({"profile", "reset", "2"}).status);
    // Makes sure that the reset really moved the settings away from the file; otherwise the final
    // comparison would hold without an import.
    ASSERT_NE(readFile(file), nmsctl({"export"}).out);
    const RunResult r = nmsctlWithInput({"import", "-"}, file);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_EQ(readFile(file), nmsctl({"export"}).out);
}

TEST_F(NmsctlTest, Import_RefusedWhileApplying_SaysExactlyWhatWasApplied) {
    const std::string before = nmsctl({"export"}).out;
    Json doc = Json::parse(before);
    // Tuning selections come first, by port; usb's is refused after five others.
    doc["tuning"]["usb"] = "nonesuch";
    // Comes after the tuning selections, so the refusal must keep it from being applied.
    doc["profiles"][1]["parameters"]["107"] = {3};
    const RunResult r = nmsctl({"import", jsonFile("refused.json", doc)});
    EXPECT_EQ(1, r.status);
    EXPECT_THAT(r.err,
                HasSubstr("refused.json: nmsd did not carry out tuning device nonesuch on usb: "
                          "no device of that name has a tuning\n"
                          "nmsctl: applied 5 of "));
    // The list must match the number given before it: five steps, in the order of the ports up to
    // the one that failed.
    EXPECT_THAT(r.err, HasSubstr(" steps of the file, nothing after:\n"
                                 "nmsctl: applied: tuning device internal_speaker on "
                                 "internal_speaker\n"
                                 "nmsctl: applied: tuning device hdmi on hdmi\n"
                                 "nmsctl: applied: tuning device miracast on miracast\n"
                                 "nmsctl: applied: tuning device headphone_port on "
                                 "headphone_port\n"
                                 "nmsctl: applied: tuning device bluetooth on bluetooth\n"));
    // Nothing may follow the fifth step, neither the refused selection nor a later parameter.
    EXPECT_THAT(r.err, ::testing::EndsWith("on bluetooth\n"));
    // The five selections that were applied repeat what was selected already, so they change
    // nothing. Any difference here would come from steps after the refusal, such as the 107 of
    // profile 1.
    EXPECT_EQ(before, nmsctl({"export"}).out);
}

TEST_F(NmsctlTest, Import_ServiceGoneWhileApplying_SaysWhatWasApplied) {
    Json doc = Json::parse(nmsctl({"export"}).out);
    // Gives each profile a value to change, so the import has work left when it is interrupted.
    for (Json& profile : doc["profiles"]) {
        profile["parameters"]["107"] = {3};
    }
    const std::string file = jsonFile("settings.json", doc);
    // The import is held once its first parameter was carried out, the service killed, and
    // the import let go on.
    const std::string watched = mScratch.root() + "/watch.out";
    // This watch serves as a trigger: it prints its first line once the service has carried out
    // one parameter of the import, and the test waits for that line.
    SpawnedProcess watch({NMSCTL_PATH, "--root", mRoot->path(), "watch", "--kind",
                          "parameter_set,port_parameter_set", "--count", "1"},
                         watched, mScratch.root() + "/watch.err");
    ASSERT_TRUE(eventually([&] {
        return readFile(mScratch.root() + "/watch.err").find("watching") != std::string::npos;
    }));
    const std::string err = mScratch.root() + "/import.err";
    SpawnedProcess import({NMSCTL_PATH, "--root", mRoot->path(), "import", file},
                          mScratch.root() + "/import.out", err);
    ASSERT_TRUE(eventually([&] { return !readFile(watched).empty(); })) << readFile(err);
    import.signal(SIGSTOP);
    // If the import had finished before the stop signal, the rest would prove nothing. Holding it
    // also fixes the order: the daemon is gone before the import can send or confirm anything
    // more.
    ASSERT_TRUE(import.running()) << "the import ended before it could be held: " << readFile(err);
    mDaemon->kill();
    import.signal(SIGCONT);
    EXPECT_EQ(2, import.waitForExit(20s));

    // "applied N of M steps", then one line per group of what those N steps were.
    // nmsctl's own lines; the client library may log the connection's end beside them.
    std::istringstream all(readFile(err));
    std::string own;
    for (std::string line; std::getline(all, line);) {
        // Keeps the lines that begin with the program's own prefix, so that log output of the
        // client library cannot upset the strict order of lines checked below.
        if (line.rfind("nmsctl: ", 0) == 0) {
            own += line + "\n";
        }
    }
    std::istringstream lines(own);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_THAT(line, HasSubstr("went away")) << readFile(err);
    ASSERT_TRUE(std::getline(lines, line));
    size_t applied = 0;
    // Reads N from "applied N of M"; M is not needed. N depends on how far the import got, so the
    // test compares it with the steps listed and not with a fixed number.
    ASSERT_EQ(1, sscanf(line.c_str(), "nmsctl: applied %zu of", &applied)) << readFile(err);
    EXPECT_GE(applied, 1u);
    size_t listed = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("nmsctl: applied: ", 0) != 0) {
            // At most one command sent and not confirmed, last.
            EXPECT_EQ(0u, line.rfind("nmsctl: sent, not confirmed: ", 0)) << line;
            // The unconfirmed command must end the output. It is not added to the sum, since the
            // service may or may not have carried it out.
            EXPECT_FALSE(std::getline(lines, line));
            break;
        }
        const size_t parameters = line.find(": parameters ");
        if (parameters == std::string::npos) {
            // A line without a parameter list stands for one step, such as a tuning selection.
            ++listed;
            continue;
        }
        // The text searched for is 13 characters long, so this starts at the first number. Each
        // number in the group is a step: a list of "101 102 103" adds 3. Reading stops at the
        // first thing that is not a number.
        std::istringstream numbers(line.substr(parameters + 13));
        for (int number; numbers >> number;) {
            // The parameter numbers begin at 101, so a smaller one would mean that the loop had
            // read something other than the list.
            EXPECT_GE(number, 101);
            ++listed;
        }
    }
    EXPECT_EQ(applied, listed) << readFile(err);
}

TEST_F(NmsctlTest, Completion_OffersCommandsParametersPortsAndTheServicesNames) {
    // The completion function run by bash on the words of a line, the last one being
    // completed; "=" stands apart as bash splits "--root=DIR".
    const auto complete = [&](std::vector<std::string> words) {
        // Bash takes the argument after the script as $0, here the completion file, and the rest
        // as the words of the line with nmsctl first. For {"st"} there are two words, so
        // COMP_CWORD is 1 and points at "st". The test on the array's length keeps printf from
        // printing an empty line when nothing is offered.
        std::vector<std::string> args = {
                "/bin/bash", "-c",
                "source \"$0\"; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _nmsctl; "
                "[ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\\n' \"${COMPREPLY[@]}\"",
                NMS_SOURCE_DIR "/etc/completion/nmsctl", NMSCTL_PATH};
        args.insert(args.end(), words.begin(), words.end());
        const RunResult r = runCommand(args, mScratch.root());
        EXPECT_EQ(0, r.status) << r.err;
        // Completion runs while the user is typing, so a message would land in the middle of the
        // command line; even without a service it has to stay silent.
        EXPECT_EQ("", r.err);
        return r.out;
    };
    const DeviceRoot nobody;
    const std::string root = mRoot->path();
    struct Case {
        std::vector<std::string> words;
        std::string offered;
    };
    // Each row gives the words typed and the complete reply, in order. In a comma list the part
    // already typed is kept and just the last piece completed, so "clients_changed,port" comes
    // back as one whole word.
    const std::vector<Case> cases = {
            {{"st"}, "status\n"},
            {{"--root", root, "pro"}, "profiles\nprofile\n"},
            {{"set", "dialog_enhancer_a"}, "dialog_enhancer_amount\n"},
            {{"get", "11"}, "110\n111\n112\n"},
            {{"get", "108", "--port", "head"}, "headphone_port\n"},
            {{"watch", "--kind", "clients_changed,port"}, "clients_changed,port_parameter_set\n"},
            {{"watch", "--f"}, "--follow\n"},
            // From the service of the line's root.
            {{"--root", root, "profile", "select", "M"}, "Movie\nMusic\n"},
            {{"--root", "=", root, "set", "108", "1", "--profile", "V"}, "Voice\n"},
            {{"--root", root, "tuning", "select", "hdmi", "usb_"}, "usb_headset\n"},
            {{"--root", root, "params", "--device", "0x40"}, "0x400\n0x4000\n0x40000000\n"},
            // No service: no names, and no message.
            {{"--root", nobody.path(), "profile", "select", ""}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        EXPECT_EQ(c.offered, complete(c.words));
    }
}

}  // namespace
