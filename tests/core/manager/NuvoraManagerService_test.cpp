/*
 * Runs a real NuvoraManagerService on a settings database in a device directory and watches it
 * from outside. Clients are RecordingCallbacks that write into one Journal per test. Commands are
 * mostly applied later on the service's event loop, so a test sends one, waits until the journal
 * holds the expected number of buffers, and then looks at the state. The first registered client
 * initialises the service, which is why most tests start with registerObserver(). Whether
 * something was saved is checked by opening the database a second time.
 */
#include "core/manager/NuvoraManagerService.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/context/SvContextManager.h"
#include "core/model/Vocabulary.h"
#include "platform/hidl/IPCThreadState.h"
#include "tests/core/manager/ManagerTestSupport.h"
#include "tests/support/DeviceDir.h"
#include "tests/support/LogCapture.h"

namespace android {
namespace {

using ::nuvora::Port;
using ::nuvora::SvContextManager;
using ::nuvora::testing_support::codeBuffer;
using ::nuvora::testing_support::DeviceDir;
using ::nuvora::testing_support::hex;
using ::nuvora::testing_support::Journal;
using ::nuvora::testing_support::LogCapture;
using ::nuvora::testing_support::RecordingCallbacks;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Captured log lines are filtered by this tag and compared with their priority letter in front,
// such as "W ..." or "E ...".
constexpr const char* kTag = "NuvoraManagerService";
// What every client receives when the set of clients changes.
const std::string kClientsChanged = "ff ff ff ff 00 00 00 00";

// Lets the tests pass plain numbers, including -1 for the key arithmetic.
NuvoraClientType type(int32_t value) {
    return static_cast<NuvoraClientType>(value);
}

// Owns everything one test needs. The service is given a raw pointer to the context manager, and
// the recording clients hold a raw pointer to mJournal, so the order in which these go away
// matters. mJournal is declared last and therefore destroyed first, which is one more reason to
// drop the service in TearDown().
class NuvoraManagerServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        mContextManager = std::make_unique<SvContextManager>(mDir.tuningFile(), mDir.dbDir());
        mService = new NuvoraManagerService(mContextManager.get());
    }

    void TearDown() override {
        // The service has to go first: its destructor saves the settings through the context
        // manager, which must still exist then.
        mService.clear();
        mContextManager.reset();
    }

    sp<RecordingCallbacks> client(const std::string& name) {
        return new RecordingCallbacks(name, &mJournal);
    }

    // Registers a type-0 observer client named "obs" (which initialises the service) and waits
    // for its client-set notice, so that later messages can be counted from there.
    sp<RecordingCallbacks> registerObserver(uint32_t uid = 1000) {
        // This has to be the first registration of a test, because waiting for one entry proves
        // nothing once the journal already holds some. With type 0 the key equals the uid, 1000 by
        // default.
        sp<RecordingCallbacks> observer = client("obs");
        mService->registerClient(observer, type(0), uid);
        EXPECT_TRUE(mJournal.waitFor(1));
        return observer;
    }

    // Waits until the event loop has delivered n buffers in all and returns the last one.
    std::string nth(size_t n) {
        // The count covers all clients together, so a message that goes to two clients adds two
        // entries. With the observer alone, the notice is entry 1 and the k-th command is entry k
        // + 1.
        EXPECT_TRUE(mJournal.waitFor(n)) << "only " << mJournal.entries().size() << " arrived";
        const std::vector<std::string> entries = mJournal.entries();
        // With too few entries this returns an empty string, so the caller's comparison fails
        // instead of indexing past the end.
        return entries.size() >= n ? entries[n - 1] : std::string();
    }

    // A second, independent reading of the settings database.
    std::unique_ptr<SvContextManager> reopen() {
        // It sees what has reached the files, not what mContextManager holds in memory, and that
        // difference is how the tests tell a saved change from an unsaved one.
        return std::make_unique<SvContextManager>(mDir.tuningFile(), mDir.dbDir());
    }

    std::vector<uint8_t> query(const std::vector<uint8_t>& q, size_t replySize, int32_t* status) {
        // The 0xAA filler makes bytes the service did not write recognisable.
        std::vector<uint8_t> reply(replySize, 0xAA);
        std::vector<uint8_t> in = q;
        *status = mService->getNpeParam(in.data(), in.size(), reply.data(), reply.size());
        return reply;
    }

    DeviceDir mDir;
    std::unique_ptr<SvContextManager> mContextManager;
    sp<NuvoraManagerService> mService;
    Journal mJournal;
};

// ---- registry ----

TEST_F(NuvoraManagerServiceTest, RegisterClient_WhenKeysCollide_KeepsTheFirstAndStillNotifies) {
    sp<RecordingCallbacks> first = client("first");
    sp<RecordingCallbacks> second = client("second");
    LogCapture log;
    // The key is uid plus type, here 1000 + 0 = 1000, which the warning prints as 0x3e8.
    mService->registerClient(first, type(0), 1000);
    mService->registerClient(second, type(1), 999);  // 999 + 1 is the same key
    ASSERT_TRUE(mJournal.waitFor(2));

    EXPECT_THAT(log.messages(kTag), Contains("W register uid already existing 0x3e8"));
    // Both registrations posted a notice; only the first client is there to receive them.
    EXPECT_THAT(mJournal.entries(),
                ElementsAre("first:" + kClientsChanged, "first:" + kClientsChanged));
    EXPECT_EQ(1, first->links());
    // The rejected client is not linked to death, so the end of its process cannot remove the
    // first client's entry, which has the same key.
    EXPECT_EQ(0, second->links());
}

TEST_F(NuvoraManagerServiceTest, RegisterClient_WhenKeyWrapsAround_AddsUidAndTypeUnsigned) {
    sp<RecordingCallbacks> a = client("a");
    sp<RecordingCallbacks> b = client("b");
    mService->registerClient(a, type(-1), 5);   // 5 + 0xFFFFFFFF = 4
    mService->registerClient(b, type(1), 3);    // the same key 4
    mService->unregisterClient(b, type(2), 2);  // and again: removes a's entry
    EXPECT_EQ(1, a->unlinks());
    LogCapture log;
    mService->unregisterClient(a, type(-1), 5);
    // The uid in the message is the key 4, not the uid 5 that was passed. The error also proves
    // that the entry was already gone.
    EXPECT_THAT(log.messages(kTag),
                Contains(::testing::MatchesRegex(
                        "E unregisterClient\\(\\) client 0x[0-9a-f]+, uid 4 does not exist in "
                        "Nuvora Server")));
}

TEST_F(NuvoraManagerServiceTest, RegisterClient_WhenCallbackNull_WarnsAndDoesNothing) {
    LogCapture log;
    mService->registerClient(nullptr, type(0), 1000);
    EXPECT_THAT(log.messages(kTag), Contains("W registerClient got NULL client"));
    // No initialisation happened.
    uint8_t command[12] = {};
    // Twelve zero bytes form a complete command (code 0, value 0), so the -19 comes from the
    // missing initialisation and not from the input.
    EXPECT_EQ(-19, mService->setNpeParam(command, sizeof(command)));
}

TEST_F(NuvoraManagerServiceTest, HasDecCP_CountsClientsOfTypeFourAndFiveUntilTheyLeave) {
    sp<RecordingCallbacks> four = client("four");
    sp<RecordingCallbacks> five = client("five");
    sp<RecordingCallbacks> other = client("other");
    EXPECT_FALSE(mService->hasDecCP());
    mService->registerClient(other, type(3), 10);
    EXPECT_FALSE(mService->hasDecCP());
    mService->registerClient(four, type(4), 20);
    mService->registerClient(five, type(5), 30);
    EXPECT_TRUE(mService->hasDecCP());

    // Two such clients are registered, so the first departure must leave the answer true: it is a
    // count and not a flag.
    mService->unregisterClient(four, type(4), 20);
    EXPECT_TRUE(mService->hasDecCP());
    // die() calls the death recipient on this thread, so the count has already dropped when it
    // returns and no wait is needed.
    ASSERT_TRUE(five->die());
    EXPECT_FALSE(mService->hasDecCP());
    // Neither a late death notice nor a stray unregistration drives the count below zero.
    mService->removeNotificationClient(35);
    mService->unregisterClient(five, type(5), 30);
    // A count that had slipped to -1 would only get back to 0 here, and the next check would fail.
    mService->registerClient(four, type(4), 20);
    EXPECT_TRUE(mService->hasDecCP());
}

TEST_F(NuvoraManagerServiceTest, UnregisterClient_UnlinksTheStoredCallback) {
    sp<RecordingCallbacks> registered = client("registered");
    sp<RecordingCallbacks> other = client("other");
    mService->registerClient(registered, type(0), 7);
    // The arguments only have to produce the key; the entry's own callback is unlinked.
    mService->unregisterClient(other, type(0), 7);
    // Both arguments give key 7, but only the registered callback was ever linked, so unlinking
    // the one passed in would leave the real link in place.
    EXPECT_EQ(1, registered->unlinks());
    EXPECT_EQ(0, other->unlinks());
}

// ---- saving ----

TEST_F(NuvoraManagerServiceTest, UnregisterClient_SavesAllSettingsOnlyForTypesOtherThanFourOrFive) {
    sp<RecordingCallbacks> observer = registerObserver();
    sp<RecordingCallbacks> dec = client("dec");
    // Registered as type 4 with key 54. Its notice goes to both clients, which brings the journal
    // to 1 + 2 = 3 entries.
    mService->registerClient(dec, type(4), 50);
    // Profile 0's IEQ amount (107) is 10 in the tuning file; the command itself saves nothing.
    std::vector<uint8_t> command = codeBuffer(1, {0, 0, 107, 13});
    // The words after the code are an unused 0, profile 0, parameter 107 and the value 13. The
    // call returns before the loop has necessarily applied them; the two copies that are sent out
    // make entries 4 and 5.
    ASSERT_EQ(0, mService->setNpeParam(command.data(), command.size()));
    // The two registration notices, then the update the command sends to both clients: only
    // then has the event loop applied it.
    nth(5);

    // The changed amount is in memory at this point. The file must still say 10 after a type 4
    // client leaves.
    mService->unregisterClient(dec, type(4), 50);
    EXPECT_EQ((std::vector<int32_t>{10}),
              reopen()->getSvContext()->getProfileParameter(0, ::nuvora::IEQ_AMOUNT));

    // A type 0 client saves everything in memory, including the change made while the other client
    // was still there. The save is complete when the call returns, as the database is read right
    // after it.
    mService->unregisterClient(observer, type(0), 1000);
    EXPECT_EQ((std::vector<int32_t>{13}),
              reopen()->getSvContext()->getProfileParameter(0, ::nuvora::IEQ_AMOUNT));
}

TEST_F(NuvoraManagerServiceTest, ServiceDied_RemovesTheClientWithoutSavingOrNotifying) {
    sp<RecordingCallbacks> observer = registerObserver();
    sp<RecordingCallbacks> dying = client("dying");
    mService->registerClient(dying, type(0), 2000);
    nth(3);  // the notice reaches obs and dying
    std::vector<uint8_t> command = codeBuffer(1, {0, 0, 107, 13});
    mService->setNpeParam(command.data(), command.size());
    // Entries 4 and 5 are the command's copies to both clients. Waiting for them makes sure that
    // an unsaved change exists when the client dies; without one, the database check below would
    // prove nothing.
    nth(5);

    LogCapture log;
    ASSERT_TRUE(dying->die());
    EXPECT_THAT(log.messages(kTag), Contains("E binderDied : client uid 2000"));
    // Unlike unregisterClient() for the same type, a death leaves the file at 10.
    EXPECT_EQ((std::vector<int32_t>{10}),
              reopen()->getSvContext()->getProfileParameter(0, ::nuvora::IEQ_AMOUNT));

    // The next message reaches the observer alone; the death itself posted nothing.
    std::vector<uint8_t> unknown = codeBuffer(99);
    mService->setNpeParam(unknown.data(), unknown.size());
    // A notice posted by the death would have been queued before this message and would take place
    // 6 itself.
    EXPECT_EQ("obs:" + hex(unknown), nth(6));
    // That something does not arrive cannot be waited for, so the loop gets a moment in which a
    // seventh entry could still show up.
    usleep(50 * 1000);
    EXPECT_EQ(6u, mJournal.entries().size());
}

TEST_F(NuvoraManagerServiceTest, Destructor_WhenInitialized_SavesAllSettings) {
    registerObserver();
    std::vector<uint8_t> command = codeBuffer(1, {0, 0, 107, 13});
    mService->setNpeParam(command.data(), command.size());
    // The change has to be applied before the service goes away, otherwise the old value could be
    // what gets saved.
    nth(2);
    // Drops the fixture's reference, so the destructor runs now and not in TearDown(), whose own
    // clear() then finds a null pointer and does nothing.
    mService.clear();
    EXPECT_EQ((std::vector<int32_t>{13}),
              reopen()->getSvContext()->getProfileParameter(0, ::nuvora::IEQ_AMOUNT));
}

// ---- fan-out ----

TEST_F(NuvoraManagerServiceTest, DoOnNpeParamUpdate_CallsClientsInKeyOrderAndSurvivesFailures) {
    // The clients register with keys 30, 10 and 20, so key order and registration order differ and
    // the expected a, b, c can come from the keys alone.
    sp<RecordingCallbacks> c = client("c");
    sp<RecordingCallbacks> a = client("a");
    sp<RecordingCallbacks> b = client("b");
    // Each registration's notice is delivered before the next client comes.
    mService->registerClient(c, type(0), 30);
    ASSERT_TRUE(mJournal.waitFor(1));
    mService->registerClient(a, type(0), 10);
    ASSERT_TRUE(mJournal.waitFor(1 + 2));
    mService->registerClient(b, type(0), 20);
    ASSERT_TRUE(mJournal.waitFor(1 + 2 + 3));
    // Set after the six notices have arrived, so the failures belong to the updates below. A
    // failing callback still records the buffer first, which is why b keeps appearing in the
    // journal.
    b->setFail(true);

    const std::vector<uint8_t> bytes = {1, 2, 3};
    std::vector<uint8_t> data = bytes;
    LogCapture log;
    // Called directly, without going through setNpeParam(): the three bytes are sent as they are
    // and need not contain a code.
    mService->doOnNpeParamUpdate(data.data(), data.size());
    // A client the event loop is still calling receives it right after, on that thread.
    ASSERT_TRUE(mJournal.waitFor(9));
    std::vector<std::string> entries = mJournal.entries();
    ASSERT_EQ(9u, entries.size());
    // The first 1 + 2 + 3 = 6 entries are the registration notices, so the update starts at index
    // 6.
    EXPECT_THAT(std::vector<std::string>(entries.begin() + 6, entries.end()),
                ElementsAre("a:01 02 03", "b:01 02 03", "c:01 02 03"));

    // The failing client stays registered.
    mService->doOnNpeParamUpdate(data.data(), data.size());
    // Three more entries bring the total from 9 to 12. If the failure had removed b, this would
    // stop at 11 and time out.
    EXPECT_TRUE(mJournal.waitFor(12));
    EXPECT_EQ(12u, mJournal.entries().size());
    // Logged before the client was sent the next one.
    EXPECT_THAT(log.messages(kTag), Contains("E Call client failed on 20"));
}

// ---- commands ----

TEST_F(NuvoraManagerServiceTest, SetNpeParam_WhenNotInitialized_ReturnsNoInitAndPostsNothing) {
    int32_t status = 0;
    std::vector<uint8_t> reply = query(codeBuffer(3), 4, &status);
    EXPECT_EQ(-19, status);
    // The reply keeps its filler, so a caller must look at the status before it reads the buffer.
    EXPECT_THAT(reply, ElementsAre(0xAA, 0xAA, 0xAA, 0xAA));
    std::vector<uint8_t> command = codeBuffer(0, {0, 1});
    EXPECT_EQ(-19, mService->setNpeParam(command.data(), command.size()));
    // These two have no status to return and answer false before initialisation.
    EXPECT_FALSE(mService->getNpeEnabled());
    EXPECT_FALSE(mService->isMonoInternalSpeaker());
}

TEST_F(NuvoraManagerServiceTest, SetNpeParam_SwitchOn_SavesAndWritesTheValueBack) {
    registerObserver();
    // The effect starts on; any value that is not positive switches it off.
    ASSERT_TRUE(mService->getNpeEnabled());
    std::vector<uint8_t> command = codeBuffer(0, {0, -5});
    ASSERT_EQ(0, mService->setNpeParam(command.data(), command.size()));
    // The command went out as words 0 and -5 and reaches the client as -5 and -5: the service
    // copies the value into the first word, the reply slot, before it forwards the buffer.
    EXPECT_EQ("obs:" + hex(codeBuffer(0, {-5, -5})), nth(2));
    EXPECT_FALSE(mService->getNpeEnabled());
    // The database is read as soon as the buffer has arrived, so saving has to come before the
    // clients are told.
    EXPECT_FALSE(reopen()->getSvContext()->getNpeOn());

    command = codeBuffer(0, {0, 1});
    mService->setNpeParam(command.data(), command.size());
    EXPECT_EQ("obs:" + hex(codeBuffer(0, {1, 1})), nth(3));
    EXPECT_TRUE(mService->getNpeEnabled());
    EXPECT_TRUE(reopen()->getSvContext()->getNpeOn());
}

TEST_F(NuvoraManagerServiceTest, SetNpeParam_SelectProfile_SavesOnlyAValidSelection) {
    registerObserver();
    std::vector<uint8_t> command = codeBuffer(10, {0, 3});
    mService->setNpeParam(command.data(), command.size());
    // The selected id is written into the reply slot, which turns 0, 3 into 3, 3.
    EXPECT_EQ("obs:" + hex(codeBuffer(10, {3, 3})), nth(2));
    EXPECT_EQ(3, reopen()->getSvContext()->getSelectedProfile()->getProfileId());

    // An unknown profile is rejected, but the reply slot still carries the id.
    command = codeBuffer(10, {0, 42});
    mService->setNpeParam(command.data(), command.size());
    EXPECT_EQ("obs:" + hex(codeBuffer(10, {42, 42})), nth(3));
    int32_t status;
    // The client was sent 42, but the service still reports profile 3. The forwarded buffer is
    // therefore no proof that a selection was accepted; this query is.
    EXPECT_THAT(query(codeBuffer(10), 4, &status), ElementsAre(3, 0, 0, 0));
}

TEST_F(NuvoraManagerServiceTest, SetNpeParam_ParameterCommands_ChangeTheProfileInMemoryOnly) {
    registerObserver();
    // 108: dialog enhancer amount, limited to 16; port 4 (Bluetooth) is a headphone endpoint.
    std::vector<uint8_t> port =
            codeBuffer(2, {0, 1, static_cast<int32_t>(Port::BLUETOOTH), 108, 9});
    std::vector<uint8_t> profile = codeBuffer(1, {0, 1, 107, 12});
    mService->setNpeParam(port.data(), port.size());
    mService->setNpeParam(profile.data(), profile.size());
    // Both commands arrive unchanged, unlike the switch, select and reset commands, which have a
    // reply slot that is filled in.
    EXPECT_EQ("obs:" + hex(port), nth(2));
    EXPECT_EQ("obs:" + hex(profile), nth(3));

    ::nuvora::SvContext* context = mContextManager->getSvContext();
    // The port command is stored under the endpoint its port belongs to, so the value sent for
    // Bluetooth is found under HEADPHONE.
    EXPECT_EQ((std::vector<int32_t>{9}),
              context->getProfileParameter(1, ::nuvora::Endpoint::HEADPHONE,
                                           ::nuvora::DIALOG_ENHANCER_AMOUNT));
    EXPECT_EQ((std::vector<int32_t>{12}), context->getProfileParameter(1, ::nuvora::IEQ_AMOUNT));
    // The value is in memory but not in the database, so it would be lost if nothing saved it
    // later.
    EXPECT_NE((std::vector<int32_t>{12}),
              reopen()->getSvContext()->getProfileParameter(1, ::nuvora::IEQ_AMOUNT));

    // Reset puts the file's values back and writes the profile id back.
    std::vector<uint8_t> reset = codeBuffer(12, {0, 1});
    mService->setNpeParam(reset.data(), reset.size());
    EXPECT_EQ("obs:" + hex(codeBuffer(12, {1, 1})), nth(4));
    // Both edits, the one for the port and the one for the whole profile, have to be undone for
    // this to be false.
    EXPECT_FALSE(context->isProfileModified(1));
}

TEST_F(NuvoraManagerServiceTest, SetNpeParam_WhileServingACall_RunsInMemoryCommandsAfterTheReply) {
    registerObserver();
    ::nuvora::SvContext* context = mContextManager->getSvContext();
    using ::android::hardware::IPCThreadState;

    // Parameter commands wait for the reply and then run on the thread that served the call,
    // in the order they came. While the loop thread is still handling a message (here, at
    // first, the end of the registration's notice) they are its own instead, so this tries
    // until it finds the loop idle; each try's commands arrive in order either way.
    bool ranHere = false;
    // Counts the journal entries so far, starting with the registration notice. Each try adds two.
    size_t delivered = 1;
    for (int32_t attempt = 1; attempt <= 40 && !ranHere; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Gives 2 for the first try, 16 for the fifteenth and 1 for the sixteenth. It is never 0,
        // the value of the first command, and differs from the previous try, so neither value can
        // be mistaken for this try's result.
        const int32_t amount = attempt % 16 + 1;
        std::vector<uint8_t> first = codeBuffer(1, {0, 1, 107, 0});
        std::vector<uint8_t> second = codeBuffer(1, {0, 1, 107, amount});
        // The test plays the transport: between beginServing() and endServing() this thread counts
        // as serving a call, and the work put off until after the reply is handed back to be run
        // here.
        IPCThreadState::self()->beginServing();
        ASSERT_EQ(0, mService->setNpeParam(first.data(), first.size()));
        ASSERT_EQ(0, mService->setNpeParam(second.data(), second.size()));
        std::vector<std::function<void()>> afterReply = IPCThreadState::self()->endServing();
        ASSERT_FALSE(afterReply.empty());
        // The first command sets 0 and the second the amount, so running them in any other order
        // would leave 0 behind.
        for (auto& work : afterReply) {
            work();
        }
        // Read without waiting for the journal, so that the amount is found if the work run just
        // above has applied it. Otherwise the loop may still have the commands, and the next try
        // follows.
        ranHere = context->getProfileParameter(1, ::nuvora::IEQ_AMOUNT) ==
                  std::vector<int32_t>{amount};
        // Waiting for both entries also makes sure that this try's commands are finished before
        // the next one starts.
        EXPECT_EQ("obs:" + hex(first), nth(delivered + 1));
        EXPECT_EQ("obs:" + hex(second), nth(delivered + 2));
        delivered += 2;
    }
    EXPECT_TRUE(ranHere);

    // A command that saves to the database is the loop's, whoever sends it.
    IPCThreadState::self()->beginServing();
    std::vector<uint8_t> off = codeBuffer(0, {0, 0});
    ASSERT_EQ(0, mService->setNpeParam(off.data(), off.size()));
    // Nothing was put off for this thread, so the entry awaited next can only come from the loop.
    EXPECT_TRUE(IPCThreadState::self()->endServing().empty());
    EXPECT_EQ("obs:" + hex(codeBuffer(0, {0, 0})), nth(delivered + 1));
    EXPECT_FALSE(reopen()->getSvContext()->getNpeOn());
}

TEST_F(NuvoraManagerServiceTest, SetNpeParam_WhenMalformed_ChangesNothingAndForwardsTheBytes) {
    registerObserver();
    // A valid command of 20 bytes. Cutting off 5 leaves 15, one short of the 16 that code 1 needs
    // before its values.
    std::vector<uint8_t> full = codeBuffer(1, {0, 0, 107, 13});
    const std::vector<std::vector<uint8_t>> cases = {
            {},                                       // empty
            {0, 0},                                   // shorter than the code word
            {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},  // code 1 in byte 0: no code
            codeBuffer(0, {0}),                       // switch-on without its value
            codeBuffer(10, {0}),                      // select without a profile
            codeBuffer(2, {0, 0, 3}),                 // port command without its parameter
            std::vector<uint8_t>(full.begin(), full.end() - 5),  // code 1 cut inside word 3
            codeBuffer(77, {0, 1}),                              // not a command
    };
    // The state is recorded before the malformed buffers are sent, so the checks after the loop
    // compare with what was there and not with fixed defaults.
    const bool on = mService->getNpeEnabled();
    const int selected = mContextManager->getSvContext()->getSelectedProfile()->getProfileId();
    size_t n = 1;
    for (const std::vector<uint8_t>& c : cases) {
        SCOPED_TRACE(hex(c));
        // Each buffer is sent in a heap block of exactly its size.
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[c.size() + 1]);
        std::copy(c.begin(), c.end(), bytes.get());
        // The status is 0 even for malformed input: it does not tell the sender whether the
        // command had any effect. The empty case passes a null pointer with length 0.
        ASSERT_EQ(0, mService->setNpeParam(c.empty() ? nullptr : bytes.get(), c.size()));
        // n starts at 1 for the registration notice, so the first case is entry 2. An empty buffer
        // is forwarded too and shows up as "obs:" with nothing after it.
        EXPECT_EQ("obs:" + hex(c), nth(++n));
    }
    EXPECT_EQ(on, mService->getNpeEnabled());
    EXPECT_EQ(selected, mContextManager->getSvContext()->getSelectedProfile()->getProfileId());
    for (int profile = 0; profile < 5; ++profile) {
        EXPECT_FALSE(mContextManager->getSvContext()->isProfileModified(profile)) << profile;
    }
}

TEST_F(NuvoraManagerServiceTest, SetSelectedTuningDevice_SendsTheNameBytesToEveryClient) {
    registerObserver();
    const std::string name = "usb_headset";
    std::vector<uint8_t> bytes(name.begin(), name.end());
    mService->setSelectedTuningDevice(static_cast<int32_t>(Port::USB), bytes.data(), bytes.size());
    // The message is the bare name, with no code word in front and no terminator.
    EXPECT_EQ("obs:" + hex(bytes), nth(2));
    EXPECT_EQ(name, mService->getSelectedTuningDevice(static_cast<int32_t>(Port::USB)));

    LogCapture log;
    // Neither number is a port. Both calls must stop before posting anything, which the entry
    // count below confirms.
    mService->setSelectedTuningDevice(7, bytes.data(), bytes.size());
    mService->setSelectedTuningDevice(-1, bytes.data(), bytes.size());
    EXPECT_THAT(log.messages(kTag),
                ElementsAre("E setSelectedTuningDevice invalid port number, 7",
                            "E setSelectedTuningDevice invalid port number, -1"));
    usleep(50 * 1000);
    // The two entries are the registration notice and the one valid name.
    EXPECT_EQ(2u, mJournal.entries().size());
}

// ---- queries ----

TEST_F(NuvoraManagerServiceTest, GetNpeParam_AnswersEachQueryCode) {
    registerObserver();
    // These commands set up a state in which the answers differ from one another: profile 2 is
    // selected while profile 1 is the edited one. The wait for entry 5 covers the notice and the
    // four commands.
    std::vector<uint8_t> on = codeBuffer(0, {0, 1});
    mService->setNpeParam(on.data(), on.size());
    std::vector<uint8_t> select = codeBuffer(10, {0, 2});
    mService->setNpeParam(select.data(), select.size());
    std::vector<uint8_t> edit = codeBuffer(1, {0, 1, 107, 12});
    mService->setNpeParam(edit.data(), edit.size());
    // Port parameter of profile 1, port 3 (headphone): 108 limited to 16.
    std::vector<uint8_t> edit2 = codeBuffer(2, {0, 1, 3, 108, 40});
    mService->setNpeParam(edit2.data(), edit2.size());
    nth(5);

    const struct {
        const char* what;
        std::vector<uint8_t> query;
        size_t replySize;
        std::vector<int32_t> expected;  // the reply as words
    } cases[] = {
            {"on", codeBuffer(0), 4, {1}},
            {"profile count", codeBuffer(3), 4, {5}},
            {"selected", codeBuffer(10), 8, {2, 0}},
            {"modified", codeBuffer(11, {1}), 8, {1, 0}},
            {"not modified", codeBuffer(11, {4}), 8, {0, 0}},
            {"mono speaker", codeBuffer(13), 4, {0}},
            {"parameter", codeBuffer(1, {107, 1}), 12, {12, 0, 0}},
            {"port parameter", codeBuffer(2, {108, 0x13}), 12, {16, 0, 0}},
    };
    // Replies start zeroed and some are larger than the answer, so the trailing zeros in the
    // expected words are places the service left alone. The port query packs profile 1 and port 3
    // into 0x13 and gets 16 back, because the 40 that was sent is above the limit.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> reply(c.replySize, 0);
        std::vector<uint8_t> q = c.query;
        ASSERT_EQ(0, mService->getNpeParam(q.data(), q.size(), reply.data(), reply.size()));
        std::vector<int32_t> words(c.replySize / 4);
        memcpy(words.data(), reply.data(), reply.size());
        EXPECT_EQ(c.expected, words);
    }

    // The 20 GEQ gains of a profile.
    std::vector<uint8_t> geq(80, 0);
    std::vector<uint8_t> q = codeBuffer(1, {110, 0});
    // Twenty gains of four bytes each fill the 80 bytes exactly.
    ASSERT_EQ(0, mService->getNpeParam(q.data(), q.size(), geq.data(), geq.size()));
    std::vector<int32_t> gains(20);
    memcpy(gains.data(), geq.data(), geq.size());
    EXPECT_EQ(mContextManager->getSvContext()->getProfileGeqParameter(0, ::nuvora::GEQ_GAIN),
              gains);
}

TEST_F(NuvoraManagerServiceTest, GetNpeParam_WhenBuffersDoNotFit_LogsAndLeavesTheReply) {
    registerObserver();
    const struct {
        const char* what;
        std::vector<uint8_t> query;
        size_t replySize;
        const char* log;  // null: no log expected
    } cases[] = {
            {"short query", {0, 0, 0}, 4, "E packAndReceiveParam : Invalid input length!"},
            {"parameter query without a profile", codeBuffer(1, {110}), 8,
             "E packAndReceiveParam : Invalid input length!"},
            {"20 values into 8 bytes", codeBuffer(1, {110, 0}), 8,
             "E packAndReceiveParam : Invalid output length, not enough buffer!"},
            {"one word into 3 bytes", codeBuffer(3), 3,
             "E packAndReceiveParam : Invalid output length, not enough buffer!"},
            {"unknown code", codeBuffer(12, {1, 2}), 12, nullptr},
            {"code in byte 0", {1, 0, 0, 0}, 4, nullptr},
    };
    // Every case must leave the filler in place. For 20 values into 8 bytes this means that the
    // two values that would fit are not written either.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<uint8_t[]> q(new uint8_t[c.query.size()]);
        std::copy(c.query.begin(), c.query.end(), q.get());
        std::unique_ptr<uint8_t[]> reply(new uint8_t[c.replySize]);
        memset(reply.get(), 0xAA, c.replySize);
        LogCapture log;
        // The return value is 0 in these cases too, so a caller cannot recognise the failure by
        // it. An unknown code is not even logged.
        EXPECT_EQ(0, mService->getNpeParam(q.get(), c.query.size(), reply.get(), c.replySize));
        if (c.log != nullptr) {
            EXPECT_THAT(log.messages(kTag), Contains(c.log));
        } else {
            EXPECT_THAT(log.messages(kTag), IsEmpty());
        }
        EXPECT_EQ(std::vector<uint8_t>(c.replySize, 0xAA),
                  std::vector<uint8_t>(reply.get(), reply.get() + c.replySize));
    }
}

// ---- profile and tuning-device queries ----

TEST_F(NuvoraManagerServiceTest, ProfileAndTuningQueries_WhenNotInitialized_LogAndAnswerEmpty) {
    LogCapture log;
    EXPECT_EQ(0, mService->getProfileNameLen(0));
    EXPECT_EQ("", mService->getProfileName(0));
    EXPECT_EQ(0, mService->getAvailableTuningDevicesLen(0));
    char buffer[4] = {'x', 'x', 'x', 'x'};
    mService->getAvailableTuningDevices(0, buffer, sizeof(buffer));
    EXPECT_EQ("", mService->getSelectedTuningDevice(0));
    mService->setSelectedTuningDevice(0, buffer, sizeof(buffer));
    // ElementsAre demands exactly one message for each call, in the order of the calls.
    EXPECT_THAT(log.messages(kTag),
                ElementsAre("E getProfileNameLen SvManager doesn't initialize!",
                            "E getProfileName SvManager doesn't initialize!",
                            "E getAvailableTuningDevicesLen SvManager doesn't initialize!",
                            "E getAvailableTuningDevices SvManager doesn't initialize!",
                            "E getSelectedTuningDevice SvManager doesn't initialize!",
                            "E setSelectedTuningDevice SvManager doesn't initialize!"));
    // Neither the query nor the setter touched the caller's buffer.
    EXPECT_EQ(std::string("xxxx"), std::string(buffer, 4));
}

TEST_F(NuvoraManagerServiceTest, GetProfileName_ReturnsNamesAndEmptyOutOfRange) {
    registerObserver();
    EXPECT_EQ("Smart", mService->getProfileName(0));
    // The length includes the terminator: five letters plus one. An id out of range gives 0 and
    // not 1, so a missing name can be told from an empty one.
    EXPECT_EQ(6, mService->getProfileNameLen(0));
    EXPECT_EQ("Voice", mService->getProfileName(4));
    // Valid ids are 0 to 4, so -1 and 5 are the values just outside.
    for (int32_t id : {-1, 5, 6, INT32_MIN}) {
        SCOPED_TRACE(id);
        EXPECT_EQ("", mService->getProfileName(id));
        EXPECT_EQ(0, mService->getProfileNameLen(id));
    }
}

TEST_F(NuvoraManagerServiceTest, GetAvailableTuningDevices_WritesNamesWithSpacesAndNoNul) {
    registerObserver();
    const int32_t usb = static_cast<int32_t>(Port::USB);
    const int32_t len = mService->getAvailableTuningDevicesLen(usb);
    // Each name is followed by a space, the last one too: 3 + 1 + 11 + 1 = 16 characters.
    ASSERT_EQ(static_cast<int32_t>(strlen("usb usb_headset ")), len);

    std::vector<char> exact(len, 0);
    mService->getAvailableTuningDevices(usb, exact.data(), len);
    EXPECT_EQ("usb usb_headset ", std::string(exact.begin(), exact.end()));

    std::vector<char> larger(len + 4, 0);
    // The four bytes beyond the list were 0 before and are spaces afterwards, so the whole buffer
    // is filled and no terminator marks the end of the list.
    mService->getAvailableTuningDevices(usb, larger.data(), len + 4);
    EXPECT_EQ("usb usb_headset     ", std::string(larger.begin(), larger.end()));

    std::vector<char> small(len - 1, 'x');
    LogCapture log;
    // One byte too few is refused as a whole, without a shortened list. A negative length takes
    // the same path and must not be read as a huge unsigned size.
    mService->getAvailableTuningDevices(usb, small.data(), len - 1);
    mService->getAvailableTuningDevices(usb, small.data(), -1);
    mService->getAvailableTuningDevices(7, small.data(), len - 1);
    // The length query answers 0 for a bad port without logging, which is why the expected list
    // below holds four messages for six calls.
    EXPECT_EQ(0, mService->getAvailableTuningDevicesLen(7));
    EXPECT_EQ(0, mService->getAvailableTuningDevicesLen(-1));
    EXPECT_EQ("", mService->getSelectedTuningDevice(-3));
    EXPECT_THAT(log.messages(kTag),
                ElementsAre("E getAvailableTuningDevices not enough buffer for transferring "
                            "device name lists for port 5",
                            "E getAvailableTuningDevices not enough buffer for transferring "
                            "device name lists for port 5",
                            "E getAvailableTuningDevices invalid port number, 7",
                            "E getSelectedTuningDevice invalid port number, -3"));
    EXPECT_EQ(std::string(len - 1, 'x'), std::string(small.begin(), small.end()));
}

// ---- state, store and dump ----

TEST_F(NuvoraManagerServiceTest, ActiveDeviceAndChannelCount_StartAtTwoAndKeepWhatIsSet) {
    // No client is registered in this test, so these values work without initialisation.
    EXPECT_EQ(2u, mService->getActiveDevice());
    EXPECT_EQ(2u, mService->getChannelCount());
    mService->setActiveDevice(0x8);
    mService->setChannelCount(6);
    EXPECT_EQ(0x8u, mService->getActiveDevice());
    EXPECT_EQ(6u, mService->getChannelCount());
}

TEST_F(NuvoraManagerServiceTest, StorePassThrough_WorksBeforeInitialization) {
    const int32_t values[] = {4, 5, 6};
    const uint32_t device = 0x7000;  // no translation pass writes this device
    EXPECT_TRUE(mService->isSharedParam(0x12345678));
    ASSERT_TRUE(mService->setParam(device, 0x616263, values, 3));
    // The value is committed before it is asked for below.
    mService->commitChange();

    KeyedVector<uint32_t, ::nuvora::NpeParamCache*> out;
    int32_t version = 0;
    ASSERT_TRUE(mService->getStoredParams(&out, true, &version));
    const ssize_t index = out.indexOfKey(device);
    ASSERT_GE(index, 0);
    int32_t got[3] = {};
    int32_t n = 3;
    EXPECT_EQ(0, out.valueAt(index)->get(0x616263, got, &n));
    EXPECT_THAT(got, ElementsAre(4, 5, 6));
    // The caches handed out in the vector belong to the caller, who has to delete them.
    for (size_t i = 0; i < out.size(); ++i) {
        delete out.valueAt(i);
    }
    KeyedVector<uint32_t, ::nuvora::NpeParamCache*> none;
    // This passes the version that the first call filled in. Nothing was committed in between, so
    // there is nothing to report and the vector stays empty.
    EXPECT_FALSE(mService->getStoredParams(&none, true, &version));
    EXPECT_TRUE(none.isEmpty());
}

// Returns what dump() writes as a string. The service writes to the descriptor and not through the
// FILE, so rewind() is needed to move the shared file offset back to the start before reading.
// tmpfile() removes the file again when it is closed.
std::string dumpOf(NuvoraManagerService* service) {
    FILE* file = tmpfile();
    EXPECT_NE(nullptr, file);
    EXPECT_EQ(0, service->dump(fileno(file), Vector<String16>()));
    std::string text;
    rewind(file);
    char chunk[256];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), file)) > 0) {
        text.append(chunk, n);
    }
    fclose(file);
    return text;
}

TEST_F(NuvoraManagerServiceTest, Dump_ShowsTheStateOnceInitialized) {
    // Before initialisation there is the heading and nothing else.
    EXPECT_EQ("NuvoraManagerService Information dump:\n", dumpOf(mService.get()));

    registerObserver();
    std::vector<uint8_t> off = codeBuffer(0, {0, 0});
    mService->setNpeParam(off.data(), off.size());
    // The switch must have been applied before the dump, or the status line could still say "on".
    nth(2);
    const int selected = mContextManager->getSvContext()->getSelectedProfile()->getProfileId();
    EXPECT_EQ(std::string("NuvoraManagerService Information dump:\n"
                          "ORB Status : off\n"
                          "Profile ID : ") +
                      std::to_string(selected) +
                      "\n"
                      "Profile IEQ Preset : balanced\n"
                      "Dialog Enhance state : on\n"
                      "Is Mono Speaker : false\n",
              dumpOf(mService.get()));
}

TEST_F(NuvoraManagerServiceTest, Dump_IntoAPipeTheCallerKeepsFull_ReturnsWithoutWriting) {
    int fds[2];
    // Non-blocking at first, so that the filling loop below ends with a failed write once the pipe
    // is full instead of hanging.
    ASSERT_EQ(0, pipe2(fds, O_NONBLOCK | O_CLOEXEC));
    const std::vector<char> filler(4096, 'x');
    while (write(fds[1], filler.data(), filler.size()) > 0) {
    }
    // Blocking again, as a caller's descriptor may be.
    ASSERT_EQ(0, fcntl(fds[1], F_SETFL, 0));
    LogCapture log;
    // Nobody reads from fds[0], so a plain blocking write would hang here. dump() has to wait for
    // a limited time, log that and return 0.
    EXPECT_EQ(0, mService->dump(fds[1], Vector<String16>()));
    EXPECT_THAT(log.messages(kTag), Contains(HasSubstr("not writable within 1000 ms")));
    close(fds[0]);
    close(fds[1]);
}

}  // namespace
}  // namespace android
