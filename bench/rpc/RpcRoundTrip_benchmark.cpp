// Round trips between two processes: calls of INms through the RPC stand-in against a bare
// Unix-socket ping-pong that moves the same bytes each way. At the end the ratios RPC / bare are
// printed.
//
// The same binary is both sides: started with --rpc-service or --bare-echo it serves.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <vendor/nuvora/hardware/nms/1.0/INms.h>

#include "bench/support/PeerIo.h"
#include "platform/hidl/FrameHeader.h"
#include "platform/hidl/HidlTransportSupport.h"
#include "platform/hidl/ServiceManagement.h"
#include "tests/support/ImmediateNms.h"
#include "tools/common/TempDirectory.h"

// Runs as one of three peers when the first argument asks for it, and otherwise as the benchmark
// process, which starts those peers by spawning its own executable. An RPC peer reports "ready"
// through a pipe put in place of its stdout, and the benchmark goes on only after reading that;
// the bare peer gets its socket as descriptor 3. The bare benchmarks take their message sizes from
// the constants below, so each has the byte counts of the RPC call it is compared with. One
// service process is shared by the RPC benchmarks that call out, and the reporter pairs the times
// by benchmark name after the run.
extern char** environ;

namespace {

using ::nuvora::bench_support::readFully;
using ::nuvora::bench_support::stopProcess;
using ::nuvora::bench_support::writeFully;

using ::nuvora::testing_support::ImmediateNms;

using ::android::sp;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::Void;
using namespace ::vendor::nuvora::hardware::nms::V1_0;

constexpr size_t kHeader = ::android::hardware::FrameHeader::kSize;
constexpr size_t kToken = 4 + 36;  // the INms descriptor, 36 bytes, and its length

constexpr size_t kCallbacksToken = 4 + 48;  // the INmsCallbacks descriptor, padded, and its length
// The notification of the fan-out benchmark.
constexpr size_t kUpdateBytes = 64;

// The bytes of a getNpeEnabled call and reply, and of a getNpeParam with n query bytes.
constexpr size_t kSmallCall = kHeader + kToken;
constexpr size_t kSmallReply = kHeader + 4 + 4;
// For n = 4096 this is the header plus 40 + 4 + 4096 = 4140 bytes; the reply below is the header
// plus 12 + 4096 = 4108.
constexpr size_t vecCall(size_t n) {
    return kHeader + kToken + 4 + n;
}
constexpr size_t vecReply(size_t n) {
    return kHeader + 4 + 4 + 4 + n;
}

// Registration comes before the ready line, because the parent looks the service up as soon as it
// has read it. On failure the process exits without printing, which the parent sees as end of
// file.
int serveRpc(const char* socketDir) {
    ::android::hardware::setServiceSocketDir(socketDir);
    sp<ImmediateNms> service = new ImmediateNms();
    ::android::hardware::configureRpcThreadpool(1, true);
    if (service->registerAsService("default") != ::android::OK) {
        return 1;
    }
    printf("ready\n");
    // Stdout is a pipe here and so fully buffered; without the flush the line would stay in this
    // process while the parent waits for it.
    fflush(stdout);
    ::android::hardware::joinRpcThreadpool();
    return 0;
}

// Ignores the data and returns at once, so that the fan-out time is that of the transport and not
// of a client's work.
class NullCallbacks : public INmsCallbacks {
  public:
    Return<void> onNpeParamUpdate(const hidl_vec<uint8_t>&) override { return Void(); }
};

// The client of the fan-out benchmark: registers a callback with the benchmark process's
// service and serves the notifications on its pool.
int serveClient(const char* socketDir) {
    ::android::hardware::setServiceSocketDir(socketDir);
    // BM_Rpc_FanOutPerClient registers this name in the parent before it spawns the client.
    sp<INms> service = INms::getService("fanout");
    sp<NullCallbacks> callbacks = new NullCallbacks();
    if (service == nullptr ||
        !service->registerClient(callbacks, NuvoraClientType::TYPE_0, 1).isOk()) {
        return 1;
    }
    // Printed only after registerClient has returned, since the parent takes the registered
    // callback from its service right after reading this.
    printf("ready\n");
    fflush(stdout);
    ::android::hardware::joinRpcThreadpool();
    return 0;
}

// Reads callSize bytes and answers replySize bytes until the socket closes.
int serveBare(int fd, size_t callSize, size_t replySize) {
    // One buffer serves both directions, so it needs the larger size; the reply is whatever bytes
    // it holds, as only their number matters.
    std::vector<uint8_t> buffer(std::max(callSize, replySize));
    while (readFully(fd, buffer.data(), callSize) && writeFully(fd, buffer.data(), replySize)) {
    }
    return 0;
}

// Starts this executable with the given arguments and returns its pid, or -1 on failure. A
// descriptor of -1 means that nothing is passed in that place.
pid_t spawnSelf(const std::vector<std::string>& args, int childFd, int stdoutFd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (childFd >= 0) {
        // The duplicate does not inherit close-on-exec, so descriptor 3 stays open in the child
        // although the socket pair was created with that flag.
        posix_spawn_file_actions_adddup2(&actions, childFd, 3);
    }
    if (stdoutFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    }
    // Resolved in the parent, so the spawn does not depend on the name or working directory the
    // benchmark was started with.
    std::string self = std::filesystem::read_symlink("/proc/self/exe");
    // The array only points into self and args, which both live until posix_spawn has returned.
    std::vector<char*> argv = {const_cast<char*>(self.c_str())};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The RPC service process, started once for all RPC benchmarks.
struct RpcPeer {
    // Socket paths are short: under /tmp whatever TMPDIR is.
    const nms::TempDirectory temp{"nms-bench", "/tmp"};
    std::string dir;
    pid_t pid = -1;
    sp<INms> service;

    // Every early return leaves service null, which the benchmarks check before they make a call.
    RpcPeer() {
        dir = temp.path();
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        pid = spawnSelf({"--rpc-service", dir}, -1, out[1]);
        // The parent's copy of the write end has to go, or the read below would never see end of
        // file if the child exits without printing.
        close(out[1]);
        char line[16] = {};
        // Blocks until the child prints or exits. Reading one byte less than the array holds keeps
        // the text zero-terminated for the comparison.
        ssize_t got = read(out[0], line, sizeof(line) - 1);
        close(out[0]);
        if (got <= 0 || strncmp(line, "ready", 5) != 0) {
            return;
        }
        ::android::hardware::setServiceSocketDir(dir);
        service = INms::getService("default");
    }
    // The proxy is released while its process still runs. The temp member is destroyed after this
    // body, so the directory object outlives the stop.
    ~RpcPeer() {
        service.clear();
        stopProcess(pid);
    }
};

// Kept apart from rpcPeer() so that callers can see whether a peer exists, or drop it, without
// starting one.
std::unique_ptr<RpcPeer>& rpcPeerSlot() {
    static std::unique_ptr<RpcPeer> peer;
    return peer;
}

// Starts the service on first use, so a run filtered to the bare benchmarks spawns none. A failed
// start stays in the slot and is not tried again.
RpcPeer& rpcPeer() {
    if (rpcPeerSlot() == nullptr) {
        rpcPeerSlot().reset(new RpcPeer());
    }
    return *rpcPeerSlot();
}

// Each call has its own peer, started and stopped outside the timed loop.
void bareRoundTrip(benchmark::State& state, size_t callSize, size_t replySize) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        state.SkipWithError("socketpair failed");
        return;
    }
    // Both sides must agree on the sizes: the peer answers only after callSize bytes, and this
    // side waits for exactly replySize.
    pid_t pid = spawnSelf({"--bare-echo", std::to_string(callSize), std::to_string(replySize)},
                          fds[1], -1);
    // With this end left open here, a peer that died would not show as end of file and the read
    // would hang.
    close(fds[1]);
    std::vector<uint8_t> call(callSize, 0x5A);
    std::vector<uint8_t> reply(replySize);
    for (auto _ : state) {
        if (!writeFully(fds[0], call.data(), callSize) ||
            !readFully(fds[0], reply.data(), replySize)) {
            state.SkipWithError("bare peer failed");
            break;
        }
        benchmark::DoNotOptimize(reply.data());
    }
    // Closing the socket makes the peer's next read fail, which ends its loop.
    close(fds[0]);
    stopProcess(pid);
}

void BM_Bare_Small(benchmark::State& state) {
    bareRoundTrip(state, kSmallCall, kSmallReply);
}

// The small call measured against the bare ping-pong.
void callGetNpeEnabled(benchmark::State& state, const sp<INms>& service) {
    for (auto _ : state) {
        Return<bool> enabled = service->getNpeEnabled();
        if (!enabled.isOk()) {
            state.SkipWithError("call failed");
            break;
        }
        benchmark::DoNotOptimize(enabled.withDefault(false));
    }
}

void BM_Rpc_GetNpeEnabled(benchmark::State& state) {
    // The first use may start the service process; that happens before the timed loop and is not
    // measured.
    sp<INms> service = rpcPeer().service;
    if (service == nullptr) {
        state.SkipWithError("no RPC service");
        return;
    }
    callGetNpeEnabled(state, service);
}

void BM_Bare_Vec(benchmark::State& state) {
    size_t n = static_cast<size_t>(state.range(0));
    bareRoundTrip(state, vecCall(n), vecReply(n));
    // Counts the payload once each way, without headers: 1000 iterations of 4096 bytes give
    // 8192000. The RPC counterpart counts the same way.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * state.range(0));
}

void BM_Rpc_GetNpeParam(benchmark::State& state) {
    sp<INms> service = rpcPeer().service;
    if (service == nullptr) {
        state.SkipWithError("no RPC service");
        return;
    }
    hidl_vec<uint8_t> query(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // Reset in each iteration, so that a reply callback that did not run is noticed below.
        size_t got = 0;
        Return<void> result = service->getNpeParam(
                query, [&](int32_t, const hidl_vec<uint8_t>& reply) { got = reply.size(); });
        // The bare baseline assumes a reply payload as long as the query; another length would
        // make the ratio compare different amounts.
        if (!result.isOk() || got != query.size()) {
            state.SkipWithError("call failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * state.range(0));
}

// A client that registered a callback, as every real client does: the pool watches its
// connection between calls, which costs two more epoll_ctl calls per round trip.
void BM_Rpc_GetNpeEnabled_Registered(benchmark::State& state) {
    sp<INms> service = rpcPeer().service;
    // Static, so that repeated runs of this function register the same object and it lives on
    // between them.
    static sp<NullCallbacks> callbacks = new NullCallbacks();
    if (service == nullptr ||
        !service->registerClient(callbacks, NuvoraClientType::TYPE_0, 1).isOk()) {
        state.SkipWithError("no RPC service");
        return;
    }
    callGetNpeEnabled(state, service);
}

void BM_Bare_Update(benchmark::State& state) {
    // The call is the header plus 52 + 4 + 64 = 120 bytes.
    bareRoundTrip(state, kHeader + kCallbacksToken + 4 + kUpdateBytes, kHeader + 4);
}

// One notification of a service to a client that registered: the call the fan-out makes once
// per client, over a connection the service accepted.
void BM_Rpc_FanOutPerClient(benchmark::State& state) {
    const nms::TempDirectory temp("nms-bench", "/tmp");
    const std::string dir = temp.path();
    ::android::hardware::setServiceSocketDir(dir);
    static sp<ImmediateNms> local = new ImmediateNms();
    // Must precede the spawn, since the client looks the service up as soon as it starts.
    if (local->registerAsService("fanout") != ::android::OK) {
        state.SkipWithError("cannot serve");
        return;
    }
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        state.SkipWithError("pipe failed");
        return;
    }
    pid_t pid = spawnSelf({"--rpc-client", dir}, -1, out[1]);
    close(out[1]);
    char line[16] = {};
    ssize_t got = read(out[0], line, sizeof(line) - 1);
    close(out[0]);
    sp<INmsCallbacks> client = local->client;
    if (got <= 0 || strncmp(line, "ready", 5) != 0 || client == nullptr) {
        state.SkipWithError("no client");
        stopProcess(pid);
        return;
    }
    hidl_vec<uint8_t> update(kUpdateBytes);
    for (auto _ : state) {
        if (!client->onNpeParamUpdate(update).isOk()) {
            state.SkipWithError("notification failed");
            break;
        }
    }
    client.clear();
    // Cleared so that the next run of this function cannot mistake this run's client for a newly
    // registered one.
    local->client.clear();
    stopProcess(pid);
    // The socket directory is shared by the whole process and was changed above. Without a peer
    // there is nothing to restore, as RpcPeer sets it itself.
    if (rpcPeerSlot() != nullptr) {
        ::android::hardware::setServiceSocketDir(rpcPeerSlot()->dir);
    }
}

// Real time is needed because the peer's share of a round trip is not in this process's CPU time.
// It also adds the "/real_time" that printRatios looks for.
BENCHMARK(BM_Bare_Small)->UseRealTime();
BENCHMARK(BM_Rpc_GetNpeEnabled)->UseRealTime();
BENCHMARK(BM_Bare_Vec)->Arg(4096)->Arg(65536)->UseRealTime();
BENCHMARK(BM_Rpc_GetNpeParam)->Arg(4096)->Arg(65536)->UseRealTime();
BENCHMARK(BM_Bare_Update)->UseRealTime();
BENCHMARK(BM_Rpc_FanOutPerClient)->UseRealTime();
// Last: once registered, the connection stays watched.
BENCHMARK(BM_Rpc_GetNpeEnabled_Registered)->UseRealTime();

// Prints as usual and keeps each benchmark's time per iteration for the ratios.
// With repetitions the medians are compared.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // A failed benchmark leaves no time, so its ratio is not printed.
            if (run.error_occurred) {
                continue;
            }
            // Single runs overwrite each other until a median arrives: for 12, 10 and 14 the entry
            // ends at 14, then the median sets it to 12.
            if (run.run_type == Run::RT_Iteration && medians.count(run.benchmark_name()) == 0) {
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
            } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                // For an aggregate, benchmark_name() would end in "_median" and miss the names in
                // the pairs; run_name has no such suffix.
                std::string name = run.run_name.str();
                medians.insert(name);
                times[name] = run.GetAdjustedRealTime();
            }
        }
    }

    void printRatios() const {
        const std::pair<const char*, const char*> pairs[] = {
                {"BM_Rpc_GetNpeEnabled/real_time", "BM_Bare_Small/real_time"},
                {"BM_Rpc_GetNpeParam/4096/real_time", "BM_Bare_Vec/4096/real_time"},
                {"BM_Rpc_GetNpeParam/65536/real_time", "BM_Bare_Vec/65536/real_time"},
                {"BM_Rpc_GetNpeEnabled_Registered/real_time", "BM_Bare_Small/real_time"},
                {"BM_Rpc_FanOutPerClient/real_time", "BM_Bare_Update/real_time"},
        };
        printf("\nRatio RPC / bare socket (same bytes each way):\n");
        for (const auto& pair : pairs) {
            auto rpc = times.find(pair.first);
            auto bare = times.find(pair.second);
            // Pairs with a side filtered out or failed are left out. Times of 24 and 8 print as
            // 3.00.
            if (rpc != times.end() && bare != times.end() && bare->second > 0) {
                printf("  %-44s %6.2f\n", pair.first, rpc->second / bare->second);
            }
        }
    }

  private:
    std::map<std::string, double> times;
    std::set<std::string> medians;
};

}  // namespace

int main(int argc, char** argv) {
    // The peer modes are handled before the benchmark library sees the arguments, so a peer never
    // runs benchmarks itself.
    if (argc == 3 && strcmp(argv[1], "--rpc-service") == 0) {
        return serveRpc(argv[2]);
    }
    if (argc == 3 && strcmp(argv[1], "--rpc-client") == 0) {
        return serveClient(argv[2]);
    }
    if (argc == 4 && strcmp(argv[1], "--bare-echo") == 0) {
        // Descriptor 3 is where spawnSelf places the child's socket.
        return serveBare(3, strtoul(argv[2], nullptr, 10), strtoul(argv[3], nullptr, 10));
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    // Stops the service process here, not during the destruction of statics after main.
    rpcPeerSlot().reset();
    benchmark::Shutdown();
    return 0;
}
