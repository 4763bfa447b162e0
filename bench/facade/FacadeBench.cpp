// Cost of the facade's paths over the sample tuning file, each compared with a baseline in the
// same run:
// - one user edit (20 GEQ gains of the selected profile set through SvManager::setParameter, up
//   to the store commit) against one full send of the complete state (NpeController::
//   setNpeEffect); the edit should cost at most 1/10 of the full send;
// - the service's start-up on a device whose database does not exist yet (parse and
//   repopulate) against the start-up on the database that start-up left (signature unchanged).

#include <android/log.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <utils/String16.h>

#include "bench/support/BenchSupport.h"
#include "core/command/NpeEffect.h"
#include "core/context/SvContext.h"
#include "core/context/SvContextManager.h"
#include "core/facade/SvManager.h"
#include "core/pipeline/NpeController.h"

namespace nuvora {
namespace {

using bench_support::kSampleTuningFile;
using bench_support::TempDir;

void BM_UserEditGeqGains(benchmark::State& state) {
    TempDir dir;
    SvContextManager manager(kSampleTuningFile, dir.path());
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
    TempDir dir;
    SvContextManager manager(kSampleTuningFile, dir.path());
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
void bootOnce(benchmark::State& state, const TempDir& dir) {
    auto manager = std::make_unique<SvContextManager>(kSampleTuningFile, dir.path());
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
    TempDir dir;
    for (auto _ : state) {
        state.PauseTiming();
        dir.removeFile("orb_sqlite3.db");
        state.ResumeTiming();
        bootOnce(state, dir);
    }
}
BENCHMARK(BM_FirstBoot)->Unit(benchmark::kMillisecond);

void BM_SecondBoot(benchmark::State& state) {
    TempDir dir;
    { SvContextManager firstBoot(kSampleTuningFile, dir.path()); }
    for (auto _ : state) {
        bootOnce(state, dir);
    }
}
BENCHMARK(BM_SecondBoot)->Unit(benchmark::kMillisecond);

void printRatio(const std::map<std::string, double>& times, const char* what, const char* part,
                const char* whole, const char* target) {
    const auto p = times.find(part);
    const auto w = times.find(whole);
    if (p != times.end() && w != times.end() && w->second > 0 && p->second > 0) {
        std::printf("%s: %s / %s = %.4f (1/%.1f%s)\n", what, part, whole, p->second / w->second,
                    w->second / p->second, target);
    }
}

}  // namespace
}  // namespace nuvora

int main(int argc, char** argv) {
    // The service's log would drown the benchmark's output.
    __android_log_set_minimum_priority(ANDROID_LOG_SILENT);
    nuvora::bench_support::RatioReporter reporter;
    if (!nuvora::bench_support::runBenchmarks(argc, argv, reporter)) {
        return 1;
    }
    nuvora::printRatio(reporter.times(), "user edit", "BM_UserEditGeqGains", "BM_FullSend",
                       "; target at most 1/10");
    nuvora::printRatio(reporter.times(), "start-up", "BM_SecondBoot", "BM_FirstBoot", "");
    return 0;
}
