/*
 * Runs an INms service and its client in two processes over a Unix socket and checks calls,
 * callbacks, deaths and resource limits from both ends. The socket and the peers' stderr files
 * live in a temporary directory, which has to be set as the service directory before anything
 * registers or is looked up. One fixture keeps the service in a peer process and calls it through
 * a proxy, a second builds on it to send hand-made frames over plain sockets, and a third serves
 * from this process to a client peer. What a proxy cannot show is read from special argument
 * values that TestNms answers, from the peer's log or from its process status.
 */
#include <vendor/nuvora/hardware/nms/1.0/INms.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/hidl/FrameHeader.h"
#include "platform/hidl/ProcessState.h"
#include "platform/hidl/ServiceManagement.h"
#include "platform/hidl/SocketAddress.h"
#include "tests/interface/Peer.h"
#include "tests/interface/TestCallbacks.h"
#include "tests/interface/TestNms.h"
#include "tests/support/PeerConnections.h"
#include "tests/support/ProcFiles.h"

namespace nms_test {
namespace {

using namespace std::chrono_literals;
using ::android::hardware::hidl_death_recipient;
using ::android::hardware::hidl_string;
using ::nuvora::testing_support::openDescriptorCount;
using ::nuvora::testing_support::statusKb;

// Must stay above the 5000 ms reply deadline that the stuck-client test waits out, or that test
// would give up before the service does.
constexpr int kTimeoutMs = 10000;

// A file that does not exist yet reads as an empty string, so a caller can poll a log before its
// first line is written.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Byte i is seed + 7 * i modulo 256, so pattern(3, 3) is 3, 10, 17. As 7 is odd, the values repeat
// only after 256 bytes, which makes shifted or reordered data show up in a comparison.
hidl_vec<uint8_t> pattern(size_t size, uint8_t seed) {
    hidl_vec<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    }
    return bytes;
}

// Records deaths in atomics, because the notification can arrive on another thread than the one
// that polls the count.
class CountingRecipient : public hidl_death_recipient {
  public:
    void serviceDied(uint64_t cookie, const wp<IBase>&) override {
        // Stored before the count goes up, so a test that has seen count reach 1 also reads the
        // cookie of that death.
        lastCookie = cookie;
        ++count;
    }
    std::atomic<int> count{0};
    std::atomic<uint64_t> lastCookie{0};
};

// Waits up to timeoutMs for condition.
template <typename Condition>
bool eventually(Condition condition, int timeoutMs = kTimeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the clock, so it runs at least once even with a timeout of 0.
    // The time spent inside the condition is not cut short.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// True when call returned within timeoutMs. A call that hangs is left behind on a thread of its
// own; the test fails and the process ends with it.
bool answeredWithin(int timeoutMs, std::function<void()> call) {
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        bool done = false;
    };
    // Shared between both threads, because the detached one still locks and notifies after a
    // timed-out wait has returned and dropped its own reference.
    auto state = std::make_shared<State>();
    std::thread([state, call] {
        call();
        std::lock_guard<std::mutex> guard(state->lock);
        state->done = true;
        state->changed.notify_all();
    }).detach();
    std::unique_lock<std::mutex> guard(state->lock);
    // The predicate covers a call that finishes before this wait begins: done is already true
    // then, and the earlier notification is not needed.
    return state->changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                   [&] { return state->done; });
}

// A TestNms in another process, and this process as its client.
class RemoteServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // No test may hang on a peer that misbehaves.
        alarm(120);
        ::android::hardware::setServiceSocketDir(dir.path());
        startService();
        // A failed assertion in startService returns only from startService and leaves service
        // null at the first start. This check then ends SetUp with a fatal failure, and gtest does
        // not run the test body.
        ASSERT_NE(nullptr, service);
    }

    void TearDown() override {
        // The peer is destroyed while the alarm is still armed, so a peer that does not go away
        // cannot hang the run.
        peer.reset();
        alarm(0);
    }

    void startService() {
        // The new Peer is constructed before reset destroys the old one. A test that needs the old
        // process gone first has to kill it itself, as the restart test does.
        peer.reset(new Peer("service", dir.path(), stderrPath()));
        // The lookup below waits for this line, otherwise it could run before the peer has got as
        // far as serving.
        ASSERT_EQ("ready", peer->readLine(kTimeoutMs));
        service = INms::getService("default");
    }

    std::string stderrPath() const { return dir.path() + "/service.stderr"; }
    std::string socketPath() const { return dir.path() + "/" + INms::descriptor + "-default"; }

    // Declared first and so destroyed last: the proxy and the peer are gone before the directory
    // with their socket and log.
    TempDir dir;
    std::unique_ptr<Peer> peer;
    sp<INms> service;
};

TEST_F(RemoteServiceTest, Call_WhenEveryArgumentAndResultKind_RoundTrips) {
    EXPECT_TRUE(service->isRemote());
    EXPECT_FALSE(service->hasDecCP());
    EXPECT_TRUE(service->getNpeEnabled());
    EXPECT_TRUE(service->ping().isOk());
    std::string descriptor;
    EXPECT_TRUE(service->interfaceDescriptor([&](const auto& d) { descriptor = d; }).isOk());
    EXPECT_EQ("vendor.nuvora.hardware.nms@1.0::INms", descriptor);

    // The expected answer is the lowest bit of the id: -7 and INT32_MAX are odd and give true,
    // while 0x006D6F64, 0 and INT32_MIN give false. The extremes show that all 32 bits pass with
    // their sign.
    for (int32_t id : {0x006D6F64, -7, 0, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(id);
        EXPECT_EQ((id & 1) != 0, service->isSharedParam(static_cast<NpeParameterId>(id)));
    }
    // INT32_MAX / 2 is 1073741823, and its double 2147483646 is still in range; a larger value
    // would overflow the signed multiplication. With -5 the results are -10 and -4, so negative
    // results must not be taken for errors.
    for (int32_t value : {0, 21, -5, INT32_MAX / 2}) {
        EXPECT_EQ(value * 2, service->getProfileNameLen(value));
        EXPECT_EQ(value + 1, service->getAvailableTuningDevicesLen(value));
    }
    // For 0xFFFFFFFF, value + 1 wraps to 0, which is well defined for unsigned numbers, so the
    // channel count is tested with 0 as well.
    for (uint32_t value : {0u, 6u, 0xFFFFFFFFu}) {
        EXPECT_TRUE(service->setActiveDevice(value).isOk());
        EXPECT_EQ(value, service->getActiveDevice());
        EXPECT_TRUE(service->setChannelCount(value + 1).isOk());
        EXPECT_EQ(value + 1, service->getChannelCount());
    }
    // Byte vectors of every padding remainder, and large ones.
    for (size_t size : {0, 1, 2, 3, 4, 5, 4096, 65537}) {
        SCOPED_TRACE(size);
        hidl_vec<uint8_t> bytes = pattern(size, static_cast<uint8_t>(size));
        // The checksum is computed here and in the service over the bytes each side holds, so an
        // argument changed on the way gives a different result.
        EXPECT_EQ(TestNms::checksum(bytes), service->setNpeParam(bytes));
        // Without this flag, a callback that was not run would skip the checks inside it and the
        // test would still pass.
        bool called = false;
        EXPECT_TRUE(service->getNpeParam(bytes,
                                         [&](int32_t status, const hidl_vec<uint8_t>& r) {
                                             called = true;
                                             EXPECT_EQ(static_cast<int32_t>(size), status);
                                             EXPECT_EQ(TestNms::reversed(bytes), r);
                                         })
                            .isOk());
        EXPECT_TRUE(called);
    }
    hidl_vec<uint8_t> name;
    EXPECT_TRUE(service->getProfileName(5, [&](const auto& n) { name = n; }).isOk());
    EXPECT_EQ(TestNms::profileName(5), name);
    EXPECT_TRUE(service->getAvailableTuningDevices(9, [&](const auto& n) { name = n; }).isOk());
    EXPECT_EQ((hidl_vec<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}), name);
    // The zero in the middle and the 0xFF catch code that treats the name as text: a C string
    // would end after two bytes.
    hidl_vec<uint8_t> device = {'s', 'p', 0, 'k', 0xFF};
    EXPECT_TRUE(service->setSelectedTuningDevice(3, device).isOk());
    EXPECT_TRUE(service->getSelectedTuningDevice(3, [&](const auto& n) { name = n; }).isOk());
    EXPECT_EQ(device, name);

    for (int32_t version : {0, 1, 2, 3, 7}) {
        for (bool onlyIfChanged : {false, true}) {
            // One number names both loop variables in a failure: version 3 with onlyIfChanged true
            // is traced as 31.
            SCOPED_TRACE(version * 10 + onlyIfChanged);
            bool called = false;
            EXPECT_TRUE(service->getStoredParams(
                                       onlyIfChanged, version,
                                       [&](bool copied, const hidl_vec<int32_t>& versions,
                                           const hidl_vec<KeyValue_AudioDevice_NpeParamCache>& p) {
                                           called = true;
                                           EXPECT_EQ(onlyIfChanged, copied);
                                           // The braces make a vector with one element, not one of
                                           // that length: version 2 expects {3}.
                                           EXPECT_EQ(hidl_vec<int32_t>{version + 1}, versions);
                                           EXPECT_EQ(TestNms::storedParams(version), p);
                                       })
                                .isOk());
            EXPECT_TRUE(called);
        }
    }
}

TEST_F(RemoteServiceTest, RegisterClient_WhenServiceCallsBackDuringTheCall_ClientServesIt) {
    sp<TestCallbacks> callbacks = new TestCallbacks();
    // The welcome is recorded in callbacks while this call is still running, so the buffers can be
    // checked right after it without waiting.
    ASSERT_TRUE(service->registerClient(callbacks, NuvoraClientType::TYPE_5, 0x1234).isOk());
    // The callback arrived before the call returned, and was served by the thread that waited
    // for it: the call it is nested in.
    ASSERT_EQ(1u, callbacks->buffers().size());
    EXPECT_EQ(std::vector<uint8_t>(TestNms::welcome(NuvoraClientType::TYPE_5, 0x1234)),
              callbacks->buffers()[0]);
    EXPECT_TRUE(pthread_equal(pthread_self(), callbacks->threads()[0]));
    EXPECT_TRUE(service->isMonoInternalSpeaker());

    // The service sees one proxy per remote object: a second object is not the first.
    sp<TestCallbacks> other = new TestCallbacks();
    // isOk tells only that the call went through. Whether the service knew the object is read from
    // hasDecCP: still false after the object that was not registered, true after the registered
    // one.
    EXPECT_TRUE(service->unregisterClient(other, NuvoraClientType::TYPE_5, 0x1234).isOk());
    EXPECT_FALSE(service->hasDecCP());
    EXPECT_TRUE(service->unregisterClient(callbacks, NuvoraClientType::TYPE_5, 0x1234).isOk());
    EXPECT_TRUE(service->hasDecCP());
}

TEST_F(RemoteServiceTest, Callback_WhenItCallsTheServiceThatWaitsForIt_IsServedByTheWaitingThread) {
    // The service has one pool thread, which serves registerClient and waits there for the
    // welcome callback; the callback's own calls can only be served by that waiting thread.
    sp<TestCallbacks> callbacks = new TestCallbacks();
    std::atomic<int32_t> nestedPid{0};
    // Starts at -1 because 0 is a real uid: run as root, a nested call that did not happen would
    // otherwise look like a correct answer.
    std::atomic<int32_t> nestedUid{-1};
    std::atomic<bool> nestedOk{false};
    // Set before registerClient, since the welcome that triggers it arrives during that call.
    callbacks->onUpdate = [&](const auto&) {
        nestedPid = service->getProfileNameLen(TestNms::kAskCaller);
        nestedUid = service->getAvailableTuningDevicesLen(TestNms::kAskCaller);
        // A failed nested call counts as false here, so nestedOk proves both the transport and the
        // answer.
        nestedOk = service->getNpeEnabled().withDefault(false);
    };
    // Registration runs on a helper thread, which is therefore the one that waits and serves the
    // callback. If the nested calls could not be served, the result would be a failure after ten
    // seconds and not a hang.
    ASSERT_TRUE(answeredWithin(kTimeoutMs, [&] {
        EXPECT_TRUE(service->registerClient(callbacks, NuvoraClientType::TYPE_1, 7).isOk());
    }));
    EXPECT_TRUE(nestedOk);
    // The nested calls run as this process's calls.
    EXPECT_EQ(getpid(), nestedPid.load());
    EXPECT_EQ(static_cast<int32_t>(getuid()), nestedUid.load());
    EXPECT_TRUE(service->isMonoInternalSpeaker());
}

TEST_F(RemoteServiceTest, FanOut_WhenACallbackReadsBackWhileTheRegistryIsBusy_Completes) {
    sp<TestCallbacks> callbacks = new TestCallbacks();
    ASSERT_TRUE(service->registerClient(callbacks, NuvoraClientType::TYPE_0, 1).isOk());
    // Lives outside the callback because it cannot be joined there: its call waits for the lock
    // that the fan-out holds until the callback returns, so a join inside would deadlock.
    std::thread registryCall;
    std::atomic<int32_t> nestedPid{0};
    std::atomic<bool> readBack{false};
    // Installed after registration, so the welcome does not run it and only the fan-out does.
    callbacks->onUpdate = [&](const auto&) {
        // Another thread of this process makes a registry call: the service's only pool thread
        // waits for the lock that the fan-out holds while it waits for this callback.
        registryCall = std::thread([&] { EXPECT_TRUE(service->hasDecCP().isOk()); });
        // Gives the registry call time to reach the service and occupy the pool thread before the
        // nested calls start.
        std::this_thread::sleep_for(100ms);
        nestedPid = service->getProfileNameLen(TestNms::kAskCaller);
        service->getStoredParams(true, 2, [&](bool, const auto& versions, const auto&) {
            // The service answers version 2 with the single entry 3, so this checks the content of
            // the nested reply and not just its arrival.
            readBack = versions.size() == 1 && versions[0] == 3;
        });
    };
    ASSERT_TRUE(service->setSelectedTuningDevice(TestNms::kFanOutPort, {1, 2, 3}).isOk());
    // The call above may return before the fan-out has finished, so its end is polled for through
    // the service's own count.
    EXPECT_TRUE(eventually([&] { return service->getProfileNameLen(TestNms::kAskFanOuts) == 1; }));
    // If the callback did not run, no thread was started, and joining an empty std::thread would
    // throw.
    if (registryCall.joinable()) {
        registryCall.join();
    }
    EXPECT_TRUE(readBack);
    EXPECT_EQ(getpid(), nestedPid.load());
    // The same argument asks a second count through this method: it is expected to be 0 here,
    // where the client answers, and 1 in the next test, where a client does not return.
    EXPECT_EQ(0, service->getAvailableTuningDevicesLen(TestNms::kAskFanOuts));
    EXPECT_EQ(0, service->getProfileNameLen(TestNms::kAskDeaths));
    // The first buffer is the welcome from registration, the second is the fan-out's.
    ASSERT_EQ(2u, callbacks->buffers().size());
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), callbacks->buffers()[1]);
}

TEST_F(RemoteServiceTest, FanOut_WhenAClientNeverReturns_FailsAtTheDeadlineAndDropsThatClient) {
    Peer stuck("stuck-client", dir.path(), dir.path() + "/stuck.stderr");
    // Waiting for this line makes sure that the stuck client is registered, so the fan-out below
    // has it on its list.
    ASSERT_EQ("registered", stuck.readLine(kTimeoutMs));
    ASSERT_TRUE(service->setSelectedTuningDevice(TestNms::kFanOutPort, {9}).isOk());
    // Calls that need no registry lock are answered meanwhile; the registry call waits for the
    // fan-out, which ends at the deadline instead of never.
    EXPECT_TRUE(answeredWithin(1000, [&] { EXPECT_TRUE(service->getNpeEnabled()); }));
    EXPECT_TRUE(answeredWithin(kTimeoutMs, [&] { EXPECT_TRUE(service->hasDecCP().isOk()); }));
    // No polling is needed: the registry call before it could return only once the fan-out had
    // given up its lock.
    EXPECT_EQ(1, service->getProfileNameLen(TestNms::kAskFanOuts));
    EXPECT_EQ(1, service->getAvailableTuningDevicesLen(TestNms::kAskFanOuts));
    // The client is taken for dead: its death recipient fired.
    EXPECT_TRUE(eventually([&] { return service->getProfileNameLen(TestNms::kAskDeaths) == 1; }));
    EXPECT_NE(std::string::npos, readFile(stderrPath()).find("got no reply within 5000 ms"));
    // The next fan-out does not wait for it any more.
    ASSERT_TRUE(service->setSelectedTuningDevice(TestNms::kFanOutPort, {10}).isOk());
    // Answered well within the 5000 ms a second wait for the stuck client would take.
    EXPECT_TRUE(answeredWithin(1000, [&] { EXPECT_TRUE(service->hasDecCP().isOk()); }));
    EXPECT_TRUE(eventually([&] { return service->getProfileNameLen(TestNms::kAskFanOuts) == 2; }));
    // Still 1 after the second fan-out, so the dropped client has not caused another failure.
    EXPECT_EQ(1, service->getAvailableTuningDevicesLen(TestNms::kAskFanOuts));
}

TEST_F(RemoteServiceTest, Call_FromSeveralThreads_EachGetsItsOwnReply) {
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                // The size differs for every call of every thread, from 0 to 399: thread 2 in
                // round 5 sends 205 bytes. A reply handed to the wrong thread therefore has the
                // wrong length.
                hidl_vec<uint8_t> bytes = pattern(static_cast<size_t>(t * 100 + i), t);
                // Starts false on each round, so a call that fails without running the callback is
                // counted as a failure too.
                bool match = false;
                service->getNpeParam(bytes, [&](int32_t status, const hidl_vec<uint8_t>& r) {
                    match = status == static_cast<int32_t>(bytes.size()) &&
                            r == TestNms::reversed(bytes);
                });
                if (!match) {
                    ++failures;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(0, failures.load());
}

// All a pipe's writer sent until every copy of its write end is closed, or "(open)" when one
// stays open for a second.
std::string drain(int readEnd) {
    std::string text;
    for (;;) {
        struct pollfd fd = {readEnd, POLLIN, 0};
        // A closed write end wakes poll as well, since POLLHUP is reported without being asked
        // for, and the read below then returns 0. The one-second limit starts anew after each
        // chunk of data.
        if (poll(&fd, 1, 1000) <= 0) {
            return text + "(open)";
        }
        char buffer[256];
        ssize_t count = read(readEnd, buffer, sizeof(buffer));
        if (count <= 0) {
            return text;
        }
        text.append(buffer, static_cast<size_t>(count));
    }
}

TEST_F(RemoteServiceTest, Debug_PassesTheHandlesDescriptorsToTheService) {
    // Taken before the first pipe is made, so the comparison at the end covers all rounds and the
    // call without a handle.
    int baseline = openDescriptorCount();
    for (int fdCount : {0, 1, 3}) {
        SCOPED_TRACE(fdCount);
        int pipes[3][2];
        // A native handle keeps its descriptors first in data and its integers after them, so with
        // fdCount descriptors the one integer sits at index fdCount. The round with 0 has the
        // integer alone, at index 0.
        native_handle_t* handle = native_handle_create(fdCount, 1);
        ASSERT_NE(nullptr, handle);
        for (int i = 0; i < fdCount; ++i) {
            ASSERT_EQ(0, pipe2(pipes[i], O_CLOEXEC));
            handle->data[i] = pipes[i][1];
        }
        handle->data[fdCount] = 77;
        hidl_vec<hidl_string> options = {"--all", "x y"};
        EXPECT_TRUE(service->debug(handle, options).isOk());
        // The caller keeps its descriptors; the service wrote through its copies and closed them.
        native_handle_close(handle);
        // native_handle_close closes the descriptors but leaves the structure, and
        // native_handle_delete frees the structure without closing anything, so both are needed.
        // They come before drain, which would report "(open)" if this process still held a write
        // end.
        native_handle_delete(handle);
        for (int i = 0; i < fdCount; ++i) {
            EXPECT_EQ("--all\nx y\n", drain(pipes[i][0]));
            close(pipes[i][0]);
        }
    }
    EXPECT_TRUE(service->debug(nullptr, {"no handle"}).isOk());
    EXPECT_EQ(baseline, openDescriptorCount());
    EXPECT_TRUE(service->getNpeEnabled());
}

TEST_F(RemoteServiceTest, Call_WhenServiceKilledDuringTheCall_ReturnsDeadObject) {
    sp<CountingRecipient> recipient = new CountingRecipient();
    ASSERT_TRUE(service->linkToDeath(recipient, 42));
    // Starts out as a success, so the checks below fail unless the interrupted call really stored
    // its error here.
    Return<void> hung = ::android::hardware::Void();
    std::thread caller([&] { hung = service->setActiveDevice(TestNms::kHangDevice); });
    // The service prints this once it is inside the call, so the kill lands during the call and
    // not before it.
    ASSERT_EQ("hang", peer->readLine(kTimeoutMs));
    peer->kill();
    // hung is a plain variable written by the other thread; the join is what allows reading it
    // here.
    caller.join();
    EXPECT_FALSE(hung.isOk());
    EXPECT_TRUE(hung.isDeadObject());

    // The death notification comes separately from the failed call, so it may arrive later and is
    // polled for.
    ASSERT_TRUE(eventually([&] { return recipient->count == 1; }));
    EXPECT_EQ(42u, recipient->lastCookie.load());
    EXPECT_TRUE(service->getChannelCount().isDeadObject());
    // Linking to an object already known to be dead is refused, so cookie 43 must not lead to a
    // notification.
    EXPECT_FALSE(service->linkToDeath(recipient, 43));
    // A second notification can only be ruled out by giving it time to arrive.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(1, recipient->count.load());
}

TEST_F(RemoteServiceTest, GetService_WhenServiceRestarted_ConnectsToTheNewOne) {
    // Leaves a mark in the first service: the new one must report 2, the count of a fresh TestNms,
    // and not 8.
    EXPECT_TRUE(service->setChannelCount(8).isOk());
    // Keeps the old proxy alive, which also keeps its address from being reused, so comparing the
    // two pointers is meaningful.
    sp<INms> old = service;
    peer->kill();
    // The dead service's socket file is still there: the new one replaces it.
    startService();
    ASSERT_NE(nullptr, service);
    EXPECT_NE(old, service);
    EXPECT_EQ(2u, service->getChannelCount());
    EXPECT_TRUE(old->getChannelCount().isDeadObject());
}

TEST_F(RemoteServiceTest, RegisterAsService_WhenNameHeldByLiveService_Fails) {
    sp<TestNms> local = new TestNms();
    EXPECT_NE(::android::OK, local->registerAsService("default"));
    // The failed registration must not have disturbed the holder of the name, which still answers
    // with its initial count.
    EXPECT_EQ(2u, service->getChannelCount());
}

TEST_F(RemoteServiceTest, CallingIdentity_WhileServing_IsTheCallersPidAndUid) {
    EXPECT_EQ(getpid(), service->getProfileNameLen(TestNms::kAskCaller));
    EXPECT_EQ(static_cast<int32_t>(getuid()),
              service->getAvailableTuningDevicesLen(TestNms::kAskCaller));
}

TEST_F(RemoteServiceTest, SynchronousCallback_WhenNotCalledOnceByService_FailsWithItsMessage) {
    struct Case {
        const char* message;
        // Each call gets the address of a flag. The inner lambdas copy that pointer, so they set
        // the flag of the loop round that runs them.
        std::function<Return<void>(bool*)> call;
    } cases[] = {
            {"getStoredParams: _hidl_cb not called, but must be called once.",
             [&](bool* called) {
                 return service->getStoredParams(true, TestNms::kSkipCallback,
                                                 [=](auto, auto&, auto&) { *called = true; });
             }},
            {"getStoredParams: _hidl_cb called a second time, but must be called once.",
             [&](bool* called) {
                 return service->getStoredParams(true, TestNms::kCallbackTwice,
                                                 [=](auto, auto&, auto&) { *called = true; });
             }},
            {"getProfileName: _hidl_cb not called, but must be called once.",
             [&](bool* called) {
                 return service->getProfileName(TestNms::kSkipCallback,
                                                [=](auto&) { *called = true; });
             }},
            {"getProfileName: _hidl_cb called a second time, but must be called once.",
             [&](bool* called) {
                 return service->getProfileName(TestNms::kCallbackTwice,
                                                [=](auto&) { *called = true; });
             }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        bool called = false;
        Return<void> result = c.call(&called);
        EXPECT_FALSE(result.isOk());
        EXPECT_FALSE(result.isDeadObject());
        // Holds for the cases with two callbacks as well: the call fails as a whole, and the first
        // result is not delivered to the caller.
        EXPECT_FALSE(called);
        // Another process writes this log, so the message may land after the failed reply and is
        // polled for.
        EXPECT_TRUE(eventually(
                [&] { return readFile(stderrPath()).find(c.message) != std::string::npos; }));
    }
    EXPECT_TRUE(service->getNpeEnabled());
}

TEST_F(RemoteServiceTest, Proxy_WhenSynchronousCallbackIsNull_FailsWithItsMessage) {
    ::testing::internal::CaptureStderr();
    // The proxy refuses the null callback in this process, so the message is captured from this
    // process's stderr and not looked up in the peer's log. The capture ends before the checks,
    // which keeps their own output visible.
    Return<void> result = service->getNpeParam({1, 2, 3}, nullptr);
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(result.isOk());
    EXPECT_NE(std::string::npos, log.find("Null synchronous callback passed."));
}

TEST_F(RemoteServiceTest, Call_WhenPayloadAboveFrameLimit_IsRefusedAndServiceLives) {
    // The call frame carries the descriptor and the count besides the bytes.
    hidl_vec<uint8_t> fits = pattern(1024 * 1024 - 64, 3);
    // 1 MiB - 64 is 1048512 bytes. The descriptor takes 4 + 36 bytes and the count 4, which makes
    // 1048556, just under the limit of 1048576.
    EXPECT_EQ(TestNms::checksum(fits), service->setNpeParam(fits));
    // Here the bytes alone reach the limit, and the 44 bytes in front of them push the frame over
    // it. The refusal must leave the connection usable, so the error is not a dead object.
    Return<int32_t> tooLarge = service->setNpeParam(pattern(1024 * 1024, 3));
    EXPECT_FALSE(tooLarge.isOk());
    EXPECT_FALSE(tooLarge.isDeadObject());
    bool called = false;
    // The same limit on the way back: the request is small, but the reply is too large to be sent.
    Return<void> hugeReply =
            service->getProfileName(TestNms::kHugeReply, [&](auto&) { called = true; });
    EXPECT_FALSE(hugeReply.isOk());
    EXPECT_FALSE(called);
    EXPECT_TRUE(service->getNpeEnabled());
}

// Frames written by hand, the way a broken or hostile peer might.
class RawFrameTest : public RemoteServiceTest {
  protected:
    // Builds a header of eight 32-bit words, 32 bytes, followed by the payload. In these tests
    // kind 1 is a call, 2 a reply and 3 a release. An announced value of 0 or more replaces the
    // real payload size in the header, to claim more bytes than are sent; -1 keeps the real size.
    static std::vector<uint8_t> frame(uint32_t kind, uint32_t handle, uint32_t code,
                                      const std::vector<uint8_t>& payload, uint32_t flags = 0,
                                      int64_t announced = -1) {
        uint32_t size = announced >= 0 ? static_cast<uint32_t>(announced)
                                       : static_cast<uint32_t>(payload.size());
        std::vector<uint8_t> bytes;
        for (uint32_t word : {size, kind, 7u, handle, code, flags, 0u, 0u}) {
            appendWord(&bytes, word);
        }
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        return bytes;
    }

    // Writes the lowest byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
    static void appendWord(std::vector<uint8_t>* bytes, uint32_t word) {
        for (int i = 0; i < 4; ++i) {
            bytes->push_back(static_cast<uint8_t>(word >> (8 * i)));
        }
    }

    // Encodes the interface name that starts a call's payload: its length, its characters, then
    // zeros up to a multiple of 4. The length leaves out the padding, so a name of 5 characters
    // gives 4 + 5 + 3 = 12 bytes.
    static std::vector<uint8_t> token(const std::string& descriptor) {
        std::vector<uint8_t> bytes;
        appendWord(&bytes, static_cast<uint32_t>(descriptor.size()));
        bytes.insert(bytes.end(), descriptor.begin(), descriptor.end());
        while (bytes.size() % 4 != 0) {
            bytes.push_back(0);
        }
        return bytes;
    }

    static std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    int connectRaw() {
        int fd = tryConnectRaw();
        // Not a fatal assertion, because those need a function that returns void. On failure the
        // caller gets -1, and its own check on send reports the rest.
        EXPECT_GE(fd, 0) << strerror(errno);
        return fd;
    }

    // Reports failure by its result alone, without a gtest check, which lets connectAsManyPeers
    // use it as the connector for its peers.
    int tryConnectRaw() {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::android::hardware::SocketAddress address(dir.path(),
                                                   std::string(INms::descriptor) + "-default");
        if (fd < 0 || connect(fd, address.get(), address.size()) != 0) {
            if (fd >= 0) {
                close(fd);
            }
            return -1;
        }
        // With this timeout a silent service makes recv fail after ten seconds, which replyStatus
        // then reports like a closed connection.
        struct timeval timeout = {10, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        return fd;
    }

    // count connections the service sees as coming from as few peers as its limits per peer
    // allow: processes of kMaxConnectionsPerPeerProcess connections, users of
    // kMaxConnectionsPerPeerUid, from uid firstUid on. Needs root; false when not.
    bool connectAsManyPeers(
            size_t count, uid_t firstUid, std::vector<int>* fds,
            size_t perUid = ::android::hardware::ProcessState::kMaxConnectionsPerPeerUid) {
        using ::android::hardware::ProcessState;
        if (geteuid() != 0) {
            return false;
        }
        // The other users reach the socket through group 0.
        EXPECT_EQ(0, chmod(dir.path().c_str(), 0770));
        constexpr size_t kPerProcess = ProcessState::kMaxConnectionsPerPeerProcess;
        // Number of processes that share one uid, at least 1 even when perUid is below one
        // process's share.
        const size_t processesPerUid = std::max<size_t>(1, perUid / kPerProcess);
        *fds = ::nuvora::testing_support::connectAsPeers(
                [this] { return tryConnectRaw(); }, count, kPerProcess,
                [firstUid, processesPerUid](size_t child) {
                    // Integer division groups neighbouring children: with 4 processes per user,
                    // children 0 to 3 get firstUid and 4 to 7 get firstUid + 1.
                    return static_cast<uid_t>(firstUid + child / processesPerUid);
                });
        for (int fd : *fds) {
            EXPECT_GE(fd, 0);
        }
        return fds->size() == count;
    }

    // The status word of the reply; 1 when the service closed the connection instead.
    static int32_t replyStatus(int fd) {
        uint8_t buffer[64];
        size_t got = 0;
        constexpr size_t kHeader = ::android::hardware::FrameHeader::kSize;
        // A stream may deliver the reply in pieces, so this reads until the header and the four
        // status bytes are there.
        while (got < kHeader + 4) {
            ssize_t count = recv(fd, buffer + got, sizeof(buffer) - got, 0);
            // End of stream, an error and a timeout all end up as 1, a value that none of the
            // tests expects as a status.
            if (count <= 0) {
                return 1;
            }
            got += static_cast<size_t>(count);
        }
        int32_t status;
        memcpy(&status, buffer + kHeader, 4);
        return status;
    }
};

TEST_F(RawFrameTest, Frame_WhenMalformed_GetsErrorReplyOrClosesOnlyThatConnection) {
    const std::vector<uint8_t> nms = token(INms::descriptor);
    // Claims 1000 bytes but is followed by only 4, so the count has to be checked against what the
    // frame really holds.
    std::vector<uint8_t> lyingCount = nms;
    appendWord(&lyingCount, 1000);
    appendWord(&lyingCount, 0x01020304);
    std::vector<uint8_t> hugeCount = nms;
    // Rounding this count up to a multiple of 4 in 32-bit arithmetic would wrap to 0, which makes
    // it the edge case for the length check.
    appendWord(&hugeCount, 0xFFFFFFFF);
    std::vector<uint8_t> trailing = nms;
    appendWord(&trailing, 5);
    appendWord(&trailing, 6);
    // A correct argument for code 10, so in the case with the flag set the flag is the only thing
    // wrong.
    std::vector<uint8_t> oneWord = nms;
    appendWord(&oneWord, 5);
    constexpr int32_t kClosed = 1;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t expected;
    } cases[] = {
            {"unknown code", frame(1, 0, 99, nms), ::android::UNKNOWN_TRANSACTION},
            {"wrong descriptor", frame(1, 0, 5, token("vendor.other@1.0::IOther")),
             ::android::BAD_TYPE},
            {"no descriptor", frame(1, 0, 5, {}), ::android::BAD_TYPE},
            {"unknown object handle", frame(1, 77, 5, nms), ::android::NAME_NOT_FOUND},
            {"count past the end", frame(1, 0, 8, lyingCount), ::android::BAD_VALUE},
            {"count of 2^32 - 1", frame(1, 0, 8, hugeCount), ::android::BAD_VALUE},
            {"argument missing", frame(1, 0, 10, nms), ::android::BAD_VALUE},
            {"bytes after the arguments", frame(1, 0, 10, trailing), ::android::BAD_VALUE},
            {"unsupported flags", frame(1, 0, 10, oneWord, 1), ::android::BAD_VALUE},
            {"payload above 1 MiB", frame(1, 0, 5, {}, 0, 1024 * 1024 + 1), kClosed},
            {"unknown frame kind", frame(9, 0, 5, nms), kClosed},
    };
    // Each case has a connection of its own, since some of them end in it being closed. The
    // proxy's call at the end of a round shows that other connections are unaffected. The case
    // above 1 MiB sends no payload at all, so it must be refused from the header.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int fd = connectRaw();
        ASSERT_EQ(static_cast<ssize_t>(c.bytes.size()),
                  send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL));
        EXPECT_EQ(c.expected, replyStatus(fd));
        close(fd);
        EXPECT_TRUE(service->getNpeEnabled());
    }
}

TEST_F(RawFrameTest, Frame_WhenPeerMisbehavesWithoutCalling_ServiceIgnoresIt) {
    const std::vector<uint8_t> nms = token(INms::descriptor);
    std::vector<uint8_t> release;
    appendWord(&release, 3);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
            {"reply to no call", frame(2, 0, 5, {0, 0, 0, 0})},
            {"release of an unknown handle", frame(3, 12, 0, release)},
            {"release without a count", frame(3, 12, 0, {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int fd = connectRaw();
        // The service answers a valid call sent after the odd frame on the same connection.
        std::vector<uint8_t> bytes = concat(c.bytes, frame(1, 0, 5, nms));
        ASSERT_EQ(static_cast<ssize_t>(bytes.size()),
                  send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL));
        // Only one reply is read, and it must be the valid call's: if the service had answered the
        // odd frame with an error, that status would come first.
        EXPECT_EQ(::android::OK, replyStatus(fd));
        close(fd);
    }
    // A peer that leaves in the middle of a frame.
    int fd = connectRaw();
    // Announces 100 bytes but carries the 40 of the descriptor, so the service is still waiting
    // for 60 when the peer leaves.
    std::vector<uint8_t> partial = frame(1, 0, 5, nms, 0, 100);
    ASSERT_GT(send(fd, partial.data(), partial.size(), MSG_NOSIGNAL), 0);
    close(fd);
    fd = connectRaw();
    std::vector<uint8_t> header = frame(1, 0, 5, {}, 0, 40);
    // Only 10 of the header's 32 bytes are sent, so the service does not even learn the frame's
    // size.
    ASSERT_GT(send(fd, header.data(), 10, MSG_NOSIGNAL), 0);
    close(fd);
    EXPECT_TRUE(service->getNpeEnabled());
}

TEST_F(RawFrameTest, Frame_WhenDescriptorsDoNotMatchItsHeader_IsRefusedAndTheyAreClosed) {
    constexpr int32_t kClosed = 1;
    struct Case {
        const char* name;
        uint32_t announced;
        int carried;
        int32_t expected;
    } cases[] = {
            {"announced, carried, not used by the call", 1, 1, ::android::OK},
            {"announced, not carried", 2, 1, kClosed},
            {"carried, not announced", 0, 1, kClosed},
            {"more than a frame may carry", 17, 17, kClosed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = frame(1, 0, 5, token(INms::descriptor));
        for (int i = 0; i < 4; ++i) {
            // Bytes 24 to 27 are the header's seventh word, the number of descriptors, which frame
            // leaves at 0. For 17 they become 11 00 00 00 in hex.
            bytes[24 + i] = static_cast<uint8_t>(c.announced >> (8 * i));
        }
        int pipeFds[2];
        ASSERT_EQ(0, pipe2(pipeFds, O_CLOEXEC));
        // All entries are the same write end. Each one received becomes a descriptor of its own in
        // the service, so a single pipe is enough to notice any that stays open.
        std::vector<int> fds(static_cast<size_t>(c.carried), pipeFds[1]);
        struct iovec iov = {bytes.data(), bytes.size()};
        struct msghdr msg = {};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        std::vector<char> control(CMSG_SPACE(sizeof(int) * fds.size()));
        msg.msg_control = control.data();
        msg.msg_controllen = control.size();
        struct cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
        cmsg->cmsg_level = SOL_SOCKET;
        cmsg->cmsg_type = SCM_RIGHTS;
        // CMSG_LEN leaves out the trailing padding that CMSG_SPACE counts for the buffer above;
        // mixing them up would describe a wrong number of descriptors.
        cmsg->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
        memcpy(CMSG_DATA(cmsg), fds.data(), sizeof(int) * fds.size());
        int fd = connectRaw();
        ASSERT_EQ(static_cast<ssize_t>(bytes.size()), sendmsg(fd, &msg, MSG_NOSIGNAL));
        // Closed only after sendmsg, which needs it open, and before drain, which would otherwise
        // find this process's own write end still open.
        close(pipeFds[1]);
        EXPECT_EQ(c.expected, replyStatus(fd));
        close(fd);
        // Every copy the service received is closed: the pipe reports its end.
        EXPECT_EQ("", drain(pipeFds[0]));
        close(pipeFds[0]);
        EXPECT_TRUE(service->getNpeEnabled());
    }
}

TEST_F(RawFrameTest, Replies_WhenThePeerDoesNotReadThem_ItIsDisconnectedAndOthersAreAnswered) {
    // Pipelined getNpeParam calls of 256 KiB whose replies are never read.
    std::vector<uint8_t> query = token(INms::descriptor);
    // 256 KiB is a multiple of 4, so the bytes need no padding after them.
    appendWord(&query, 256 * 1024);
    query.resize(query.size() + 256 * 1024, 0x42);
    std::vector<uint8_t> call = frame(1, 0, 9, query);
    int fd = connectRaw();
    std::atomic<int> sent{0};
    // Sends from its own thread because send blocks once the service stops taking input. A short
    // or failed send ends the loop.
    std::thread writer([&] {
        for (int i = 0; i < 40; ++i) {
            if (send(fd, call.data(), call.size(), MSG_NOSIGNAL) !=
                static_cast<ssize_t>(call.size())) {
                break;
            }
            ++sent;
        }
    });
    // Keeps checking for at least 400 ms, while the unread replies pile up, that another client is
    // still answered.
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(answeredWithin(1000, [&] { EXPECT_TRUE(service->getNpeEnabled()); }));
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(eventually([&] {
        return readFile(stderrPath()).find("wait for a peer that does not read them") !=
               std::string::npos;
    }));
    // The connection is closed: what was sent before arrives, then the end of the stream.
    shutdown(fd, SHUT_WR);
    char sink[65536];
    ssize_t count;
    size_t received = 0;
    while ((count = recv(fd, sink, sizeof(sink), 0)) > 0) {
        received += static_cast<size_t>(count);
    }
    // 0 means that the service ended the stream; a receive timeout would leave -1 here.
    EXPECT_EQ(0, count);
    // Joined before the descriptor is closed, so the writer cannot send on a number that has been
    // given to something else.
    writer.join();
    close(fd);
    // 40 calls were to be sent, and each reply is about as large as its call. Less than 20 of
    // them, some 5 MiB, may have come through before the connection was dropped.
    EXPECT_LT(received, 20 * call.size());
    EXPECT_TRUE(service->getNpeEnabled());
    EXPECT_LT(statusKb(peer->pid(), "VmHWM"), 128u * 1024);
}

TEST_F(RawFrameTest, Input_WhenPeersAnnounceOrSendLargeFrames_MemoryStaysBounded) {
    std::vector<int> idle;
    std::vector<int> senderFds;
    // The two groups use separate uid ranges, so neither uses up the per-user share of the other.
    if (!connectAsManyPeers(300, 51000, &idle) || !connectAsManyPeers(100, 52000, &senderFds)) {
        GTEST_SKIP() << "needs root to connect as several users";
    }
    // Measured once all connections exist, so the limits below cover only what the frames
    // themselves cost.
    const size_t baseSize = statusKb(peer->pid(), "VmSize");
    const size_t baseRss = statusKb(peer->pid(), "VmRSS");
    // Headers announcing the largest payload, on 300 connections, and nothing more. Small calls
    // of other clients still pass.
    std::vector<uint8_t> announce =
            frame(1, 0, 8, {}, 0, ::android::hardware::FrameHeader::kMaxPayload);
    for (size_t i = 0; i < idle.size(); ++i) {
        ASSERT_EQ(static_cast<ssize_t>(announce.size()),
                  send(idle[i], announce.data(), announce.size(), MSG_NOSIGNAL));
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(answeredWithin(1000, [&] { EXPECT_TRUE(service->getNpeEnabled()); }));
    }
    // Reserving 1 MiB for each of the 300 headers would add about 300 MiB. VmSize also counts
    // memory that is reserved but untouched, so it shows this where the resident size would not.
    // The values are in KiB, so 64 * 1024 is 64 MiB.
    EXPECT_LT(statusKb(peer->pid(), "VmSize"), baseSize + 64 * 1024);
    for (int fd : idle) {
        close(fd);
    }

    // Whole setNpeParam calls of 1 MiB on 100 connections at once.
    std::vector<uint8_t> command = token(INms::descriptor);
    // Fills the payload exactly to the limit: the 40 bytes of the descriptor and the 4 of the
    // count are taken off, which leaves 1048532, a multiple of 4 that needs no padding.
    size_t bytes = ::android::hardware::FrameHeader::kMaxPayload - command.size() - 4;
    appendWord(&command, static_cast<uint32_t>(bytes));
    command.resize(command.size() + bytes, 0x11);
    std::vector<uint8_t> call = frame(1, 0, 8, command);
    std::vector<std::thread> senders;
    std::atomic<int> answered{0};
    for (int i = 0; i < 100; ++i) {
        senders.emplace_back([&, i] {
            int fd = senderFds[i];
            if (send(fd, call.data(), call.size(), MSG_NOSIGNAL) ==
                static_cast<ssize_t>(call.size())) {
                if (replyStatus(fd) == ::android::OK) {
                    ++answered;
                }
            }
            close(fd);
        });
    }
    EXPECT_TRUE(answeredWithin(1000, [&] { EXPECT_TRUE(service->getNpeEnabled()); }));
    for (auto& sender : senders) {
        sender.join();
    }
    // Every call must succeed, so the memory limit has to be kept by making senders wait and not
    // by refusing them.
    EXPECT_EQ(100, answered.load());
    // About 100 MiB arrives in all, but the peak of resident memory may lie at most 48 MiB above
    // the earlier size.
    EXPECT_LT(statusKb(peer->pid(), "VmHWM"), baseRss + 48 * 1024);
    EXPECT_TRUE(service->getNpeEnabled());
}

TEST_F(RawFrameTest, Connections_BeyondTheLimit_AreClosedAndTheServiceStaysReachable) {
    std::vector<int> fds;
    if (!connectAsManyPeers(::android::hardware::ProcessState::kMaxConnections + 100, 53000,
                            &fds)) {
        GTEST_SKIP() << "needs root to connect as several users";
    }
    // The service closes what it cannot keep; the connections it keeps are served.
    size_t closed = 0;
    auto countClosed = [&] {
        std::vector<struct pollfd> polls;
        for (int fd : fds) {
            polls.push_back({fd, POLLRDHUP, 0});
        }
        // Returns how many connections have an event, which here means that the service hung up.
        // It does not wait, since eventually repeats the check.
        int ready = poll(polls.data(), polls.size(), 0);
        closed = ready > 0 ? static_cast<size_t>(ready) : 0;
        return closed >= 100;
    };
    EXPECT_TRUE(eventually(countClosed));
    // The proxy's own connection takes a place too, so slightly more than 100 may be closed; far
    // more would mean that connections within the limit were dropped.
    EXPECT_LE(closed, 110u);
    std::vector<uint8_t> ping = frame(1, 0, 5, token(INms::descriptor));
    ASSERT_EQ(static_cast<ssize_t>(ping.size()), send(fds[0], ping.data(), ping.size(), 0));
    EXPECT_EQ(::android::OK, replyStatus(fds[0]));
    // Refusals are logged, but not once per connection.
    std::string log = readFile(stderrPath());
    size_t lines = 0;
    for (size_t at = log.find("connections in all are the limit"); at != std::string::npos;
         at = log.find("connections in all are the limit", at + 1)) {
        ++lines;
    }
    EXPECT_GE(lines, 1u);
    // At least 100 connections were refused, so ten lines or fewer show that the message is held
    // back.
    EXPECT_LE(lines, 10u);
    for (int fd : fds) {
        close(fd);
    }
    // The service may not have noticed all the closed connections yet and can refuse the first
    // attempts, so each try makes a new connection.
    EXPECT_TRUE(eventually([&] {
        int fd = connectRaw();
        bool ok = send(fd, ping.data(), ping.size(), MSG_NOSIGNAL) > 0 &&
                  replyStatus(fd) == ::android::OK;
        close(fd);
        return ok;
    }));
}

TEST_F(RawFrameTest, Connections_BeyondThePeersOwnLimits_AreClosedAndOthersStillConnect) {
    using ::android::hardware::ProcessState;
    const std::vector<uint8_t> ping = frame(1, 0, 5, token(INms::descriptor));
    auto served = [&](int fd) {
        // MSG_NOSIGNAL turns writing to a closed connection into an error; without it SIGPIPE
        // would end the test process.
        return fd >= 0 && send(fd, ping.data(), ping.size(), MSG_NOSIGNAL) > 0 &&
               replyStatus(fd) == ::android::OK;
    };
    // One process: those beyond its share are closed at once; the first ones are served.
    std::vector<int> own;
    for (size_t i = 0; i < ProcessState::kMaxConnectionsPerPeerProcess + 4; ++i) {
        own.push_back(connectRaw());
    }
    size_t kept = 0;
    for (int fd : own) {
        kept += served(fd) ? 1 : 0;
    }
    // The test's own service connection counts too.
    EXPECT_GE(kept, ProcessState::kMaxConnectionsPerPeerProcess - 1);
    EXPECT_LE(kept, ProcessState::kMaxConnectionsPerPeerProcess);
    EXPECT_TRUE(service->getNpeEnabled());

    // One user in many processes: its share in all; another user still connects.
    std::vector<int> user;
    std::vector<int> other;
    // Passing the raised count as perUid keeps the helper from moving on to the next uid at the
    // limit, which is what this test wants to exceed.
    if (!connectAsManyPeers(ProcessState::kMaxConnectionsPerPeerUid + 32, 54000, &user,
                            ProcessState::kMaxConnectionsPerPeerUid + 32)) {
        for (int fd : own) {
            close(fd);
        }
        GTEST_SKIP() << "needs root to connect as several users";
    }
    ASSERT_TRUE(connectAsManyPeers(2, 54100, &other));
    EXPECT_TRUE(served(other[0]));
    // The last 32 connections of the first user are the ones beyond its share.
    size_t refused = 0;
    for (size_t i = ProcessState::kMaxConnectionsPerPeerUid; i < user.size(); ++i) {
        refused += served(user[i]) ? 0 : 1;
    }
    EXPECT_EQ(refused, 32u);
    EXPECT_TRUE(served(user[0]));
    const std::string log = readFile(stderrPath());
    EXPECT_NE(log.find("connections of one process are the limit"), std::string::npos);
    EXPECT_NE(log.find("connections of one user are the limit"), std::string::npos);
    for (const auto* list : {&own, &user, &other}) {
        for (int fd : *list) {
            close(fd);
        }
    }
}

TEST_F(RawFrameTest, Connections_WhenTheServiceIsFull_TheOldestIdleOneMakesRoom) {
    using ::android::hardware::ProcessState;
    std::vector<int> fds;
    // Idle connections of several users up to the limit, the test's own among them.
    if (!connectAsManyPeers(ProcessState::kMaxConnections - 1, 55000, &fds)) {
        GTEST_SKIP() << "needs root to connect as several users";
    }
    const std::vector<uint8_t> ping = frame(1, 0, 5, token(INms::descriptor));
    // A connection that carries calls stays however old it is.
    ASSERT_EQ(static_cast<ssize_t>(ping.size()), send(fds[1], ping.data(), ping.size(), 0));
    ASSERT_EQ(::android::OK, replyStatus(fds[1]));
    // One second more than the idle time, so connections that have carried nothing since they were
    // made now count as idle.
    std::this_thread::sleep_for(std::chrono::nanoseconds(ProcessState::kIdleConnectionNs) + 1s);
    ASSERT_EQ(static_cast<ssize_t>(ping.size()), send(fds[1], ping.data(), ping.size(), 0));
    ASSERT_EQ(::android::OK, replyStatus(fds[1]));
    // Uses the proxy's connection after the sleep, so that it is not idle either when room is
    // needed.
    EXPECT_TRUE(service->getNpeEnabled());

    // A newcomer is served; the oldest idle connection was closed for it.
    std::vector<int> newcomer;
    ASSERT_TRUE(connectAsManyPeers(1, 56000, &newcomer));
    ASSERT_EQ(static_cast<ssize_t>(ping.size()), send(newcomer[0], ping.data(), ping.size(), 0));
    EXPECT_EQ(::android::OK, replyStatus(newcomer[0]));
    struct pollfd oldest = {fds[0], POLLRDHUP, 0};
    EXPECT_EQ(1, poll(&oldest, 1, 10000));
    struct pollfd busy = {fds[1], POLLRDHUP, 0};
    // Looked at without waiting, after the older connection has been seen closed, so the service
    // has made its choice by now.
    EXPECT_EQ(0, poll(&busy, 1, 0));
    EXPECT_NE(readFile(stderrPath()).find("closed to make room"), std::string::npos);
    for (const auto* list : {&fds, &newcomer}) {
        for (int fd : *list) {
            close(fd);
        }
    }
}

// This process serves a TestNms; the client is another process.
class LocalServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        alarm(120);
        ::android::hardware::setServiceSocketDir(dir.path());
        service = new TestNms();
        // Serves from this process, so the tests can read clients and deaths directly from the
        // object.
        ASSERT_EQ(::android::OK, service->registerAsService("default"));
    }
    void TearDown() override { alarm(0); }

    TempDir dir;
    sp<TestNms> service;
};

TEST_F(LocalServiceTest, ClientDeath_WhenClientKilled_FiresRecipientOnceAndClosesItsSocket) {
    // Counted before the client exists. The inner block then destroys the Peer and what it holds
    // before the count is compared.
    int baseline = openDescriptorCount();
    {
        Peer client("client", dir.path(), dir.path() + "/client.stderr");
        ASSERT_EQ("registered", client.readLine(kTimeoutMs));
        // The client's line tells only its own side; this waits until the service object has the
        // client in its list.
        ASSERT_TRUE(service->waitForClients(1, kTimeoutMs));
        EXPECT_TRUE(service->isMonoInternalSpeaker());
        EXPECT_EQ(0, service->deaths());
        client.kill();
        ASSERT_TRUE(service->waitForDeaths(1, kTimeoutMs));
    }
    EXPECT_EQ(0u, service->clients());
    // No more than before: under the sanitizer build one descriptor open at the baseline was
    // seen closed by now; a leaked socket would stay above the baseline.
    EXPECT_TRUE(eventually([&] { return openDescriptorCount() <= baseline; }))
            << openDescriptorCount() << " descriptors open, " << baseline << " before";
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(1, service->deaths());
}

TEST_F(LocalServiceTest, CallToClient_WhilePoolThreadIsBusy_GetsItsReply) {
    Peer client("client", dir.path(), dir.path() + "/client.stderr");
    ASSERT_EQ("registered", client.readLine(kTimeoutMs));
    sp<INmsCallbacks> callbacks = service->client(0);
    ASSERT_NE(nullptr, callbacks);

    // Occupies this process's only pool thread until released.
    struct Blocker {
        std::mutex lock;
        std::condition_variable changed;
        bool busy = false;
        bool release = false;
    };
    // Shared with the queued job, which can still be using the lock when the test body ends.
    auto blocker = std::make_shared<Blocker>();
    ::android::hardware::ProcessState::self().enqueue([blocker] {
        std::unique_lock<std::mutex> guard(blocker->lock);
        blocker->busy = true;
        blocker->changed.notify_all();
        // Waiting gives up the lock, which lets the test check busy and later set release while
        // the pool thread stays occupied.
        blocker->changed.wait(guard, [&] { return blocker->release; });
    });
    {
        std::unique_lock<std::mutex> guard(blocker->lock);
        // Makes sure that the pool thread is really taken; otherwise the calls below could pass
        // with the pool's help and prove nothing.
        ASSERT_TRUE(blocker->changed.wait_for(guard, 10s, [&] { return blocker->busy; }));
    }
    // A thread outside the pool calls the client; the reply must not need the pool.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(callbacks->onNpeParamUpdate({1, 2, static_cast<uint8_t>(i)}).isOk());
    }
    std::lock_guard<std::mutex> guard(blocker->lock);
    blocker->release = true;
    blocker->changed.notify_all();
}

TEST_F(LocalServiceTest, GetService_WhenServiceInThisProcess_ReturnsTheObjectItself) {
    sp<INms> found = INms::getService("default");
    // The cast gives the address of the INms part of the object, which is what getService returns.
    // Equal pointers mean that no proxy stands in between.
    EXPECT_EQ(static_cast<INms*>(service.get()), found.get());
    EXPECT_EQ(nullptr, INms::getService("other"));
}

}  // namespace
}  // namespace nms_test
