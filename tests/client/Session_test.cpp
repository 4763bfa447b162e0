// The client session end to end: real nmsd processes over temporary device roots, the session in
// this process, edits made by nmsctl processes or the session's own controller.

#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nms/client/Session.h>
#include <nms/client/SnapshotReader.h>

#include "tests/client/ClientTestSupport.h"
#include "tests/client/HeapInUse.h"
#include "tests/support/ProcFiles.h"

namespace nms_client_test {
namespace {

using nms::client::CallStatus;
using nms::client::Command;
using nms::client::Controller;
using nms::client::DeviceView;
using nms::client::Session;
using nms::client::SessionOptions;
using nms::client::SessionStatus;
using nms::client::Snapshot;
using nms::client::SnapshotChange;
using nms::client::SnapshotReader;
using nuvora::packNpeParameterId;
using nuvora::testing_support::openDescriptorCount;
using nuvora::testing_support::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The tests read the GEQ through this device although the gains are stored on the default device,
// so each such read goes through the merge in the view.
constexpr uint32_t kSpeaker = 0x2;
// The number by which nmsctl and the commands address the gains. In a snapshot they are part of
// the GEBS entry, after the count and the frequencies.
constexpr int32_t kGeqGains = 110;

// 20 GEQ gains, different per band and per k, all within the parameter's range.
std::vector<int32_t> gains(int32_t k) {
    std::vector<int32_t> out;
    for (int32_t band = 0; band < 20; ++band) {
        // For k = 3, band 0 gives 21 - 200 = -179 and band 1 gives 34 - 200 = -166. Up to k = 20
        // the sum stays below 400 (140 + 247 = 387), so each band differs by 7 from one k to the
        // next and two edits cannot be mistaken for each other.
        out.push_back((k * 7 + band * 13) % 400 - 200);
    }
    return out;
}

// Command line arguments for nmsctl, one decimal number each.
std::vector<std::string> words(const std::vector<int32_t>& values) {
    std::vector<std::string> out;
    for (int32_t v : values) {
        out.push_back(std::to_string(v));
    }
    return out;
}

// A uid of this process's own for session n.
uint32_t uidFor(int n) {
    // The process id keeps test processes that run side by side apart, and the low four bits keep
    // the sessions of one process apart, so n has to stay below 16. Process 1000 with n = 1 gives
    // 0x10003e81.
    return 0x10000000u | (static_cast<uint32_t>(getpid()) << 4) | static_cast<uint32_t>(n);
}

// The state alone is not enough after a restart: a session that has not yet noticed the loss still
// says CONNECTED, but with the earlier generation.
bool connectedIn(const SessionStatus& s, uint32_t generation) {
    return s.state == SessionStatus::CONNECTED && s.generation == generation;
}

// The daemon is built from the root, so it is declared after it and destroyed before it. It does
// not run until a test calls start(), which lets tests begin without a service.
class ClientSessionTest : public ::testing::Test {
  protected:
    // Asks the service through a separate nmsctl process, so the answer does not depend on the
    // session under test.
    std::vector<int32_t> storedGains() {
        return ints(nmsctl(mRoot, {"get", std::to_string(kGeqGains)}, mScratch.root()).out);
    }

    // A failed assertion here leaves only this helper: the failure is recorded, but the calling
    // test goes on.
    void setGains(const std::vector<int32_t>& values) {
        std::vector<std::string> args = {"set", std::to_string(kGeqGains)};
        for (const std::string& w : words(values)) {
            args.push_back(w);
        }
        const RunResult r = nmsctl(mRoot, args, mScratch.root());
        ASSERT_EQ(0, r.status) << r.err;
    }

    TempDir mScratch;
    DeviceRoot mRoot;
    Daemon mDaemon{mRoot};
};

TEST_F(ClientSessionTest, NmsctlSet_OfGeqGains_IsInTheNextSnapshotWithExactlyTheStoredValues) {
    mDaemon.start();
    // The callback may run on another thread than the test's, hence the lock. All that it captures
    // is declared before the session, so it outlives the session.
    std::mutex lock;
    std::vector<std::vector<int32_t>> published;
    std::vector<std::vector<SnapshotChange::Parameter>> changes;
    SessionOptions options = optionsFor(mRoot, uidFor(1));
    options.devices = {kSpeaker};
    options.onChange = [&](const SnapshotChange& change) {
        std::lock_guard<std::mutex> guard(lock);
        // The levels are copied out here, so the test compares the values as they were at the time
        // of this change.
        published.push_back(levels(change.snapshot->view(kSpeaker).geq()));
        changes.push_back(change.changed);
    };
    Session session(options);
    ASSERT_TRUE(session.start().ok());
    SnapshotReader reader(session);
    const Snapshot& first = reader.acquire();
    // No wait is needed: the first snapshot is expected to be published by the time start()
    // returns.
    EXPECT_EQ(1u, first.generation());
    EXPECT_EQ(20, first.view(kSpeaker).geq().count);
    // The devices of interest and the default device, nothing else.
    ASSERT_EQ(2u, first.deviceCount());
    EXPECT_EQ(kSpeaker, first.deviceAt(0));
    EXPECT_EQ(DeviceView::kDefaultDevice, first.deviceAt(1));

    setGains(gains(3));
    const std::vector<int32_t> stored = storedGains();
    ASSERT_EQ(gains(3), stored);
    ASSERT_TRUE(eventually(
            [&] {
                std::lock_guard<std::mutex> guard(lock);
                // The first entry is the snapshot taken on connecting, the second the one that
                // follows the edit.
                return published.size() >= 2;
            },
            kPatience));
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(stored, published[1]);
    // Only the gains changed, on the default device, where the profile-level entries are.
    EXPECT_EQ(1u, changes[1].size());
    EXPECT_EQ(DeviceView::kDefaultDevice, changes[1].at(0).device);
    EXPECT_EQ(packNpeParameterId("GEBS"), changes[1].at(0).id);

    // The view reads what the store holds, byte for byte.
    Controller::Store store;
    // Fetches the store directly from the service, past the snapshot, to have something
    // independent to compare the view with.
    ASSERT_TRUE(session.controller().storedParams(&store).ok());
    const Snapshot& now = reader.acquire();
    EXPECT_EQ(store.version, now.version());
    EXPECT_EQ(store.devices[DeviceView::kDefaultDevice][packNpeParameterId("VCBF")],
              frequencies(now.view(kSpeaker).geq()));
}

TEST_F(ClientSessionTest, Edits_TwentyInARow_LeaveTheLastOneInTheSnapshot) {
    mDaemon.start();
    Session session(optionsFor(mRoot, uidFor(1)));
    ASSERT_TRUE(session.start().ok());
    SnapshotReader reader(session);
    for (int32_t k = 1; k <= 20; ++k) {
        // The edits are sent without waiting for their snapshots, so notifications can arrive
        // while a fetch is still going on.
        ASSERT_TRUE(session.controller().send(Command::setParameter(0, kGeqGains, gains(k))).ok());
    }
    // Several edits may end up in one fetch, so the test waits for the last gains and does not
    // expect a snapshot for each edit.
    ASSERT_TRUE(snapshotReaches(
            reader, [](const Snapshot& s) { return levels(s.view(kSpeaker).geq()) == gains(20); }));
    Controller::Store store;
    ASSERT_TRUE(session.controller().storedParams(&store).ok());
    EXPECT_EQ(store.version, reader.acquire().version());
    // One fetch at a time, and at most one per notification after the first fetch.
    const SessionStatus status = session.status();
    // With 20 notifications, for example, at most 21 fetches are allowed, the extra one being the
    // fetch made on connecting.
    EXPECT_LE(status.fetches, status.notifications + 1);
    EXPECT_EQ(gains(20), storedGains());
}

TEST_F(ClientSessionTest, NoService_AtStart_TheSessionWaitsAndConnectsWhenOneAppears) {
    SessionOptions options = optionsFor(mRoot, uidFor(1));
    // With no time to wait, start() succeeds at once and leaves the connecting to go on in the
    // background.
    options.startTimeout = std::chrono::milliseconds(0);
    Session session(options);
    ASSERT_TRUE(session.start().ok());
    SnapshotReader reader(session);
    // Before any service: the empty snapshot, and the reason in the status.
    EXPECT_EQ(0u, reader.acquire().generation());
    EXPECT_EQ(0u, reader.acquire().deviceCount());
    ASSERT_TRUE(statusReaches(session, [](const SessionStatus& s) {
        return s.state == SessionStatus::CONNECTING &&
               s.lastError.find("No such file or directory") != std::string::npos;
    }));

    mDaemon.start();
    // The failed attempts have not counted: the first connection that succeeds is generation 1.
    ASSERT_TRUE(statusReaches(session, [](const SessionStatus& s) { return connectedIn(s, 1); }));
    const Snapshot& snapshot = reader.acquire();
    EXPECT_EQ(1u, snapshot.generation());
    EXPECT_FALSE(snapshot.view(kSpeaker).empty());
    EXPECT_EQ(nms::client::Shape::VALID, snapshot.view(kSpeaker).geq().shape);
}

TEST_F(ClientSessionTest, WithoutWaiting_NoService_StartSaysWhatIsAtTheSocket) {
    SessionOptions options = optionsFor(mRoot, uidFor(1));
    // Here start() reports the missing service instead of waiting for it, and leaves the session
    // stopped, which is what allows the second start() below.
    options.waitForService = false;
    Session session(options);
    const CallStatus started = session.start();
    EXPECT_EQ(CallStatus::NO_SERVICE, started.code());
    EXPECT_EQ("No such file or directory", started.description());
    EXPECT_EQ(SessionStatus::STOPPED, session.status().state);
    // Once the service is there, the same session starts.
    mDaemon.start();
    EXPECT_TRUE(session.start().ok());
}

TEST_F(ClientSessionTest, Sigkill_OfNmsd_TheSessionKeepsItsSnapshotAndReconnectsToTheNextOne) {
    mDaemon.start();
    std::mutex lock;
    std::vector<SessionStatus::State> states;
    SessionOptions options = optionsFor(mRoot, uidFor(1));
    options.onStatus = [&](const SessionStatus& s) {
        std::lock_guard<std::mutex> guard(lock);
        states.push_back(s.state);
    };
    Session session(options);
    ASSERT_TRUE(session.start().ok());
    SnapshotReader reader(session);
    setGains(gains(5));
    ASSERT_TRUE(snapshotReaches(
            reader, [](const Snapshot& s) { return levels(s.view(kSpeaker).geq()) == gains(5); }));
    // Kept to show after the restart that the version can go down while the generation goes up.
    const int32_t versionBefore = reader.acquire().version();

    mDaemon.kill();
    // The loss has to be noticed before the next daemon starts, so that RECONNECTING is surely
    // among the recorded states.
    ASSERT_TRUE(statusReaches(session, [](const SessionStatus& s) {
        return s.state == SessionStatus::RECONNECTING;
    }));
    // The last snapshot stays while the service is away.
    EXPECT_EQ(gains(5), levels(reader.acquire().view(kSpeaker).geq()));
    // The edit above brought a new snapshot but no new generation: the generation counts
    // connections, not edits.
    EXPECT_EQ(1u, reader.acquire().generation());
    // Leaves the service away for a while, so that the session has to keep trying. The list of
    // states at the end shows that this adds no further entries.
    std::this_thread::sleep_for(500ms);
    mDaemon.start();
    ASSERT_TRUE(statusReaches(session, [](const SessionStatus& s) { return connectedIn(s, 2); }));
    EXPECT_EQ(2u, reader.acquire().generation());

    // An edit made after the restart, of a service whose store counts from 1 again.
    setGains(gains(6));
    ASSERT_TRUE(snapshotReaches(reader, [](const Snapshot& s) {
        return s.generation() == 2 && levels(s.view(kSpeaker).geq()) == gains(6);
    }));
    // The new service counts its versions afresh, so versions can be compared only within one
    // generation. A session that waited for a higher version than before would miss the edit
    // above.
    EXPECT_LE(reader.acquire().version(), versionBefore);
    std::lock_guard<std::mutex> guard(lock);
    // Two rounds of registering and connecting with a single loss between them. The list is exact,
    // so a repeated or additional state fails the test.
    EXPECT_THAT(states, ElementsAre(SessionStatus::REGISTERING, SessionStatus::CONNECTED,
                                    SessionStatus::RECONNECTING, SessionStatus::REGISTERING,
                                    SessionStatus::CONNECTED));
}

TEST_F(ClientSessionTest, Stop_UnregistersAndLeavesNoThreadOrDescriptorBehind) {
    mDaemon.start();
    // The observer connects before the counts are taken, so its own thread and descriptors are
    // part of the baseline. It also sees from outside whether the other session is registered.
    Session observer(optionsFor(mRoot, uidFor(0)));
    ASSERT_TRUE(observer.start().ok());
    // Starts as true, so the false asserted below must have been written by the call.
    bool dec = true;
    ASSERT_TRUE(observer.controller().decClientPresent(&dec).ok());
    ASSERT_FALSE(dec);
    const int threads = threadCount();
    const int descriptors = openDescriptorCount();
    {
        // A client of type 4 shows in hasDecCP while it is registered.
        SessionOptions options = optionsFor(mRoot, uidFor(1));
        options.clientType = 4;
        Session session(options);
        ASSERT_TRUE(session.start().ok());
        ASSERT_TRUE(observer.controller().decClientPresent(&dec).ok());
        EXPECT_TRUE(dec);
        // A running session costs exactly one thread.
        EXPECT_EQ(threads + 1, threadCount());
        session.stop();
        EXPECT_EQ(SessionStatus::STOPPED, session.status().state);
        ASSERT_TRUE(observer.controller().decClientPresent(&dec).ok());
        EXPECT_FALSE(dec);
        EXPECT_EQ(threads, threadCount());
    }
    // Threads are compared right after stop(), but descriptors only here, once the session object
    // is gone too.
    EXPECT_EQ(descriptors, openDescriptorCount());
}

TEST_F(ClientSessionTest, Controller_WithoutAConnection_SaysSoAndSendsNothing) {
    Session session(optionsFor(mRoot, uidFor(1)));
    bool on = false;
    EXPECT_EQ(CallStatus::NOT_CONNECTED, session.controller().enabled(&on).code());
    EXPECT_EQ(CallStatus::NOT_CONNECTED,
              session.controller().send(Command::setEnabled(true)).code());
    std::vector<int32_t> values;
    // This call has no connection either, yet the answer is INVALID_ARGUMENT: the arguments are
    // checked before the connection.
    EXPECT_EQ(CallStatus::INVALID_ARGUMENT,
              session.controller().parameter(16, 108, 1, &values, 3).code());
}

TEST_F(ClientSessionTest, Controller_TypedCommandsAndQueries_ReachTheService) {
    mDaemon.start();
    std::mutex lock;
    std::vector<std::vector<uint8_t>> seen;
    SessionOptions options = optionsFor(mRoot, uidFor(1));
    options.onNotification = [&](const std::vector<uint8_t>& buffer) {
        std::lock_guard<std::mutex> guard(lock);
        seen.push_back(buffer);
    };
    Session session(options);
    ASSERT_TRUE(session.start().ok());
    Controller& c = session.controller();
    // The commands set values that the queries further down read back: disabled, profile 2, 4 for
    // parameter 107, and 6 for parameter 108 on port 5.
    const std::vector<Command> commands = {Command::setEnabled(false), Command::selectProfile(2),
                                           Command::setParameter(2, 107, {4}),
                                           Command::setPortParameter(2, 5, 108, {6})};
    for (const Command& command : commands) {
        ASSERT_TRUE(c.send(command).ok());
    }
    // Each comes back to every client, with the words the service writes back.
    ASSERT_TRUE(eventually(
            [&] {
                std::lock_guard<std::mutex> guard(lock);
                size_t found = 0;
                for (const Command& command : commands) {
                    // Adds 1 for a command whose echo was seen at least once, so repeated echoes
                    // do not count twice and found reaches 4 only when each command has come back.
                    found += std::count(seen.begin(), seen.end(), command.echo()) > 0;
                }
                return found == commands.size();
            },
            kPatience));
    // The starting values differ from the expected answers, so a query that returned ok without
    // writing its result would be noticed.
    bool on = true;
    int32_t profile = -1;
    std::string name;
    std::vector<int32_t> amount, portAmount;
    ASSERT_TRUE(c.enabled(&on).ok());
    ASSERT_TRUE(c.selectedProfile(&profile).ok());
    ASSERT_TRUE(c.profileName(profile, &name).ok());
    ASSERT_TRUE(c.parameter(2, 107, 1, &amount).ok());
    ASSERT_TRUE(c.parameter(2, 108, 1, &portAmount, 5).ok());
    EXPECT_FALSE(on);
    EXPECT_EQ(2, profile);
    EXPECT_EQ("Music", name);
    EXPECT_THAT(amount, ElementsAre(4));
    EXPECT_THAT(portAmount, ElementsAre(6));
    std::vector<std::string> tunings;
    ASSERT_TRUE(c.availableTuningDevices(5, &tunings).ok());
    EXPECT_THAT(tunings, ElementsAre("usb", "usb_headset"));
    // A query the service refuses says so with its status.
    std::vector<int32_t> none;
    const CallStatus refused = c.parameter(99, 107, 1, &none);
    // Either answer of the service is accepted for profile 99. What the test rules out is another
    // kind of failure, such as a lost connection.
    EXPECT_TRUE(refused.ok() || refused.code() == CallStatus::REFUSED) << refused.message();
}

// The soak of restarts, apart from the suites the thread sanitizer runs: each restart waits for
// a whole daemon boot.
class ClientRestartSoakTest : public ClientSessionTest {};

TEST_F(ClientRestartSoakTest, FiftyRestarts_LeaveThreadsDescriptorsAndMemoryAsTheyWere) {
    mDaemon.start();
    Session session(optionsFor(mRoot, uidFor(1)));
    ASSERT_TRUE(session.start().ok());
    SnapshotReader reader(session);
    uint32_t generation = 1;
    // Each round waits for the loss before it starts the next daemon, then for the connection with
    // the next generation. An assertion that fails in here leaves only the lambda, which is why
    // the loop below checks HasFatalFailure().
    const auto restart = [&] {
        mDaemon.kill();
        ASSERT_TRUE(statusReaches(session, [](const SessionStatus& s) {
            return s.state == SessionStatus::RECONNECTING;
        }));
        std::this_thread::sleep_for(500ms);
        mDaemon.start();
        ++generation;
        ASSERT_TRUE(statusReaches(
                session, [&](const SessionStatus& s) { return connectedIn(s, generation); }))
                << "restart " << generation;
        ASSERT_EQ(generation, reader.acquire().generation());
    };
    // The first restart sets up what stays for the process (the transport's threads and caches).
    restart();
    const int threads = threadCount();
    const int descriptors = openDescriptorCount();
    const size_t heap = heapInUse();
    for (int i = 0; i < 50 && !HasFatalFailure(); ++i) {
        restart();
    }
    // The first connection, the restart before the baseline and the 50 in the loop make 1 + 1 + 50
    // = 52.
    EXPECT_EQ(52u, reader.acquire().generation());
    EXPECT_EQ(threads, threadCount());
    EXPECT_EQ(descriptors, openDescriptorCount());
    // Less than what one restart's snapshots would leave behind if they were kept.
    EXPECT_LT(heapInUse(), heap + 64 * 1024) << "heap grew from " << heap;
}

}  // namespace
}  // namespace nms_client_test
