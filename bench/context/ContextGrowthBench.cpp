// Growth of start-up and of "save all settings" with the number of profiles in the tuning file:
// at 5, 50, 500 and 1,500 profiles (files made by the generator from the sample),
// - first boot: the context manager's start-up on an empty database directory (parse,
//   repopulation, load);
// - second boot: the same start-up on the database the first boot left (load only);
// - save: SvContext::save() of the loaded context.
// At the end the cost per profile at each size is printed as a ratio to the cost per profile at
// 50 profiles; linear growth keeps the ratio at 1,500 profiles within 1.5.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "bench/support/BenchSupport.h"
#include "bench/support/TuningFileGenerator.h"
#include "core/context/SvContext.h"
#include "core/context/SvContextManager.h"

namespace nuvora {
namespace {

using bench_support::kSampleTuningFile;
using bench_support::TempDir;

constexpr int kBaseProfiles = 50;

// One generated tuning file per profile count, written once per run.
const std::string& tuningFile(const TempDir& dir, int profiles) {
    static std::map<int, std::string> files;
    auto it = files.find(profiles);
    if (it == files.end()) {
        const std::string path = dir.path() + "orb-" + std::to_string(profiles) + ".xml";
        std::ofstream(path) << bench_support::generateTuningFile(kSampleTuningFile, profiles);
        it = files.emplace(profiles, path).first;
    }
    return it->second;
}

TempDir& scratch() {
    static TempDir dir;
    return dir;
}

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The database directory of one profile count, emptied for a first boot.
std::string databaseDir(int profiles, bool fresh) {
    const std::string dir = scratch().path() + "db-" + std::to_string(profiles) + "/";
    std::error_code ignored;
    if (fresh) {
        std::filesystem::remove_all(dir, ignored);
    }
    std::filesystem::create_directories(dir, ignored);
    return dir;
}

bool started(SvContextManager& manager, benchmark::State& state) {
    SvContext* context = manager.getSvContext();
    if (context == nullptr || context->getNumOfProfiles() != state.range(0)) {
        state.SkipWithError("start-up failed");
        return false;
    }
    return true;
}

void BM_FirstBoot(benchmark::State& state) {
    const int profiles = static_cast<int>(state.range(0));
    const std::string& file = tuningFile(scratch(), profiles);
    for (auto _ : state) {
        const std::string dir = databaseDir(profiles, true);
        const auto start = std::chrono::steady_clock::now();
        SvContextManager manager(file, dir);
        state.SetIterationTime(seconds(start));
        if (!started(manager, state)) {
            return;
        }
    }
}

void BM_SecondBoot(benchmark::State& state) {
    const int profiles = static_cast<int>(state.range(0));
    const std::string& file = tuningFile(scratch(), profiles);
    const std::string dir = databaseDir(profiles, true);
    { SvContextManager first(file, dir); }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        SvContextManager manager(file, dir);
        state.SetIterationTime(seconds(start));
        if (!started(manager, state)) {
            return;
        }
    }
}

void BM_SaveAll(benchmark::State& state) {
    const int profiles = static_cast<int>(state.range(0));
    const std::string& file = tuningFile(scratch(), profiles);
    SvContextManager manager(file, databaseDir(profiles, true));
    if (!started(manager, state)) {
        return;
    }
    SvContext* context = manager.getSvContext();
    int32_t gain = 0;
    for (auto _ : state) {
        // An edit of the last profile, so that the save writes something new each time.
        context->setProfileGeqParameter(profiles - 1, GEQ_GAIN,
                                        ParameterValues::ValueList(20, gain++ % 2 == 0 ? 8 : 16));
        const auto start = std::chrono::steady_clock::now();
        context->save();
        state.SetIterationTime(seconds(start));
    }
}

#define GROWTH_SIZES \
    Arg(5)->Arg(50)->Arg(500)->Arg(1500)->UseManualTime()->Unit(benchmark::kMillisecond)
BENCHMARK(BM_FirstBoot)->GROWTH_SIZES->Iterations(3);
BENCHMARK(BM_SecondBoot)->GROWTH_SIZES->Iterations(3);
BENCHMARK(BM_SaveAll)->GROWTH_SIZES->Iterations(5);

// Time per iteration (the median when repetitions are asked for) by benchmark and argument.
class GrowthReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            const std::string& name = run.run_name.function_name;
            const std::string& args = run.run_name.args;
            // With --benchmark_repetitions the median stands for the benchmark.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                mMedians.insert(name + "/" + args);
                mTimes[name][args] = run.GetAdjustedRealTime();
            } else if (run.run_type == Run::RT_Iteration &&
                       mMedians.count(name + "/" + args) == 0) {
                mTimes[name][args] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatios() const {
        std::printf(
                "\nCost per profile relative to %d profiles (linear: 1.0; target at 1500: "
                "<= 1.5):\n",
                kBaseProfiles);
        for (const auto& benchmark : mTimes) {
            const auto base = benchmark.second.find(std::to_string(kBaseProfiles));
            if (base == benchmark.second.end()) {
                continue;
            }
            const double basePerProfile = base->second / kBaseProfiles;
            for (const auto& size : benchmark.second) {
                const double profiles = std::stod(size.first);
                std::printf("  %-14s %5s profiles: %8.3f ms, %.2fx per profile\n",
                            benchmark.first.c_str(), size.first.c_str(), size.second,
                            size.second / profiles / basePerProfile);
            }
        }
    }

  private:
    std::set<std::string> mMedians;
    std::map<std::string, std::map<std::string, double>> mTimes;
};

}  // namespace
}  // namespace nuvora

int main(int argc, char** argv) {
    // The service's debug log would dominate the figures.
    setenv("ANDROID_LOG_TAGS", "*:s", 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    nuvora::GrowthReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
