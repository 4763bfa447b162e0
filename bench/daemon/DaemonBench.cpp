// The live path through a real daemon process (nms_bench_daemon: nmsd over a temporary device
// root), each figure against a baseline measured alongside it, iteration by iteration:
// - one edit end to end: setNpeParam (code 1, 20 GEQ gains of profile 0), until its
//   onNpeParamUpdate has reached every registered client, then getStoredParams(true, v); with
//   1, 4 and 16 registered clients. Baseline: the same three exchanges (call and reply sizes
//   as the RPC frames) over a bare Unix socket to an echo process.
// - each further registered client: the edit's growth per client from 1 to 16 clients against
//   one bare round trip of the notification's sizes.
// - throughput with 8 senders (9 registered clients): commands carried out and notified to all,
//   against the floor of 9 bare notification round trips per command.
// - first boot (no database) and second boot (unchanged tuning file), exec until the first
//   registerClient returns, against a bare `sqlite3` CLI import of the same rows. Also each side
//   with its exec floor taken off: the daemon's binary returning from main at once (exec and its
//   libraries) and `sqlite3 -version`, which shows how much of a boot is the service's own work.
//
// Started with --echo the binary is the bare echo peer (socket on fd 3).

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <vendor/nuvora/hardware/nms/1.0/INms.h>
#include <vendor/nuvora/hardware/nms/1.0/INmsCallbacks.h>

#include "bench/support/BenchSupport.h"
#include "bench/support/PeerIo.h"
#include "bench/support/Spawn.h"
#include "platform/hidl/FrameHeader.h"
#include "platform/hidl/HidlTransportSupport.h"
#include "platform/hidl/ServiceManagement.h"

extern char** environ;

namespace {

using ::nuvora::bench_support::median;
using ::nuvora::bench_support::spawn;

using ::nuvora::bench_support::readFully;
using ::nuvora::bench_support::stopProcess;
using ::nuvora::bench_support::writeFully;

using ::android::sp;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::Void;
using namespace ::vendor::nuvora::hardware::nms::V1_0;
using Clock = std::chrono::steady_clock;

// Every frame's header.
constexpr size_t kHeader = ::android::hardware::FrameHeader::kSize;
constexpr size_t kNmsToken = 4 + 36;        // "vendor.nuvora.hardware.nms@1.0::INms"
constexpr size_t kCallbacksToken = 4 + 44;  // "vendor.nuvora.hardware.nms@1.0::INmsCallbacks"
constexpr size_t kGains = 20;
constexpr size_t kEditBytes = 16 + 4 * kGains;

// Frame sizes of the three exchanges of an edit (the stored-parameters reply is measured).
constexpr size_t kSetCall = kHeader + kNmsToken + 4 + kEditBytes;
constexpr size_t kSetReply = kHeader + 4 + 4;
constexpr size_t kNotifyCall = kHeader + kCallbacksToken + 4 + kEditBytes;
constexpr size_t kNotifyReply = kHeader + 4;
constexpr size_t kFetchCall = kHeader + kNmsToken + 4 + 4;
// status, copied, the version vector of one element, no devices.
constexpr size_t kUnchangedFetchReply = kHeader + 4 + 4 + 4 + 4 + 4;

// User and system CPU time of a process so far, in seconds; less sensitive than latency to the
// other load of a shared machine.
double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the parenthesised command name; utime and stime are fields 14 and 15.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14) {
            ticks += std::stod(field);
        }
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The echo peer: every message starts with two words, its own size and the size of the answer.
int serveEcho(int fd) {
    std::vector<uint8_t> buffer(1 << 20);
    uint32_t sizes[2];
    while (readFully(fd, reinterpret_cast<uint8_t*>(sizes), sizeof(sizes))) {
        if (sizes[0] < sizeof(sizes) || sizes[0] > buffer.size() || sizes[1] > buffer.size() ||
            !readFully(fd, buffer.data(), sizes[0] - sizeof(sizes)) ||
            !writeFully(fd, buffer.data(), sizes[1])) {
            break;
        }
    }
    return 0;
}

// The bare peer, started once.
class Echo {
  public:
    static Echo& get() {
        static Echo echo;
        return echo;
    }
    bool ok() const { return mPid > 0; }
    // One round trip of the given sizes.
    bool exchange(size_t callSize, size_t replySize) {
        uint32_t sizes[2] = {static_cast<uint32_t>(callSize), static_cast<uint32_t>(replySize)};
        memcpy(mBuffer.data(), sizes, sizeof(sizes));
        return writeFully(mFd, mBuffer.data(), callSize) &&
               readFully(mFd, mBuffer.data(), replySize);
    }

  private:
    Echo() : mBuffer(1 << 20) {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
            return;
        }
        const std::string self = std::filesystem::read_symlink("/proc/self/exe");
        mPid = spawn({self, "--echo"}, fds[1], -1);
        close(fds[1]);
        mFd = fds[0];
    }
    ~Echo() {
        close(mFd);
        stopProcess(mPid);
    }
    int mFd = -1;
    pid_t mPid = -1;
    std::vector<uint8_t> mBuffer;
};

// A device root with the sample tuning file, removed at the end.
class DeviceRoot {
  public:
    DeviceRoot() {
        const std::string root = mDir.path();
        std::filesystem::create_directories(root + "vendor/etc/nuvora");
        std::filesystem::create_directories(root + "data/vendor/media");
        std::filesystem::copy_file(nuvora::bench_support::kSampleTuningFile,
                                   root + "vendor/etc/nuvora/orb-default.xml");
    }
    std::string path() const { return mDir.path(); }
    std::string database() const { return mDir.path() + "data/vendor/media/orb_sqlite3.db"; }
    std::string socketDir() const { return mDir.path() + "dev/socket/hwbinder"; }

  private:
    nuvora::bench_support::TempDir mDir;
};

// The edit notifications (code word 1) that all clients of a daemon received. The measuring
// thread sleeps until every client has the one it waits for and is woken once, by the last
// client: a wake-up per client would put the harness's own hand-offs on the path it measures.
class EditTally {
  public:
    // Counts one notification of a client.
    void add() {
        if (++mTotal >= mWanted.load()) {
            // Taking the lock orders this count against the waiter's check of it.
            { std::lock_guard<std::mutex> lock(mLock); }
            mChanged.notify_all();
        }
    }
    // Waits until n notifications in all arrived; false after 5 s.
    bool waitFor(uint64_t n) {
        std::unique_lock<std::mutex> lock(mLock);
        mWanted = n;
        const bool ok =
                mChanged.wait_for(lock, std::chrono::seconds(5), [&] { return mTotal >= n; });
        mWanted = UINT64_MAX;
        return ok;
    }

  private:
    std::atomic<uint64_t> mTotal{0};
    std::atomic<uint64_t> mWanted{UINT64_MAX};
    std::mutex mLock;
    std::condition_variable mChanged;
};

// Counts the edit notifications it receives, in its own count and in the daemon's tally.
class CountingCallbacks : public INmsCallbacks {
  public:
    explicit CountingCallbacks(EditTally* tally) : mTally(tally) {}
    Return<void> onNpeParamUpdate(const hidl_vec<uint8_t>& buffer) override {
        if (buffer.size() >= 4 && buffer[0] == 0 && buffer[1] == 0 && buffer[2] == 0 &&
            buffer[3] == 1) {
            ++mEdits;
            if (mTally != nullptr) {
                mTally->add();
            }
        }
        return Void();
    }
    uint64_t edits() const { return mEdits.load(); }

  private:
    EditTally* const mTally;
    std::atomic<uint64_t> mEdits{0};
};

// The daemon on a root of its own, with registered clients in this process.
class Daemon {
  public:
    explicit Daemon(size_t clients) {
        mPid = spawn({NMS_BENCH_DAEMON, mRoot.path()}, -1, -1);
        ::android::hardware::setServiceSocketDir(mRoot.socketDir());
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (mService == nullptr && Clock::now() < deadline) {
            mService = INms::getService("default");
            if (mService == nullptr) {
                usleep(1000);
            }
        }
        if (mService == nullptr) {
            return;
        }
        for (size_t i = 0; i < clients; ++i) {
            sp<CountingCallbacks> client = new CountingCallbacks(&mTally);
            if (!mService->registerClient(client, NuvoraClientType::TYPE_0, 1000 + i).isOk()) {
                mService.clear();
                return;
            }
            mClients.push_back(client);
        }
    }
    ~Daemon() {
        mService.clear();
        mClients.clear();
        stopProcess(mPid);
    }
    bool ok() const { return mService != nullptr; }
    pid_t pid() const { return mPid; }
    INms& service() { return *mService; }
    size_t clients() const { return mClients.size(); }
    // Waits until every client received n edits; false after 5 s or when one missed any.
    bool waitForEdits(uint64_t n) {
        if (!mTally.waitFor(n * mClients.size())) {
            return false;
        }
        for (const auto& client : mClients) {
            if (client->edits() != n) {
                return false;
            }
        }
        return true;
    }

  private:
    DeviceRoot mRoot;
    EditTally mTally;
    pid_t mPid = -1;
    sp<INms> mService;
    std::vector<sp<CountingCallbacks>> mClients;
};

// A code-1 command: profile 0, public parameter 110 (the GEQ gains), 20 gains of value gain.
hidl_vec<uint8_t> editCommand(int32_t gain) {
    std::vector<int32_t> words = {0, 0, 0, 110};
    words.resize(4 + kGains, gain);
    hidl_vec<uint8_t> bytes;
    bytes.resize(words.size() * 4);
    memcpy(bytes.data(), words.data(), bytes.size());
    bytes[3] = 1;
    return bytes;
}

// Wire size of a getStoredParams reply.
size_t storedParamsReplySize(const hidl_vec<int32_t>& versions,
                             const hidl_vec<KeyValue_AudioDevice_NpeParamCache>& devices) {
    size_t size = kHeader + 4 + 4 + 4 + 4 * versions.size() + 4;
    for (const auto& device : devices) {
        size += 4 + 4;
        for (const auto& entry : device.value.params) {
            size += 4 + 4 + 4 + 4 * entry.value.values.size();
        }
    }
    return size;
}

std::atomic<size_t> gFetchReply{0};

// The times of one edit's parts, in seconds: the setNpeParam call, from its return until every
// client has its notification, and the getStoredParams(true, v) that follows.
struct EditParts {
    double set = 0;
    double notify = 0;
    double fetch = 0;
};

// One edit; false when any part failed.
bool edit(Daemon& daemon, int32_t gain, uint64_t expected, int32_t* version, EditParts* parts) {
    auto start = Clock::now();
    if (daemon.service().setNpeParam(editCommand(gain)) != 0) {
        return false;
    }
    parts->set = seconds(start);
    start = Clock::now();
    if (!daemon.waitForEdits(expected)) {
        return false;
    }
    parts->notify = seconds(start);
    start = Clock::now();
    bool copied = false;
    const bool ok =
            daemon.service()
                    .getStoredParams(
                            true, *version,
                            [&](bool c, const hidl_vec<int32_t>& v,
                                const hidl_vec<KeyValue_AudioDevice_NpeParamCache>& devices) {
                                copied = c;
                                if (v.size() == 1) {
                                    *version = v[0];
                                }
                                gFetchReply = storedParamsReplySize(v, devices);
                            })
                    .isOk();
    parts->fetch = seconds(start);
    return ok && copied;
}

// A fetch when nothing changed since version; false when it failed or copied.
bool unchangedFetch(Daemon& daemon, int32_t version) {
    bool copied = true;
    const bool ok =
            daemon.service()
                    .getStoredParams(true, version,
                                     [&](bool c, const hidl_vec<int32_t>&,
                                         const hidl_vec<KeyValue_AudioDevice_NpeParamCache>&) {
                                         copied = c;
                                     })
                    .isOk();
    return ok && !copied;
}

// One exchange of each frame of an edit over the bare socket, the notification once per client,
// each part timed like the edit's.
bool bareEdit(Echo& echo, size_t clients, EditParts* parts) {
    auto start = Clock::now();
    bool ok = echo.exchange(kSetCall, kSetReply);
    parts->set = seconds(start);
    start = Clock::now();
    for (size_t i = 0; i < clients; ++i) {
        ok = ok && echo.exchange(kNotifyCall, kNotifyReply);
    }
    parts->notify = seconds(start);
    start = Clock::now();
    ok = ok && echo.exchange(kFetchCall, gFetchReply);
    parts->fetch = seconds(start);
    return ok;
}

// Each iteration times one edit through the daemon, then the same frames over the bare socket
// and one bare notification round trip, so that measured and baseline share the machine's load
// of the moment; then, outside the edit's time, a fetch when nothing changed against a bare
// round trip of its sizes. The iteration time is the edit's; the counters carry the parts, the
// baselines and the ratio.
void BM_Edit(benchmark::State& state) {
    const size_t clients = static_cast<size_t>(state.range(0));
    Daemon daemon(clients);
    Echo& echo = Echo::get();
    if (!daemon.ok() || !echo.ok()) {
        state.SkipWithError("daemon or echo peer did not start");
        return;
    }
    int32_t version = 0;
    uint64_t edits = 0;
    std::vector<double> editTimes, bareTimes, notifyTimes;
    std::vector<double> setTimes, setBare, phaseTimes, phaseBare, fetchTimes, fetchBare;
    std::vector<double> unchangedTimes, unchangedBare;
    const double cpuStart = cpuSeconds(daemon.pid());
    for (auto _ : state) {
        ++edits;
        EditParts parts;
        auto start = Clock::now();
        if (!edit(daemon, edits % 2 == 0 ? 8 : 16, edits, &version, &parts)) {
            state.SkipWithError("edit failed");
            return;
        }
        const double t = seconds(start);
        EditParts bareParts;
        start = Clock::now();
        const bool bare = bareEdit(echo, clients, &bareParts);
        bareTimes.push_back(seconds(start));
        start = Clock::now();
        const bool notify = echo.exchange(kNotifyCall, kNotifyReply);
        notifyTimes.push_back(seconds(start));
        start = Clock::now();
        const bool unchanged = unchangedFetch(daemon, version);
        unchangedTimes.push_back(seconds(start));
        start = Clock::now();
        const bool unchangedEcho = echo.exchange(kFetchCall, kUnchangedFetchReply);
        unchangedBare.push_back(seconds(start));
        if (!bare || !notify || !unchangedEcho) {
            state.SkipWithError("echo failed");
            return;
        }
        if (!unchanged) {
            state.SkipWithError("a fetch without a change failed or copied");
            return;
        }
        editTimes.push_back(t);
        setTimes.push_back(parts.set);
        setBare.push_back(bareParts.set);
        phaseTimes.push_back(parts.notify);
        phaseBare.push_back(bareParts.notify);
        fetchTimes.push_back(parts.fetch);
        fetchBare.push_back(bareParts.fetch);
        state.SetIterationTime(t);
    }
    const double edit = median(editTimes);
    const double bare = median(bareTimes);
    state.counters["edit_us"] = edit * 1e6;
    state.counters["bare_us"] = bare * 1e6;
    state.counters["notify_us"] = median(notifyTimes) * 1e6;
    state.counters["set_us"] = median(setTimes) * 1e6;
    state.counters["set_bare_us"] = median(setBare) * 1e6;
    state.counters["phase_us"] = median(phaseTimes) * 1e6;
    state.counters["phase_bare_us"] = median(phaseBare) * 1e6;
    state.counters["fetch_us"] = median(fetchTimes) * 1e6;
    state.counters["fetch_bare_us"] = median(fetchBare) * 1e6;
    state.counters["unchanged_us"] = median(unchangedTimes) * 1e6;
    state.counters["unchanged_bare_us"] = median(unchangedBare) * 1e6;
    state.counters["fetch_bytes"] = static_cast<double>(gFetchReply.load());
    state.counters["daemon_cpu_us"] =
            (cpuSeconds(daemon.pid()) - cpuStart) / static_cast<double>(edits) * 1e6;
    state.counters["ratio"] = bare > 0 ? edit / bare : 0;
}
BENCHMARK(BM_Edit)->Arg(1)->Arg(4)->Arg(16)->UseManualTime()->Iterations(1000)->Unit(
        benchmark::kMicrosecond);

constexpr size_t kSenders = 8;
// 800 commands in flight at most, within the service's queue bound of 1,024 messages.
constexpr size_t kCommandsPerSender = 100;
// The service's answer to a command while its queue is full.
constexpr int32_t kQueueFull = -11;
constexpr size_t kFloorSamples = 500;

// Time per command with 8 threads sending, until every command reached every client (9
// registered); then, as its baseline in the same iteration, 9 bare notification round trips.
void BM_Throughput(benchmark::State& state) {
    Daemon daemon(kSenders + 1);
    Echo& echo = Echo::get();
    if (!daemon.ok() || !echo.ok()) {
        state.SkipWithError("daemon or echo peer did not start");
        return;
    }
    uint64_t total = 0;
    double commandTime = 0, floorTime = 0;
    const double cpuStart = cpuSeconds(daemon.pid());
    for (auto _ : state) {
        auto start = Clock::now();
        std::vector<std::thread> senders;
        std::atomic<bool> failed{false};
        for (size_t s = 0; s < kSenders; ++s) {
            senders.emplace_back([&, s] {
                for (size_t i = 0; i < kCommandsPerSender; ++i) {
                    const int32_t gain = (s * kCommandsPerSender + i) % 2 == 0 ? 8 : 16;
                    int32_t status;
                    while ((status = daemon.service().setNpeParam(editCommand(gain))) ==
                           kQueueFull) {
                        usleep(100);
                    }
                    if (status != 0) {
                        failed = true;
                        return;
                    }
                }
            });
        }
        for (std::thread& t : senders) {
            t.join();
        }
        total += kSenders * kCommandsPerSender;
        if (failed || !daemon.waitForEdits(total)) {
            state.SkipWithError("commands lost");
            return;
        }
        const double perCommand = seconds(start) / (kSenders * kCommandsPerSender);
        start = Clock::now();
        for (size_t i = 0; i < kFloorSamples; ++i) {
            if (!echo.exchange(kNotifyCall, kNotifyReply)) {
                state.SkipWithError("echo failed");
                return;
            }
        }
        floorTime += seconds(start) / kFloorSamples * (kSenders + 1);
        commandTime += perCommand;
        state.SetIterationTime(perCommand);
    }
    state.counters["commands/s"] = state.iterations() / commandTime;
    state.counters["floor/s"] = state.iterations() / floorTime;
    state.counters["ratio"] = floorTime / commandTime;
    state.counters["daemon_cpu_us"] =
            (cpuSeconds(daemon.pid()) - cpuStart) / static_cast<double>(total) * 1e6;
}
BENCHMARK(BM_Throughput)->UseManualTime()->Iterations(6)->Unit(benchmark::kMicrosecond);

// Exec of the daemon on root until the first registerClient returns.
double boot(const DeviceRoot& root) {
    const auto start = Clock::now();
    const pid_t pid = spawn({NMS_BENCH_DAEMON, root.path()}, -1, -1);
    ::android::hardware::setServiceSocketDir(root.socketDir());
    sp<INms> service;
    while (service == nullptr && seconds(start) < 10) {
        service = INms::getService("default");
        if (service == nullptr) {
            usleep(100);
        }
    }
    double elapsed = -1;
    sp<CountingCallbacks> client = new CountingCallbacks(nullptr);
    if (service != nullptr &&
        service->registerClient(client, NuvoraClientType::TYPE_0, 1000).isOk()) {
        elapsed = seconds(start);
    }
    service.clear();
    stopProcess(pid);
    return elapsed;
}

// Exec of a program (standard input from stdinFd when >= 0) until it exits with 0; negative on
// failure.
double run(const std::vector<std::string>& args, int stdinFd = -1) {
    const auto start = Clock::now();
    const pid_t pid = spawn(args, -1, stdinFd);
    int status = -1;
    if (pid > 0) {
        waitpid(pid, &status, 0);
    }
    const double t = seconds(start);
    return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
}

// The sqlite3 CLI importing the dump into a new file; negative on failure.
double import(const std::string& dump, const std::string& copy) {
    std::filesystem::remove(copy);
    const int in = open(dump.c_str(), O_RDONLY | O_CLOEXEC);
    const double t = run({"/usr/bin/sqlite3", copy}, in);
    close(in);
    return t;
}

// Argument 0: first boot (the database removed before each boot); 1: second boot (the database
// the previous boot left). Each iteration also times, as the baseline, the sqlite3 CLI importing
// a dump of the same rows into a new file, and the exec floors of both programs.
void BM_Boot(benchmark::State& state) {
    const bool second = state.range(0) == 1;
    DeviceRoot root;
    const std::string dump = root.path() + "dump.sql";
    const std::string copy = root.path() + "import.db";
    if (boot(root) < 0 ||
        std::system(("sqlite3 '" + root.database() + "' .dump > '" + dump + "'").c_str()) != 0) {
        state.SkipWithError("no database to dump (is the sqlite3 CLI installed?)");
        return;
    }
    std::vector<double> bootTimes, importTimes, floorTimes, cliFloorTimes;
    for (auto _ : state) {
        if (!second) {
            std::filesystem::remove(root.database());
        }
        const double t = boot(root);
        const double baseline = import(dump, copy);
        const double floor = run({NMS_BENCH_DAEMON, "--exit"});
        const double cliFloor = run({"/usr/bin/sqlite3", "-version"});
        if (t < 0 || baseline < 0 || floor < 0 || cliFloor < 0) {
            state.SkipWithError("boot, import or exec failed");
            return;
        }
        bootTimes.push_back(t);
        importTimes.push_back(baseline);
        floorTimes.push_back(floor);
        cliFloorTimes.push_back(cliFloor);
        state.SetIterationTime(t);
    }
    const double bootTime = median(bootTimes);
    const double importTime = median(importTimes);
    state.counters["boot_ms"] = bootTime * 1e3;
    state.counters["import_ms"] = importTime * 1e3;
    state.counters["ratio"] = importTime > 0 ? bootTime / importTime : 0;
    state.counters["exec_ms"] = median(floorTimes) * 1e3;
    state.counters["cli_exec_ms"] = median(cliFloorTimes) * 1e3;
}
BENCHMARK(BM_Boot)->ArgName("second")->Arg(0)->Arg(1)->UseManualTime()->Iterations(30)->Unit(
        benchmark::kMillisecond);

// Real time per iteration and the counters (the medians when repetitions are asked for) by
// function name, with "/<args>" for benchmarks that take arguments.
class NamedReporter : public benchmark::ConsoleReporter {
  public:
    struct Figures {
        double time = -1;
        std::map<std::string, double> counters;
    };

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) {
                name += "/" + run.run_name.args;
            }
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median) {
                mMedians.insert(name);
            }
            if (median || (run.run_type == Run::RT_Iteration && mMedians.count(name) == 0)) {
                Figures& f = mFigures[name];
                f.time = run.GetAdjustedRealTime();
                for (const auto& counter : run.counters) {
                    f.counters[counter.first] = counter.second.value;
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The figure, or -1 when the benchmark did not run.
    double at(const std::string& name, const std::string& counter = std::string()) const {
        auto it = mFigures.find(name);
        if (it == mFigures.end()) {
            return -1;
        }
        if (counter.empty()) {
            return it->second.time;
        }
        auto c = it->second.counters.find(counter);
        return c == it->second.counters.end() ? -1 : c->second;
    }

  private:
    std::set<std::string> mMedians;
    std::map<std::string, Figures> mFigures;
};

void printRatios(const NamedReporter& r) {
    auto line = [](const char* label, double value, double base, const char* target) {
        if (value > 0 && base > 0) {
            std::printf("  %-40s %10.2f / %10.2f = %5.2fx  (target %s)\n", label, value, base,
                        value / base, target);
        }
    };
    std::printf("\nMedians per iteration, against the baselines measured alongside:\n");
    for (const char* n : {"1", "4", "16"}) {
        const std::string name = std::string("BM_Edit/") + n;
        const std::string label = std::string("edit, ") + n + " client(s), us";
        line(label.c_str(), r.at(name, "edit_us"), r.at(name, "bare_us"), "<= 1.5x for 1 client");
    }
    // One edit with one client, call by call, each against the bare exchange of its own frames.
    const char* one = "BM_Edit/1";
    line("  setNpeParam (20 GEQ gains), us", r.at(one, "set_us"), r.at(one, "set_bare_us"),
         "<= 1.5x");
    line("  notification phase, us", r.at(one, "phase_us"), r.at(one, "phase_bare_us"), "none");
    char fetchLabel[64];
    std::snprintf(fetchLabel, sizeof(fetchLabel), "  getStoredParams(true, v), %.0f B, us",
                  r.at(one, "fetch_bytes"));
    line(fetchLabel, r.at(one, "fetch_us"), r.at(one, "fetch_bare_us"), "<= 1.3x");
    line("  getStoredParams, nothing changed, us", r.at(one, "unchanged_us"),
         r.at(one, "unchanged_bare_us"), "<= 1.2x");
    const double perClient = (r.at("BM_Edit/16", "edit_us") - r.at("BM_Edit/1", "edit_us")) / 15;
    const double notify = (r.at("BM_Edit/16", "notify_us") + r.at("BM_Edit/1", "notify_us")) / 2;
    line("each further client, us", perClient, notify, "<= 1.2x");
    for (const char* n : {"1", "4", "16"}) {
        const std::string name = std::string("BM_Edit/") + n;
        std::printf("  daemon CPU per edit, %2s client(s): %8.1f us\n", n,
                    r.at(name, "daemon_cpu_us"));
    }
    std::printf("  daemon CPU per command, 8 senders: %8.1f us\n",
                r.at("BM_Throughput", "daemon_cpu_us"));
    line("8 senders, commands/s against the floor", r.at("BM_Throughput", "commands/s"),
         r.at("BM_Throughput", "floor/s"), ">= 1.6x of before");
    line("first boot, ms", r.at("BM_Boot/second:0", "boot_ms"),
         r.at("BM_Boot/second:0", "import_ms"), "<= 2x");
    line("second boot, ms", r.at("BM_Boot/second:1", "boot_ms"),
         r.at("BM_Boot/second:1", "import_ms"), "<= 1.5x");
    // The same with each program's exec floor taken off both sides.
    const char* boots[][2] = {{"BM_Boot/second:0", "first boot beyond exec, ms"},
                              {"BM_Boot/second:1", "second boot beyond exec, ms"}};
    for (const auto& b : boots) {
        line(b[1], r.at(b[0], "boot_ms") - r.at(b[0], "exec_ms"),
             r.at(b[0], "import_ms") - r.at(b[0], "cli_exec_ms"), "none");
    }
    std::printf("  exec of the daemon / of the sqlite3 CLI: %.2f / %.2f ms\n",
                r.at("BM_Boot/second:0", "exec_ms"), r.at("BM_Boot/second:0", "cli_exec_ms"));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "--echo") == 0) {
        return serveEcho(3);
    }
    signal(SIGPIPE, SIG_IGN);
    ::android::hardware::configureRpcThreadpool(1, false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    NamedReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printRatios(reporter);
    return 0;
}
