#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/common/TempDirectory.h"

namespace nuvora {
namespace bench_support {

constexpr const char* kSampleTuningFile = NMS_SOURCE_DIR "/etc/orb-default.xml";

// A fresh directory under the system's temporary directory, removed with its content. path()
// is empty when the directory could not be made.
class TempDir {
  public:
    TempDir() : mDir("nms-bench"), mPath(mDir.path().empty() ? "" : mDir.path() + "/") {}
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The directory, with a trailing slash.
    const std::string& path() const { return mPath; }

    void removeFile(const std::string& name) const {
        std::error_code ignored;
        if (!mPath.empty()) {
            std::filesystem::remove(mPath + name, ignored);
        }
    }

  private:
    nms::TempDirectory mDir;
    std::string mPath;
};

// Console output, plus the real time per iteration of each benchmark (the median when
// repetitions are asked for), for the ratios printed at the end.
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
                mTimes[name] = run.GetAdjustedRealTime();
            } else if (run.run_type == Run::RT_Iteration && mMedians.count(name) == 0) {
                mTimes[name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // By benchmark function name; a benchmark that failed or did not run is absent.
    const std::map<std::string, double>& times() const { return mTimes; }

  private:
    std::set<std::string> mMedians;
    std::map<std::string, double> mTimes;
};

// Runs the benchmarks the command line selects, reported through `reporter`. False for
// arguments the library does not know.
inline bool runBenchmarks(int argc, char** argv, RatioReporter& reporter) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return false;
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}

}  // namespace bench_support
}  // namespace nuvora
