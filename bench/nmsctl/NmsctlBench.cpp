// The operator's client end to end and one edit over the RPC, each against a baseline measured
// in the same run:
//   - one `nmsctl set` (process start to exit) against one `nmsctl status`;
//   - one edit (command sent, its notification received, getStoredParams(true, v) returned)
//     against three bare Unix-socket round trips that move the same bytes each way.
// The same binary is the daemon (--daemon ROOT) and the bare echo peer (--bare-echo SIZES...).
// Runs each benchmark 10 times in random order and compares the medians.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <vendor/nuvora/hardware/nms/1.0/INms.h>
#include <vendor/nuvora/hardware/nms/1.0/INmsCallbacks.h>

#include "bench/support/BenchSupport.h"
#include "bench/support/PeerIo.h"
#include "bench/support/Spawn.h"
#include "core/context/SvContextManager.h"
#include "daemon/ServiceMain.h"
#include "platform/hidl/ServiceManagement.h"

extern char** environ;

namespace {

using ::nuvora::bench_support::median;
using ::nuvora::bench_support::spawn;

using ::nuvora::bench_support::readFully;
using ::nuvora::bench_support::writeFully;

using ::android::sp;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::Void;
using namespace ::vendor::nuvora::hardware::nms::V1_0;
using namespace std::chrono_literals;

// Frame header and the descriptor token (length word and text, padded to 4) of the transport.
constexpr size_t kHeader = 24;
size_t token(const char* descriptor) {
    return 4 + ((strlen(descriptor) + 3) / 4) * 4;
}

std::string self() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

int waitExit(pid_t pid) {
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Lets a caller wait for the notification of its own command: other clients' notices (the
// leaving of an earlier nmsctl, say) may arrive in between.
class CommandCallbacks : public INmsCallbacks {
  public:
    Return<void> onNpeParamUpdate(const hidl_vec<uint8_t>& buffer) override {
        std::lock_guard<std::mutex> guard(mMutex);
        if (std::vector<uint8_t>(buffer.begin(), buffer.end()) == mExpected) {
            mArrived = true;
            mChanged.notify_all();
        }
        return Void();
    }
    void expect(const std::vector<uint8_t>& buffer) {
        std::lock_guard<std::mutex> guard(mMutex);
        mExpected = buffer;
        mArrived = false;
    }
    // False when the expected buffer did not arrive within 5 s.
    bool wait() {
        std::unique_lock<std::mutex> guard(mMutex);
        return mChanged.wait_for(guard, 5s, [&] { return mArrived; });
    }

  private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<uint8_t> mExpected;
    bool mArrived = false;
};

constexpr auto kDecoder = static_cast<NuvoraClientType>(4);

// The daemon over a temporary device root holding the sample tuning file, started once.
struct Daemon {
    nuvora::bench_support::TempDir dir;
    pid_t pid = -1;
    std::string root;

    Daemon() {
        root = dir.path() + "root";
        std::error_code ec;
        std::filesystem::create_directories(root + "/vendor/etc/nuvora", ec);
        std::filesystem::create_directories(root + "/data/vendor/media", ec);
        std::filesystem::copy_file(nuvora::bench_support::kSampleTuningFile,
                                   root + "/vendor/etc/nuvora/orb-default.xml", ec);
        pid = spawn({self(), "--daemon", root});
        ::android::hardware::setServiceSocketDir(root + "/dev/socket/hwbinder");
        for (int i = 0; i < 500 && service == nullptr; ++i) {
            std::this_thread::sleep_for(10ms);
            service = INms::getService("default");
        }
        // The first registration starts the service up and fills the store; a decoder client
        // saves nothing when it leaves.
        if (service != nullptr) {
            sp<CommandCallbacks> first = new CommandCallbacks();
            service->registerClient(first, kDecoder, 0x4241);
            service->unregisterClient(first, kDecoder, 0x4241);
        }
    }
    ~Daemon() {
        service.clear();
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    sp<INms> service;
};

Daemon& daemon() {
    static Daemon* instance = new Daemon();
    return *instance;
}

void runNmsctl(benchmark::State& state, const std::vector<std::string>& args) {
    if (daemon().service == nullptr) {
        state.SkipWithError("no daemon");
        return;
    }
    std::vector<std::string> argv = {NMSCTL_PATH, "--root", daemon().root};
    argv.insert(argv.end(), args.begin(), args.end());
    for (auto _ : state) {
        if (waitExit(spawn(argv)) != 0) {
            state.SkipWithError("nmsctl failed");
            break;
        }
    }
}

void BM_NmsctlStatus(benchmark::State& state) {
    runNmsctl(state, {"status"});
}

void BM_NmsctlSet(benchmark::State& state) {
    // A real change every time: the value alternates.
    int value = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> args = {"set", "107", std::to_string(3 + (value++ & 1))};
        state.ResumeTiming();
        std::vector<std::string> argv = {NMSCTL_PATH, "--root", daemon().root};
        argv.insert(argv.end(), args.begin(), args.end());
        if (waitExit(spawn(argv)) != 0) {
            state.SkipWithError("nmsctl set failed");
            break;
        }
    }
}

std::vector<uint8_t> editCommand(int32_t value) {
    const int32_t words[] = {0, 0, 107, value};
    std::vector<uint8_t> out(4 + sizeof(words), 0);
    out[3] = 1;
    memcpy(out.data() + 4, words, sizeof(words));
    return out;
}

// The bytes of the three frames of an edit each way, measured from a real store.
struct EditSizes {
    size_t commandCall, commandReply, noticeCall, noticeReply, storeCall, storeReply;
};

EditSizes editSizes(const sp<INms>& service) {
    size_t payload = 0;
    service->getStoredParams(false, 0,
                             [&](bool, const hidl_vec<int32_t>& versions,
                                 const hidl_vec<KeyValue_AudioDevice_NpeParamCache>& devices) {
                                 payload = 4 + 4 + 4 * versions.size() + 4;
                                 for (const auto& d : devices) {
                                     payload += 4 + 4;
                                     for (const auto& p : d.value.params) {
                                         payload += 4 + 4 + 4 + 4 * p.value.values.size();
                                     }
                                 }
                             });
    const size_t command = editCommand(0).size();
    return {kHeader + token(INms::descriptor) + 4 + command,
            kHeader + 4 + 4,
            kHeader + token(INmsCallbacks::descriptor) + 4 + command,
            kHeader + 4,
            kHeader + token(INms::descriptor) + 4 + 4,
            kHeader + 4 + payload};
}

void BM_EditOverRpc(benchmark::State& state) {
    const sp<INms>& service = daemon().service;
    static sp<CommandCallbacks> callbacks = new CommandCallbacks();
    if (service == nullptr || !service->registerClient(callbacks, kDecoder, 0x4242).isOk()) {
        state.SkipWithError("no daemon");
        return;
    }
    int32_t version = 0;
    int32_t value = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> command = editCommand(5 + (value++ & 1));
        callbacks->expect(command);
        if (static_cast<int32_t>(service->setNpeParam(command)) != 0 || !callbacks->wait()) {
            state.SkipWithError("edit failed");
            break;
        }
        bool copied = false;
        service->getStoredParams(true, version,
                                 [&](bool c, const hidl_vec<int32_t>& v,
                                     const hidl_vec<KeyValue_AudioDevice_NpeParamCache>&) {
                                     copied = c;
                                     version = v.size() == 1 ? v[0] : version;
                                 });
        if (!copied) {
            state.SkipWithError("store did not change");
            break;
        }
    }
    service->unregisterClient(callbacks, kDecoder, 0x4242);
}

// Reads each call size and answers its reply size, round after round, until the socket closes.
int serveBare(int fd, const std::vector<size_t>& sizes) {
    size_t largest = 0;
    for (size_t s : sizes) {
        largest = std::max(largest, s);
    }
    std::vector<uint8_t> buffer(largest);
    for (;;) {
        for (size_t i = 0; i + 1 < sizes.size(); i += 2) {
            if (!readFully(fd, buffer.data(), sizes[i]) ||
                !writeFully(fd, buffer.data(), sizes[i + 1])) {
                return 0;
            }
        }
    }
}

void BM_ThreeBareRoundTrips(benchmark::State& state) {
    if (daemon().service == nullptr) {
        state.SkipWithError("no daemon");
        return;
    }
    const EditSizes e = editSizes(daemon().service);
    const std::vector<size_t> sizes = {e.commandCall, e.commandReply, e.noticeCall,
                                       e.noticeReply, e.storeCall,    e.storeReply};
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        state.SkipWithError("socketpair failed");
        return;
    }
    std::vector<std::string> args = {self(), "--bare-echo"};
    for (size_t s : sizes) {
        args.push_back(std::to_string(s));
    }
    const pid_t pid = spawn(args, fds[1]);
    close(fds[1]);
    std::vector<uint8_t> buffer(std::max(e.storeReply, e.noticeCall), 0x5A);
    for (auto _ : state) {
        for (size_t i = 0; i + 1 < sizes.size(); i += 2) {
            if (!writeFully(fds[0], buffer.data(), sizes[i]) ||
                !readFully(fds[0], buffer.data(), sizes[i + 1])) {
                state.SkipWithError("bare peer failed");
                break;
            }
        }
    }
    state.counters["store_reply_bytes"] = static_cast<double>(e.storeReply);
    close(fds[0]);
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

BENCHMARK(BM_NmsctlStatus)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NmsctlSet)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeBareRoundTrips)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditOverRpc)->UseRealTime()->Unit(benchmark::kMicrosecond);

void printRatio(const std::map<std::string, double>& times, const char* what, const char* part,
                const char* base) {
    auto p = times.find(part);
    auto b = times.find(base);
    if (p != times.end() && b != times.end() && b->second > 0) {
        printf("%s: %s / %s = %.2f\n", what, part, base, p->second / b->second);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "--daemon") == 0) {
        const std::string root = argv[2];
        ::android::hardware::setServiceSocketDir(root + "/dev/socket/hwbinder");
        static nuvora::SvContextManager* contextManager = new nuvora::SvContextManager(
                root + "/vendor/etc/nuvora/orb-default.xml", root + "/data/vendor/media/");
        return nms::runService(contextManager);
    }
    if (argc >= 4 && strcmp(argv[1], "--bare-echo") == 0) {
        std::vector<size_t> sizes;
        for (int i = 2; i < argc; ++i) {
            sizes.push_back(strtoul(argv[i], nullptr, 10));
        }
        return serveBare(3, sizes);
    }
    // On a shared machine the load drifts during a run: by default every benchmark is repeated
    // in random order and the medians are compared. Options given on the command line win.
    std::vector<char*> args(argv, argv + argc);
    static char repetitions[] = "--benchmark_repetitions=10";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    args.insert(args.begin() + 1, {repetitions, interleaving, aggregates});
    int count = static_cast<int>(args.size());
    nuvora::bench_support::RatioReporter reporter;
    if (!nuvora::bench_support::runBenchmarks(count, args.data(), reporter)) {
        return 1;
    }
    printf("\n");
    printRatio(reporter.times(), "nmsctl end to end", "BM_NmsctlSet", "BM_NmsctlStatus");
    printRatio(reporter.times(), "edit over the RPC (at most 2)", "BM_EditOverRpc",
               "BM_ThreeBareRoundTrips");
    if (daemon().pid > 0) {
        kill(daemon().pid, SIGTERM);
        waitpid(daemon().pid, nullptr, 0);
    }
    return 0;
}
