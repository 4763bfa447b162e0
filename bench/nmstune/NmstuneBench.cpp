// Cost of the engineer's views, each a whole nmstune run as an engineer starts it, against
// `nmstune render` of the same file measured in the same run:
// - `nmstune report` of the sample file: target at most 2 times render;
// - `nmstune diff` of the sample and a sample-sized copy with one GEQ gain changed: target at
//   most 2.5 times render.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench/support/BenchSupport.h"

extern char** environ;

namespace {

using nuvora::bench_support::kSampleTuningFile;
using nuvora::bench_support::TempDir;

// Runs nmstune with its output thrown away; false when it could not run or failed with 2.
bool runNmstune(const std::vector<std::string>& args) {
    std::vector<std::string> all = {NMSTUNE_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return false;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) {
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) != 2;
}

// The files the runs read and write, made once.
struct Files {
    TempDir dir;
    std::string changed;
    std::string report;
    Files() {
        std::ifstream in(kSampleTuningFile);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t preset = text.find("<preset id=\"0\" type=\"geq\">");
        const size_t gain = text.find("gain=\"0\"", preset);
        if (preset != std::string::npos && gain != std::string::npos) {
            text.replace(gain, 8, "gain=\"24\"");
        }
        changed = dir.path() + "changed.xml";
        report = dir.path() + "report.html";
        std::ofstream(changed) << text;
    }
};

Files& files() {
    static Files f;
    return f;
}

void runEach(benchmark::State& state, const std::vector<std::string>& args) {
    for (auto _ : state) {
        if (!runNmstune(args)) {
            state.SkipWithError("nmstune failed");
            return;
        }
    }
}

void BM_Render(benchmark::State& state) {
    runEach(state, {"render", kSampleTuningFile});
}
BENCHMARK(BM_Render)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Report(benchmark::State& state) {
    runEach(state, {"report", kSampleTuningFile, "-o", files().report});
}
BENCHMARK(BM_Report)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Diff(benchmark::State& state) {
    runEach(state, {"diff", kSampleTuningFile, files().changed});
}
BENCHMARK(BM_Diff)->Unit(benchmark::kMillisecond)->UseRealTime();

void printRatio(const std::map<std::string, double>& times, const char* what, const char* subject,
                double target) {
    const auto s = times.find(subject);
    const auto b = times.find("BM_Render");
    if (s != times.end() && b != times.end() && b->second > 0) {
        std::printf("%s: %.2f times render (target at most %.1f)\n", what, s->second / b->second,
                    target);
    }
}

}  // namespace

int main(int argc, char** argv) {
    nuvora::bench_support::RatioReporter reporter;
    if (!nuvora::bench_support::runBenchmarks(argc, argv, reporter)) {
        return 1;
    }
    printRatio(reporter.times(), "report", "BM_Report", 2.0);
    printRatio(reporter.times(), "diff", "BM_Diff", 2.5);
    return 0;
}
