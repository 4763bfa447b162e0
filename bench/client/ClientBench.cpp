// The client library against real daemon processes (nms_bench_daemon: nmsd over a temporary
// device root), each figure against a baseline measured alongside it, iteration by iteration:
// - an edit to the snapshot: setNpeParam (code 1, 20 GEQ gains of profile 0) until a reading
//   thread sees the session's new snapshot. Baseline: the daemon benchmark's edit, the same
//   command until a plain registered client has its onNpeParamUpdate and then its
//   getStoredParams(true, v), on a second daemon.
// - the audio thread's read of the current snapshot (SnapshotReader::acquire) against a plain
//   atomic acquire load of a pointer.
// - a restart: from the moment a killed daemon's successor serves its socket until the session
//   publishes its first snapshot of it (printed; the session looks for the service with a
//   backoff of 50 ms doubling to 1 s).

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nms/client/Session.h>
#include <nms/client/SnapshotReader.h>
#include <vendor/nuvora/hardware/nms/1.0/INms.h>
#include <vendor/nuvora/hardware/nms/1.0/INmsCallbacks.h>

#include "bench/support/BenchSupport.h"
#include "bench/support/PeerIo.h"
#include "bench/support/Spawn.h"
#include "platform/hidl/HidlTransportSupport.h"
#include "platform/hidl/ServiceManagement.h"
#include "platform/hidl/SocketAddress.h"

extern char** environ;

namespace {

using ::nuvora::bench_support::median;
using ::nuvora::bench_support::spawn;

using ::android::sp;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::Void;
using ::nuvora::bench_support::stopProcess;
using namespace ::vendor::nuvora::hardware::nms::V1_0;
using Clock = std::chrono::steady_clock;

// Both sides of the edit benchmark send this many values, so the commands being compared have the
// same size.
constexpr size_t kGains = 20;

double seconds(Clock::time_point start) {
    // The clock is steady, so an adjustment of the system time cannot distort a measurement or a
    // timeout.
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A device root with the sample tuning file, removed at the end.
class DeviceRoot {
  public:
    DeviceRoot() {
        const std::string root = mDir.path();
        // The directories come first because copy_file does not create missing parents.
        std::filesystem::create_directories(root + "vendor/etc/nuvora");
        std::filesystem::create_directories(root + "data/vendor/media");
        std::filesystem::copy_file(nuvora::bench_support::kSampleTuningFile,
                                   root + "vendor/etc/nuvora/orb-default.xml");
    }
    // Without the trailing slash, as a session's root.
    std::string path() const { return mDir.path().substr(0, mDir.path().size() - 1); }
    std::string socketDir() const { return mDir.path() + "dev/socket/hwbinder"; }

  private:
    nuvora::bench_support::TempDir mDir;
};

// Whether somebody accepts connections on the service's socket.
bool serving(const DeviceRoot& root) {
    ::android::hardware::SocketAddress address(root.socketDir(),
                                               std::string(INms::descriptor) + "-default");
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // connect succeeds only with a listener behind the address, so a socket file left over from a
    // stopped daemon does not count as serving.
    const bool ok = fd >= 0 && connect(fd, address.get(), address.size()) == 0;
    if (fd >= 0) {
        close(fd);
    }
    return ok;
}

// A daemon on a root of its own; restartable.
class Daemon {
  public:
    // Returns without waiting for the daemon to be ready; callers go through waitServing before
    // they connect.
    Daemon() { start(); }
    ~Daemon() { stopProcess(mPid); }
    // Overwrites the old pid, so a running daemon has to be stopped with kill first.
    void start() { mPid = spawn({NMS_BENCH_DAEMON, mRoot.path()}); }
    void kill() {
        stopProcess(mPid);
        mPid = -1;
    }
    // Waits until it serves; false after 10 s.
    bool waitServing() const {
        const auto start = Clock::now();
        while (!serving(mRoot)) {
            if (seconds(start) > 10) {
                return false;
            }
            // The poll interval limits how late the caller notices the daemon. BM_Restart starts
            // its clock when this returns, so a longer sleep would hide part of the time it
            // measures.
            usleep(100);
        }
        return true;
    }
    const DeviceRoot& root() const { return mRoot; }

  private:
    // Members are destroyed after the destructor's body, so the daemon is stopped before its
    // directory is removed.
    DeviceRoot mRoot;
    pid_t mPid = -1;
};

// The daemon benchmark's client: wakes the measuring thread when the edit's notification came.
class EditClient : public INmsCallbacks {
  public:
    Return<void> onNpeParamUpdate(const hidl_vec<uint8_t>& buffer) override {
        // Counts only notifications that begin with the bytes 0, 0, 0, 1, a big-endian 1; others
        // must not end a wait early. The size test comes first so that a short buffer is not read
        // past its end.
        if (buffer.size() >= 4 && buffer[0] == 0 && buffer[1] == 0 && buffer[2] == 0 &&
            buffer[3] == 1) {
            std::lock_guard<std::mutex> guard(mLock);
            ++mEdits;
            mChanged.notify_all();
        }
        return Void();
    }
    // Waits for a running total, not for the next event, so a notification that arrives before the
    // wait starts is not lost: the third edit waits for mEdits >= 3 and returns at once if it is
    // already there. Gives false after 5 s.
    bool waitFor(uint64_t n) {
        std::unique_lock<std::mutex> lock(mLock);
        return mChanged.wait_for(lock, std::chrono::seconds(5), [&] { return mEdits >= n; });
    }

  private:
    std::mutex mLock;
    std::condition_variable mChanged;
    uint64_t mEdits = 0;
};

std::vector<int32_t> gains(int32_t gain) {
    return std::vector<int32_t>(kGains, gain);
}

hidl_vec<uint8_t> rawEdit(int32_t gain) {
    // The bytes of the same command that the session sends, so both daemons do the same work.
    return nms::client::Command::setParameter(0, 110, gains(gain)).bytes();
}

// The daemon benchmark's edit: command, notification, fetch.
bool baselineEdit(INms& service, EditClient& client, int32_t gain, uint64_t n, int32_t* version) {
    // withDefault(-1) turns a transport failure into a non-zero status, so it fails here just like
    // a refused command. n is the number of edits sent so far, including this one.
    if (service.setNpeParam(rawEdit(gain)).withDefault(-1) != 0 || !client.waitFor(n)) {
        return false;
    }
    bool copied = false;
    // Sends the last version seen and stores the new one in *version, where the next edit's fetch
    // picks it up.
    const bool ok =
            service.getStoredParams(true, *version,
                                    [&](bool c, const hidl_vec<int32_t>& v,
                                        const hidl_vec<KeyValue_AudioDevice_NpeParamCache>&) {
                                        copied = c;
                                        if (v.size() == 1) {
                                            *version = v[0];
                                        }
                                    })
                    .isOk();
    // An answer without a copied list means the store saw no change, so the edit counts as failed.
    return ok && copied;
}

nms::client::SessionOptions sessionOptions(const DeviceRoot& root) {
    nms::client::SessionOptions options;
    options.root = root.path();
    // Mixing in the pid gives benchmark processes running side by side different uids: pid 0x1234
    // becomes 0x70001234.
    options.uid = 0x70000000u | static_cast<uint32_t>(getpid());
    options.startTimeout = std::chrono::seconds(10);
    return options;
}

// Uses two daemons so that the plain client and the session are each woken only by their own
// edits. Each iteration times one edit on both, so a change in machine load affects the two
// figures alike.
void BM_EditToSnapshot(benchmark::State& state) {
    Daemon plain;
    Daemon followed;
    if (!plain.waitServing() || !followed.waitServing()) {
        state.SkipWithError("daemons did not start");
        return;
    }
    ::android::hardware::setServiceSocketDir(plain.root().socketDir());
    // Looks in the socket directory set just above and so reaches `plain`; the session finds
    // `followed` through the root in its options.
    sp<INms> service = INms::getService("default");
    sp<EditClient> client = new EditClient();
    if (service == nullptr ||
        !service->registerClient(client, NuvoraClientType::TYPE_0, 1000).isOk()) {
        state.SkipWithError("no plain client");
        return;
    }
    nms::client::Session session(sessionOptions(followed.root()));
    if (!session.start().ok()) {
        state.SkipWithError("no session");
        return;
    }
    nms::client::SnapshotReader reader(session);
    int32_t version = 0;
    uint64_t edits = 0;
    std::vector<double> plainTimes, sessionTimes;
    for (auto _ : state) {
        ++edits;
        // Alternates 16, 8, 16 and so on, so that each edit differs from the one before. Repeating
        // a value might leave the version unchanged, and both waits depend on a change.
        const int32_t gain = edits % 2 == 0 ? 8 : 16;
        auto start = Clock::now();
        if (!baselineEdit(*service, *client, gain, edits, &version)) {
            state.SkipWithError("plain edit failed");
            return;
        }
        plainTimes.push_back(seconds(start));

        // Read before the command is sent; read afterwards, it could already be the new version,
        // and the loop below would wait for a change that had happened.
        const int32_t before = reader.acquire().version();
        start = Clock::now();
        if (!session.controller()
                     .send(nms::client::Command::setParameter(0, 110, gains(gain)))
                     .ok()) {
            state.SkipWithError("session edit failed");
            return;
        }
        // The reading thread polls the snapshot, as an audio thread reads it per buffer. It
        // yields between reads: a thread that spun without yielding would keep the session's
        // thread off its CPU whenever the scheduler woke that one there.
        while (reader.acquire().version() == before) {
            sched_yield();
            if (seconds(start) > 5) {
                state.SkipWithError("no new snapshot");
                return;
            }
        }
        const double t = seconds(start);
        sessionTimes.push_back(t);
        // Only the session's time is reported as the iteration time; the baseline appears in the
        // counters alone.
        state.SetIterationTime(t);
    }
    service->unregisterClient(client, NuvoraClientType::TYPE_0, 1000);
    // Medians keep a few iterations disturbed by the scheduler from moving the result.
    const double plainEdit = median(plainTimes);
    const double sessionEdit = median(sessionTimes);
    state.counters["edit_us"] = plainEdit * 1e6;
    state.counters["snapshot_us"] = sessionEdit * 1e6;
    // A ratio of 0 stands for a missing baseline and avoids dividing by zero.
    state.counters["ratio"] = plainEdit > 0 ? sessionEdit / plainEdit : 0;
}
// Manual time is needed because each iteration also runs the baseline edit, which the library's
// own timer would include.
BENCHMARK(BM_EditToSnapshot)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);

// 1,048,576 reads are timed as one block, because reading the clock around a single load would
// cost more than the load itself.
constexpr int kReads = 1 << 20;

// No edit is sent while this runs, so it measures the reader's path when there is nothing new to
// pick up.
void BM_SnapshotRead(benchmark::State& state) {
    Daemon daemon;
    if (!daemon.waitServing()) {
        state.SkipWithError("daemon did not start");
        return;
    }
    nms::client::Session session(sessionOptions(daemon.root()));
    if (!session.start().ok()) {
        state.SkipWithError("no session");
        return;
    }
    nms::client::SnapshotReader reader(session);
    // The baseline: a plain atomic pointer, loaded with acquire.
    std::atomic<const nms::client::Snapshot*> plain{&reader.acquire()};
    std::vector<double> loadTimes, readTimes;
    for (auto _ : state) {
        auto start = Clock::now();
        for (int i = 0; i < kReads; ++i) {
            // Keeps the compiler from dropping a load whose result is otherwise unused.
            benchmark::DoNotOptimize(plain.load(std::memory_order_acquire));
        }
        loadTimes.push_back(seconds(start) / kReads);
        start = Clock::now();
        for (int i = 0; i < kReads; ++i) {
            // Only the address is consumed, so the cost of reading the snapshot's contents stays
            // out of the figure.
            benchmark::DoNotOptimize(&reader.acquire());
        }
        const double t = seconds(start) / kReads;
        readTimes.push_back(t);
        // The time of one read, although the iteration made kReads of them on each side.
        state.SetIterationTime(t);
    }
    const double load = median(loadTimes);
    const double read = median(readTimes);
    state.counters["load_ns"] = load * 1e9;
    state.counters["acquire_ns"] = read * 1e9;
    state.counters["ratio"] = load > 0 ? read / load : 0;
}
BENCHMARK(BM_SnapshotRead)->UseManualTime()->Iterations(50)->Unit(benchmark::kNanosecond);

// One session and one reader live through all the restarts, so each iteration measures a
// reconnection and not a first start.
void BM_Restart(benchmark::State& state) {
    Daemon daemon;
    if (!daemon.waitServing()) {
        state.SkipWithError("daemon did not start");
        return;
    }
    nms::client::Session session(sessionOptions(daemon.root()));
    if (!session.start().ok()) {
        state.SkipWithError("no session");
        return;
    }
    nms::client::SnapshotReader reader(session);
    std::vector<double> times;
    for (auto _ : state) {
        // Taken before the kill, as it is what tells the successor's snapshot from the last one of
        // the stopped daemon.
        const uint32_t generation = reader.acquire().generation();
        daemon.kill();
        // The successor starts only after the session has noticed the loss, so each iteration
        // begins from the same reconnecting state.
        while (session.status().state != nms::client::SessionStatus::RECONNECTING) {
            usleep(100);
        }
        daemon.start();
        if (!daemon.waitServing()) {
            state.SkipWithError("successor did not start");
            return;
        }
        // Starts once the socket accepts connections, which leaves the daemon's own start-up out
        // of the figure.
        const auto up = Clock::now();
        while (reader.acquire().generation() == generation) {
            if (seconds(up) > 10) {
                state.SkipWithError("no snapshot of the successor");
                return;
            }
            // The sleep sets the resolution: a snapshot may be noticed about 50 us late, which is
            // small next to the session's backoff.
            usleep(50);
        }
        const double t = seconds(up);
        times.push_back(t);
        state.SetIterationTime(t);
    }
    state.counters["restart_ms"] = median(times) * 1e3;
    // Each failure returns earlier, so times holds one entry per iteration here and the iterators
    // can be dereferenced. The extremes are shown because a restart may fall anywhere in the
    // session's backoff.
    state.counters["fastest_ms"] = *std::min_element(times.begin(), times.end()) * 1e3;
    state.counters["slowest_ms"] = *std::max_element(times.begin(), times.end()) * 1e3;
}
BENCHMARK(BM_Restart)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// The counters of each benchmark (the medians when repetitions are asked for), by name.
class CounterReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                // A failed benchmark leaves no counters, so at() answers -1 for it.
                continue;
            }
            // The bare function name, without the suffixes the library adds for iterations and
            // manual time, so that printFigures can look it up by the plain name.
            const std::string& name = run.run_name.function_name;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median) {
                mMedians.insert(name);
            }
            // Without repetitions the single run's counters are kept. With them, each run
            // overwrites the one before until the median arrives, and from then on plain runs of
            // that name are ignored.
            if (median || (run.run_type == Run::RT_Iteration && mMedians.count(name) == 0)) {
                for (const auto& counter : run.counters) {
                    mCounters[name][counter.first] = counter.second.value;
                }
            }
        }
        // The base class still has to be called, since it prints the usual console table.
        ConsoleReporter::ReportRuns(runs);
    }
    double at(const std::string& name, const std::string& counter) const {
        auto it = mCounters.find(name);
        if (it == mCounters.end() || it->second.count(counter) == 0) {
            // No measured figure is negative, so -1 marks a missing one and fails the tests for
            // values above zero in printFigures.
            return -1;
        }
        return it->second.at(counter);
    }

  private:
    std::set<std::string> mMedians;
    std::map<std::string, std::map<std::string, double>> mCounters;
};

void printFigures(const CounterReporter& r) {
    std::printf("\nMedians per iteration, against the baselines measured alongside:\n");
    auto line = [](const char* label, double value, double base, const char* target) {
        // A benchmark that was filtered out or failed gets no line. With a value of 60 and a base
        // of 50 the line ends in 1.20x; the target is printed beside it but not enforced.
        if (value > 0 && base > 0) {
            std::printf("  %-44s %9.2f / %9.2f = %5.2fx  (target %s)\n", label, value, base,
                        value / base, target);
        }
    };
    line("edit to a reader's snapshot / daemon edit, us", r.at("BM_EditToSnapshot", "snapshot_us"),
         r.at("BM_EditToSnapshot", "edit_us"), "<= 1.2x");
    line("snapshot read / atomic acquire load, ns", r.at("BM_SnapshotRead", "acquire_ns"),
         r.at("BM_SnapshotRead", "load_ns"), "<= 2x");
    if (r.at("BM_Restart", "restart_ms") > 0) {
        std::printf(
                "  successor serving to its first snapshot: %.1f ms (fastest %.1f, slowest "
                "%.1f)\n",
                r.at("BM_Restart", "restart_ms"), r.at("BM_Restart", "fastest_ms"),
                r.at("BM_Restart", "slowest_ms"));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Writing to the socket of a daemon that was killed raises SIGPIPE, which would end the
    // benchmark by default; ignored, it becomes an ordinary write error.
    signal(SIGPIPE, SIG_IGN);
    ::android::hardware::configureRpcThreadpool(1, false);
    // Removes the flags it knows from argv, so whatever is left over is an unrecognised argument.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    CounterReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Must follow the run, which is what fills the reporter's counters.
    printFigures(reporter);
    return 0;
}
