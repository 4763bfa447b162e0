// Cost of the facade's paths over the sample tuning file, each compared with a baseline in the
// same run:
// - one user edit (20 GEQ gains of the selected profile set through SvManager::setParameter, up
//   to the store commit) against one full send of the complete state (NpeController::
//   setNpeEffect); the edit should cost at most 1/10 of the full send;
// - the service's start-up on a device whose database does not exist yet (parse and
//   repopulate) against the start-up on the database that start-up left (signature unchanged).

#include <android/log.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <utils/String16.h>

#include "core/command/NpeEffect.h"
#include "core/context/SvContext.h"
#include "core/context/SvContextManager.h"
#include "core/facade/SvManager.h"
#include "core/pipeline/NpeController.h"

namespace nuvora {
namespace {

constexpr const char* kTuningFile = NMS_SOURCE_DIR "/etc/orb-default.xml";

// A fresh database directory, removed with its content.
class DatabaseDir {
  public:
    DatabaseDir() {
        std::string pattern = std::filesystem::temp_directory_path() / "nms-bench-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) {
            mPath = pattern + "/";
        }
    }
    ~DatabaseDir() {
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }
    const std::string& path() const { return mPath; }
    void removeDatabase() const {
        std::error_code ignored;
        std::filesystem::remove(mPath + "orb_sqlite3.db", ignored);
    }

  private:
    std::string mPath;
};

std::map<std::string, double> gTimes;

// Console output plus the real time per iteration of each benchmark, for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string& name = run.run_name.function_name;
            if (run.error_occurred) {
                continue;
            }
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                mMedians.insert(name);
                gTimes[name] = run.GetAdjustedRealTime();
            } else if (run.run_type == Run::RT_Iteration && mMedians.count(name) == 0) {
                gTimes[name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

  private:
    std::set<std::string> mMedians;
};

void BM_UserEditGeqGains(benchmark::State& state) {
    DatabaseDir dir;
    SvContextManager manager(kTuningFile, dir.path());
    SvManager service(manager);
    if (service.init() != 0) {
        state.SkipWithError("the service does not start on the sample file");
        return;
    }
    const int profile = service.getSelectedProfile();
    // Two curves in turn, so that every edit changes the effective values.
    std::vector<int32_t> gains[2] = {std::vector<int32_t>(20, 16), std::vector<int32_t>(20, -16)};
    int turn = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(service.setParameter(profile, 110, gains[turn]));
        turn ^= 1;
    }
}
BENCHMARK(BM_UserEditGeqGains);

void BM_FullSend(benchmark::State& state) {
    DatabaseDir dir;
    SvContextManager manager(kTuningFile, dir.path());
    SvContext* context = manager.getSvContext();
    if (context == nullptr) {
        state.SkipWithError("no context on the sample file");
        return;
    }
    NpeEffect effect(0, android::String16("SvService"));
    NpeController controller(2, effect);
    context->registerObserver(&controller);
    for (auto _ : state) {
        controller.setNpeEffect(effect, *context);
    }
    context->unregisterObserver(&controller);
}
BENCHMARK(BM_FullSend);

// Context manager and facade started on `dir`; destroyed outside the timed region.
void bootOnce(benchmark::State& state, const DatabaseDir& dir) {
    auto manager = std::make_unique<SvContextManager>(kTuningFile, dir.path());
    auto service = std::make_unique<SvManager>(*manager);
    if (service->init() != 0) {
        state.SkipWithError("the service does not start on the sample file");
    }
    state.PauseTiming();
    service.reset();
    manager.reset();
    state.ResumeTiming();
}

void BM_FirstBoot(benchmark::State& state) {
    DatabaseDir dir;
    for (auto _ : state) {
        state.PauseTiming();
        dir.removeDatabase();
        state.ResumeTiming();
        bootOnce(state, dir);
    }
}
BENCHMARK(BM_FirstBoot)->Unit(benchmark::kMillisecond);

void BM_SecondBoot(benchmark::State& state) {
    DatabaseDir dir;
    { SvContextManager firstBoot(kTuningFile, dir.path()); }
    for (auto _ : state) {
        bootOnce(state, dir);
    }
}
BENCHMARK(BM_SecondBoot)->Unit(benchmark::kMillisecond);

void printRatio(const char* what, const char* part, const char* whole, const char* target) {
    const auto p = gTimes.find(part);
    const auto w = gTimes.find(whole);
    if (p != gTimes.end() && w != gTimes.end() && w->second > 0 && p->second > 0) {
        std::printf("%s: %s / %s = %.4f (1/%.1f%s)\n", what, part, whole, p->second / w->second,
                    w->second / p->second, target);
    }
}

}  // namespace
}  // namespace nuvora

int main(int argc, char** argv) {
    // The service's log would drown the benchmark's output.
    __android_log_set_minimum_priority(ANDROID_LOG_SILENT);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    nuvora::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    nuvora::printRatio("user edit", "BM_UserEditGeqGains", "BM_FullSend", "; target at most 1/10");
    nuvora::printRatio("start-up", "BM_SecondBoot", "BM_FirstBoot", "");
    return 0;
}
