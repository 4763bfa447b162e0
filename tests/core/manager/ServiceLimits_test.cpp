// What a client can make the manager service hold: the event loop's queue, the length of a
// command's value list, and whose registration a caller may remove.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/context/OnSvContextChange.h"
#include "core/context/SvContextManager.h"
#include "core/manager/EventHandler.h"
#include "core/manager/NuvoraManagerService.h"
#include "core/model/Vocabulary.h"
#include "tests/core/manager/ManagerTestSupport.h"
#include "tests/support/DeviceDir.h"
#include "tests/support/LogCapture.h"

namespace android {
namespace {

using ::nuvora::testing_support::codeBuffer;
using ::nuvora::testing_support::DeviceDir;
using ::nuvora::testing_support::hex;
using ::nuvora::testing_support::Journal;
using ::nuvora::testing_support::LogCapture;
using ::nuvora::testing_support::RecordingCallbacks;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

using EventHandler = NuvoraManagerService::EventHandler;
using Caller = NuvoraManagerService::Caller;

constexpr const char* kTag = "NuvoraManagerService";
const std::string kClientsChanged = "ff ff ff ff 00 00 00 00";

NuvoraClientType type(int32_t value) {
    return static_cast<NuvoraClientType>(value);
}

// A context observer that holds the event loop inside the next switch of the effect state
// until it is opened, so that the test can fill the queue behind it.
class LoopGate : public ::nuvora::OnSvContextChange {
  public:
    void onNpeOnChanged(::nuvora::SvContext&, bool) override {
        std::unique_lock<std::mutex> guard(mMutex);
        mHeld = true;
        mChanged.notify_all();
        mChanged.wait(guard, [&] { return mOpen; });
    }
    // Waits until the loop is held; false after five seconds.
    bool waitHeld() {
        std::unique_lock<std::mutex> guard(mMutex);
        return mChanged.wait_for(guard, std::chrono::seconds(5), [&] { return mHeld; });
    }
    void open() {
        std::lock_guard<std::mutex> guard(mMutex);
        mOpen = true;
        mChanged.notify_all();
    }

    void onLoad(::nuvora::SvContext&) override {}
    void onSelectedProfileChanged(::nuvora::SvContext&) override {}
    void onSelectedProfileParameterChanged(::nuvora::SvContext&, ::nuvora::Profile&) override {}
    void onSelectedProfileEndpointChanged(::nuvora::SvContext&, ::nuvora::Port,
                                          ::nuvora::ProfileEndpoint&) override {}
    void onSelectedProfileIeqChanged(::nuvora::SvContext&, ::nuvora::IeqPreset&) override {}
    void onSelectedProfileGeqChanged(::nuvora::SvContext&, ::nuvora::GeqPreset&) override {}
    void onSelectedTuningChanged(::nuvora::SvContext&, ::nuvora::Port, ::nuvora::Tuning&) override {
    }

  private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mHeld = false;
    bool mOpen = false;
};

class ServiceLimitsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        mContextManager =
                std::make_unique<::nuvora::SvContextManager>(mDir.tuningFile(), mDir.dbDir());
        mService = new NuvoraManagerService(mContextManager.get());
        mObserver = new RecordingCallbacks("obs", &mJournal);
        mService->registerClient(mObserver, type(0), 1000);
        ASSERT_TRUE(mJournal.waitFor(1));
    }

    void TearDown() override {
        // The loop stops with the service; only then may the gate leave the observers, which
        // the loop reads without a lock.
        mGate.open();
        mService.clear();
        if (mGateRegistered) {
            mContextManager->getSvContext()->unregisterObserver(&mGate);
        }
        mContextManager.reset();
    }

    // Holds the event loop inside a command, so that whatever is posted now stays queued.
    void holdLoop() {
        mContextManager->getSvContext()->registerObserver(&mGate);
        mGateRegistered = true;
        std::vector<uint8_t> off = codeBuffer(0, {0, 0});
        ASSERT_EQ(0, mService->setNpeParam(off.data(), off.size()));
        ASSERT_TRUE(mGate.waitHeld());
    }

    // Every parameter of every device in the store, as one text.
    std::string storeText() {
        KeyedVector<uint32_t, ::nuvora::NpeParamCache*> out;
        int32_t version = 0;
        mService->getStoredParams(&out, false, &version);
        std::string text;
        size_t values = 0;
        for (size_t d = 0; d < out.size(); ++d) {
            const ::nuvora::NpeParamCache* cache = out.valueAt(d);
            for (size_t p = 0; p < cache->size(); ++p) {
                values += static_cast<size_t>(cache->valueAt(p)->values.count);
                text += std::to_string(cache->keyAt(p)) + ":";
                for (int32_t i = 0; i < cache->valueAt(p)->values.count; ++i) {
                    text += std::to_string(cache->valueAt(p)->values.data[i]) + ",";
                }
            }
            delete cache;
        }
        return std::to_string(values) + " values " + text;
    }

    DeviceDir mDir;
    std::unique_ptr<::nuvora::SvContextManager> mContextManager;
    sp<NuvoraManagerService> mService;
    Journal mJournal;
    sp<RecordingCallbacks> mObserver;
    LoopGate mGate;
    bool mGateRegistered = false;
};

// ---- the event loop's queue ----

class QueueBoundTest : public ServiceLimitsTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(QueueBoundTest, SetNpeParam_WhenTheQueueIsFull_RefusesAndPostsNothingUntilItDrains) {
    const size_t commandSize = GetParam();
    holdLoop();

    // Code 99 is no command: each one is only sent on to the clients.
    std::vector<uint8_t> command = codeBuffer(99);
    command.resize(commandSize, 0x11);
    // The held command (12 bytes) counts as well.
    const size_t expected = std::min<size_t>(EventHandler::kMaxQueuedMessages - 1,
                                             (EventHandler::kMaxQueuedBytes - 12) / commandSize);
    LogCapture log;
    size_t accepted = 0;
    int32_t status = 0;
    while (accepted <= EventHandler::kMaxQueuedMessages &&
           (status = mService->setNpeParam(command.data(), command.size())) == 0) {
        ++accepted;
    }
    EXPECT_EQ(accepted, expected);
    EXPECT_EQ(status, WOULD_BLOCK);
    EXPECT_THAT(log.messages(kTag),
                Contains(MatchesRegex("E setNpeParam : event queue full \\([0-9]+ messages, "
                                      "[0-9]+ bytes\\); command of [0-9]+ bytes refused \\(1 "
                                      "refusals since the last report\\)")));

    mGate.open();
    // The observer's notice, the held command, then every accepted command and no other.
    ASSERT_TRUE(mJournal.waitFor(2 + expected));
    std::vector<uint8_t> marker = codeBuffer(98);
    EXPECT_EQ(0, mService->setNpeParam(marker.data(), marker.size()));
    ASSERT_TRUE(mJournal.waitFor(3 + expected));
    const std::vector<std::string> entries = mJournal.entries();
    ASSERT_EQ(entries.size(), 3 + expected);
    EXPECT_EQ(entries[1 + expected], "obs:" + hex(command));
    EXPECT_EQ(entries.back(), "obs:" + hex(marker));
}

// Small commands reach the count first, large ones the bytes.
INSTANTIATE_TEST_SUITE_P(CommandSizes, QueueBoundTest, ::testing::Values(12, 1024 * 1024));

TEST_F(ServiceLimitsTest, QueueFull_TuningSelectionIsDroppedAndClientNoticesAreMerged) {
    holdLoop();
    std::vector<uint8_t> command = codeBuffer(99);
    while (mService->setNpeParam(command.data(), command.size()) == 0) {
    }

    LogCapture log;
    const std::string name = "internal_speaker_mono";
    mService->setSelectedTuningDevice(static_cast<int32_t>(::nuvora::Port::INTERNAL_SPEAKER),
                                      const_cast<char*>(name.data()),
                                      static_cast<int32_t>(name.size()));
    EXPECT_THAT(
            log.messages(kTag),
            Contains(MatchesRegex("E setSelectedTuningDevice : event queue full .*; selection "
                                  "for port 0 refused \\(1 refusals since the last report\\)")));

    // Registry changes are still announced: the first beyond the bound, the next ones by that
    // same notice, which is still queued.
    sp<RecordingCallbacks> a = new RecordingCallbacks("a", &mJournal);
    sp<RecordingCallbacks> b = new RecordingCallbacks("b", &mJournal);
    mService->registerClient(a, type(0), 2000);
    mService->registerClient(b, type(0), 3000);

    mGate.open();
    // Every message still to come reaches all three clients: the held command, the queued
    // commands and one client-set notice; then the marker.
    const size_t messages = 1 + (EventHandler::kMaxQueuedMessages - 1) + 1;
    std::vector<uint8_t> marker = codeBuffer(98);
    ASSERT_TRUE(mJournal.waitFor(1 + 3 * messages));
    ASSERT_EQ(0, mService->setNpeParam(marker.data(), marker.size()));
    ASSERT_TRUE(mJournal.waitFor(1 + 3 * messages + 3));
    const std::vector<std::string> entries = mJournal.entries();
    EXPECT_EQ(entries.size(), 1 + 3 * messages + 3);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "obs:" + kClientsChanged), 2);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "a:" + kClientsChanged), 1);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "b:" + kClientsChanged), 1);
    EXPECT_EQ(entries.back(), "b:" + hex(marker));
    EXPECT_EQ(mContextManager->getSvContext()->getSelectedTuningDevice(
                      ::nuvora::Port::INTERNAL_SPEAKER),
              "internal_speaker");
}

TEST_F(ServiceLimitsTest, QueueFullOfBytes_ANoticeBeyondTheBoundLetsNoCommandIn) {
    holdLoop();
    // With the held command (12 bytes) this leaves 4 bytes: too few for a client-set notice.
    std::vector<uint8_t> filler = codeBuffer(99);
    filler.resize(EventHandler::kMaxQueuedBytes - 12 - 4, 0);
    ASSERT_EQ(0, mService->setNpeParam(filler.data(), filler.size()));
    sp<RecordingCallbacks> a = new RecordingCallbacks("a", &mJournal);
    mService->registerClient(a, type(0), 2000);

    std::vector<uint8_t> small = codeBuffer(99);
    EXPECT_EQ(WOULD_BLOCK, mService->setNpeParam(small.data(), small.size()));
    mGate.open();
}

// ---- value lists ----

TEST_F(ServiceLimitsTest, ParameterCommand_WithMoreValuesThanTheParameterHolds_IsRefused) {
    const int32_t headphone = static_cast<int32_t>(::nuvora::Port::HEADPHONE_PORT);
    struct Case {
        const char* name;
        uint8_t code;
        std::vector<int32_t> fixedWords;  // after the code word, before the values
        size_t values;
        bool applied;
    };
    // 110: the 20 GEQ band gains; 108: dialog enhancer amount, one value.
    const Case cases[] = {
            {"profile-wide, full length", 1, {0, 0, 110}, 20, true},
            {"profile-wide, one too many", 1, {0, 0, 110}, 21, false},
            {"profile-wide, 50,000 values", 1, {0, 0, 110}, 50000, false},
            {"profile-wide, single value too many", 1, {0, 0, 108}, 2, false},
            {"per port, full length", 2, {0, 0, headphone, 108}, 1, true},
            {"per port, 50,000 values", 2, {0, 0, headphone, 108}, 50000, false},
    };
    size_t delivered = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = storeText();
        std::vector<int32_t> words = c.fixedWords;
        words.resize(words.size() + c.values, 7);
        std::vector<uint8_t> command = codeBuffer(c.code, words);
        LogCapture log;
        ASSERT_EQ(0, mService->setNpeParam(command.data(), command.size()));
        // Refused or not, the command goes on to the clients as every command does.
        ASSERT_TRUE(mJournal.waitFor(++delivered));
        const std::vector<std::string> messages = log.messages(kTag);
        const std::string refusal = "E parseAndSendParam : " + std::to_string(c.values) +
                                    " values for parameter " + std::to_string(words[c.code + 1]);
        if (c.applied) {
            EXPECT_THAT(messages, Not(Contains(HasSubstr("values for parameter"))));
        } else {
            EXPECT_THAT(messages, Contains(HasSubstr(refusal)));
            EXPECT_EQ(storeText(), before);
        }
    }
}

// ---- the registry ----

// A client that only counts what it receives: many registrations share one.
class CountingCallbacks : public ::vendor::nuvora::hardware::nms::V1_0::INmsCallbacks {
  public:
    ::android::hardware::Return<void> onNpeParamUpdate(
            const ::android::hardware::hidl_vec<uint8_t>&) override {
        ++mUpdates;
        return ::android::hardware::Void();
    }
    int updates() const { return mUpdates.load(); }

  private:
    std::atomic<int> mUpdates{0};
};

TEST_F(ServiceLimitsTest, RegisterClient_BeyondTheRegistrysBounds_IsRefusedWithoutANotice) {
    constexpr size_t kPerProcess = NuvoraManagerService::kMaxClientsPerProcess;
    const Caller flooder{4321, 77};
    // Fills the registry with n keys of one process from uid first on, all on one callback.
    sp<CountingCallbacks> quiet = new CountingCallbacks();
    auto fill = [&](const Caller& caller, uint32_t first, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            mService->registerClient(quiet, type(0), first + static_cast<uint32_t>(i), caller);
        }
    };
    // Sends a marker command and waits until every client has it: every notice posted before
    // it has been delivered then.
    size_t markers = 0;
    auto settle = [&] {
        std::vector<uint8_t> marker = codeBuffer(90 + static_cast<uint8_t>(markers++));
        ASSERT_EQ(0, mService->setNpeParam(marker.data(), marker.size()));
        const std::string entry = "obs:" + hex(marker);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            const std::vector<std::string> entries = mJournal.entries();
            if (std::find(entries.begin(), entries.end(), entry) != entries.end()) {
                break;
            }
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no " << entry;
            usleep(1000);
        }
        // The other clients may still be receiving it.
        while (mService->pendingNotifications() != 0) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "still delivering";
            usleep(1000);
        }
    };

    fill(flooder, 10000, kPerProcess);
    settle();
    const size_t journalBefore = mJournal.entries().size();
    LogCapture log;
    sp<RecordingCallbacks> late = new RecordingCallbacks("late", &mJournal);
    mService->registerClient(late, type(0), 20000, flooder);
    EXPECT_THAT(log.messages(kTag),
                Contains("E registerClient() client uid 20000 refused: 257 clients registered, 256 "
                         "of them by caller pid 77 (at most 1024, 256 per process; 1 refusals "
                         "since the last report)"));
    EXPECT_EQ(late->links(), 0);
    // No notice for a refusal: the observer's next entry is the next marker.
    settle();
    EXPECT_EQ(mJournal.entries().size(), journalBefore + 1);

    // Other processes still register; a place the flooder gives up can be taken again.
    sp<RecordingCallbacks> other = new RecordingCallbacks("other", &mJournal);
    mService->registerClient(other, type(0), 30000, Caller{4322, 78});
    EXPECT_EQ(other->links(), 1);
    mService->unregisterClient(quiet, type(0), 10000, flooder);
    mService->registerClient(late, type(0), 20000, flooder);
    EXPECT_EQ(late->links(), 1);

    // The bound of the whole registry holds across processes: 259 entries so far, then three
    // more processes of 256 keys each reach 1024 before the last one is through.
    fill(Caller{4323, 79}, 40000, kPerProcess);
    fill(Caller{4324, 80}, 50000, kPerProcess);
    fill(Caller{4325, 81}, 60000, kPerProcess);
    sp<RecordingCallbacks> newcomer = new RecordingCallbacks("new", &mJournal);
    mService->registerClient(newcomer, type(0), 70000, Caller{4326, 82});
    EXPECT_EQ(newcomer->links(), 0);

    // Every fan-out calls each stored entry once: 1024 entries, of which the observer, "other"
    // and "late" record and the rest count on the shared callback.
    settle();
    const int before = quiet->updates();
    settle();
    EXPECT_EQ(quiet->updates() - before, 1024 - 3);
}

// ---- caller identity ----

TEST_F(ServiceLimitsTest, ClientKeys_AreTheCallersOwn_AnotherUserNeitherTakesNorRemovesThem) {
    const Caller owner{4321, 77};
    const Caller stranger{4322, 78};
    sp<RecordingCallbacks> squatter = new RecordingCallbacks("s", &mJournal);
    sp<RecordingCallbacks> client = new RecordingCallbacks("c", &mJournal);
    {
        LogCapture log;
        // Type 1 with uid 4999 and type 0 with uid 5000 are the same key, 5000.
        mService->registerClient(squatter, type(1), 4999, stranger);
        ASSERT_TRUE(mJournal.waitFor(3));
        mService->registerClient(client, type(0), 5000, owner);
        ASSERT_TRUE(mJournal.waitFor(3 + 3));
        EXPECT_THAT(log.messages(kTag), Not(Contains(HasSubstr("register uid already existing"))));
        EXPECT_EQ(client->links(), 1);
    }
    {
        // A third user cannot remove it: for that user the key does not exist.
        LogCapture log;
        mService->unregisterClient(client, type(0), 5000, Caller{4323, 90});
        EXPECT_THAT(log.messages(kTag),
                    Contains(HasSubstr("uid 5000 does not exist in Nuvora Server")));
        EXPECT_EQ(client->unlinks(), 0);
    }
    // The squatter naming the key removes its own entry, not the owner's.
    mService->unregisterClient(client, type(0), 5000, Caller{4322, 80});
    EXPECT_EQ(squatter->unlinks(), 1);
    EXPECT_EQ(client->unlinks(), 0);
    {
        // Within one user the key is shared as always; another process of the same user may
        // remove the client.
        LogCapture log;
        sp<RecordingCallbacks> twin = new RecordingCallbacks("t", &mJournal);
        mService->registerClient(twin, type(1), 4999, Caller{4321, 79});
        EXPECT_THAT(log.messages(kTag), Contains("W register uid already existing 0x1388"));
        EXPECT_EQ(twin->links(), 0);
    }
    mService->unregisterClient(client, type(0), 5000, Caller{4321, 79});
    EXPECT_EQ(client->unlinks(), 1);
    // In-process calls are this process: its own registrations it may remove.
    sp<RecordingCallbacks> local = new RecordingCallbacks("l", &mJournal);
    mService->registerClient(local, type(0), 6000);
    mService->unregisterClient(local, type(0), 6000);
    EXPECT_EQ(local->unlinks(), 1);
}

}  // namespace
}  // namespace android
