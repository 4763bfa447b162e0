// The audio thread's read of a session's snapshots: no lock, no allocation, no system call, and
// a snapshot stays whole and valid while the reader holds it, whatever the session publishes.

#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nms/client/Session.h>
#include <nms/client/SnapshotReader.h>

#include "tests/client/ClientTestSupport.h"
#include "tests/client/ThreadProbe.h"

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define NMS_TEST_TSAN 1
#endif
#endif

namespace nms_client_test {
namespace {

using nms::client::Command;
using nms::client::Session;
using nms::client::Shape;
using nms::client::Snapshot;
using nms::client::SnapshotReader;
using nuvora::packNpeParameterId;

constexpr uint32_t kSpeaker = 0x2;

// 20 GEQ gains all of value k.
std::vector<int32_t> flat(int32_t k) {
    return std::vector<int32_t>(20, k);
}

// What an effect does with a snapshot on its audio thread: every view it applies, summed so
// that nothing is optimised away. -1 when the GEQ bands are not all of one value (a torn or
// freed snapshot).
int64_t applyOnce(const Snapshot& s) {
    const auto view = s.view(kSpeaker);
    const auto geq = view.geq();
    int64_t sum = s.version() + s.generation();
    for (int32_t b = 0; geq.shape == Shape::VALID && b < geq.count; ++b) {
        if (geq.level(b) != geq.level(0)) {
            return -1;
        }
        sum += geq.frequency(b) + geq.level(b);
    }
    const auto ieq = view.ieq();
    for (int32_t b = 0; ieq.shape == Shape::VALID && b < ieq.count; ++b) {
        sum += ieq.level(b);
    }
    const auto ao = view.audioOptimizer();
    for (int32_t b = 0; ao.shape == Shape::VALID && b < ao.bands; ++b) {
        sum += ao.gain(nms::client::AudioOptimizer::R, b);
    }
    sum += view.bassEnhancer().boost.value + view.scalar(packNpeParameterId("DEA")).value;
    for (int32_t v : view.values(packNpeParameterId("DOM"))) {
        sum += v;
    }
    return sum;
}

class SnapshotReadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        mDaemon.start();
        auto options = optionsFor(mRoot, 0x30000000u | static_cast<uint32_t>(getpid()));
        options.devices = {kSpeaker};
        mSession = std::make_unique<Session>(options);
        ASSERT_TRUE(mSession->start().ok());
    }
    void TearDown() override {
        if (mSession != nullptr) {
            mSession->stop();
        }
    }

    // Sends an edit that makes every GEQ gain k.
    void edit(int32_t k) {
        ASSERT_TRUE(mSession->controller().send(Command::setParameter(0, 110, flat(k))).ok());
    }

    DeviceRoot mRoot;
    Daemon mDaemon{mRoot};
    std::unique_ptr<Session> mSession;
};

TEST_F(SnapshotReadTest, Acquire_OnTheReadingThread_AllocatesNothingAndTakesNoLock) {
    std::atomic<bool> done{false};
    std::atomic<int32_t> lastSeen{0};
    std::atomic<bool> torn{false};
    std::atomic<int32_t> distinct{0};
    std::atomic<bool> reading{false};
    ThreadProbe probe;
    std::thread audio([&] {
        // The probe sees an allocation and a lock of this thread's.
        ThreadProbe check;
        std::mutex mutex;
        check.arm();
        std::vector<int32_t>* heap = new std::vector<int32_t>(3);
        { std::lock_guard<std::mutex> guard(mutex); }
        check.disarm();
        delete heap;
        EXPECT_GE(check.allocations(), 1u);
        if (ThreadProbe::countsLocks()) {
            EXPECT_GE(check.locks(), 1u);
        }

        SnapshotReader reader(*mSession);
        std::array<int32_t, 1> previous = {reader.acquire().version()};
        probe.arm();
        reading = true;
        while (!done.load(std::memory_order_relaxed)) {
            const Snapshot& s = reader.acquire();
            if (applyOnce(s) < 0) {
                torn.store(true, std::memory_order_relaxed);
            }
            if (s.version() != previous[0]) {
                previous[0] = s.version();
                distinct.fetch_add(1, std::memory_order_relaxed);
            }
            lastSeen.store(s.version(), std::memory_order_relaxed);
        }
        probe.disarm();
    });
    // Each edit publishes a snapshot while the reader reads; the first one only once the reader
    // holds the snapshot before it, or the reader would count one version change less.
    eventually([&] { return reading.load(); }, kPatience);
    for (int32_t k = 1; k <= 30 && !HasFatalFailure(); ++k) {
        // Taken before the edit: the session may have fetched it by the time edit() returns.
        const int32_t expected = mSession->status().version;
        edit(k * 3);
        eventually([&] { return mSession->status().version > expected; }, kPatience);
        const int32_t published = mSession->status().version;
        eventually([&] { return lastSeen.load() >= published; }, kPatience);
    }
    done = true;
    audio.join();
    EXPECT_FALSE(torn);
    EXPECT_GE(distinct.load(), 30);
    EXPECT_EQ(0u, probe.allocations());
    if (ThreadProbe::countsLocks()) {
        EXPECT_EQ(0u, probe.locks());
    }
}

TEST_F(SnapshotReadTest, ReadersOnSeveralThreads_WhileTheSessionPublishes_SeeWholeSnapshotsOnly) {
    constexpr int kReaders = 4;
    std::atomic<bool> done{false};
    std::atomic<bool> torn{false};
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&] {
            SnapshotReader reader(*mSession);
            while (!done.load(std::memory_order_relaxed)) {
                if (applyOnce(reader.acquire()) < 0) {
                    torn = true;
                }
            }
        });
    }
    // One reader holds a snapshot across many publications: it stays as it was.
    SnapshotReader holder(*mSession);
    edit(1);
    ASSERT_TRUE(snapshotReaches(holder, [](const Snapshot& s) {
        return s.view(kSpeaker).geq().count > 0 && s.view(kSpeaker).geq().level(0) == 1;
    }));
    const Snapshot& held = holder.acquire();
    const int32_t heldVersion = held.version();
    for (int32_t k = 2; k <= 200; ++k) {
        edit(k);
    }
    ASSERT_TRUE(statusReaches(*mSession, [&](const nms::client::SessionStatus& s) {
        return s.version >= heldVersion + 199;
    }));
    EXPECT_EQ(heldVersion, held.version());
    EXPECT_EQ(1, held.view(kSpeaker).geq().level(19));
    EXPECT_EQ(200, holder.acquire().view(kSpeaker).geq().level(19));
    done = true;
    for (std::thread& t : readers) {
        t.join();
    }
    EXPECT_FALSE(torn);
}

#if !defined(NMS_TEST_TSAN)
// In a child process whose only thread may make no system call but read, write and exit
// (strict seccomp: any other call kills it), the reader acquires and applies snapshots.
TEST_F(SnapshotReadTest, Acquire_UnderStrictSeccomp_MakesNoSystemCall) {
    edit(7);
    ASSERT_TRUE(statusReaches(
            *mSession, [](const nms::client::SessionStatus& s) { return s.snapshots >= 2; }));
    // Registered before the fork: making a reader allocates; reading must not.
    SnapshotReader reader(*mSession);
    int pipeFds[2];
    ASSERT_EQ(0, pipe(pipeFds));
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_STRICT) != 0) {
            syscall(SYS_exit, 3);
        }
        int64_t sum = 0;
        for (int i = 0; i < 1000; ++i) {
            sum += applyOnce(reader.acquire());
        }
        const char result = sum > 0 ? 'y' : 'n';
        if (write(pipeFds[1], &result, 1) != 1) {
            syscall(SYS_exit, 4);
        }
        syscall(SYS_exit, 0);
    }
    close(pipeFds[1]);
    ASSERT_GT(child, 0);
    char result = 0;
    EXPECT_EQ(1, read(pipeFds[0], &result, 1));
    close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status))
            << "killed by signal " << WTERMSIG(status) << " (SIGKILL: a system call)";
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ('y', result);
}
#endif

}  // namespace
}  // namespace nms_client_test
