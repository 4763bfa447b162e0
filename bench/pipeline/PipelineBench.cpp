// Cost of translating the effective parameters of all seven devices into one command: a full
// pass (every translator of every device) against an incremental pass after one GEQ gain edit
// (only the pending translators). The incremental pass should cost at most 1/20 of the full one.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BenchSupport.h"
#include "core/command/SetParamCommand.h"
#include "core/model/DeviceData.h"
#include "core/model/DeviceTuning.h"
#include "core/model/GeqPreset.h"
#include "core/model/IeqPreset.h"
#include "core/model/Profile.h"
#include "core/model/ProfileEndpoint.h"
#include "core/model/Tuning.h"
#include "core/parser/TuningFileParser.h"
#include "core/pipeline/DeviceParameters.h"
#include "core/pipeline/ParameterTranslator.h"
#include "core/pipeline/ProfileParameters.h"

namespace nuvora {
namespace {

using Values = std::vector<int32_t>;

using bench_support::kSampleTuningFile;

// The entities the pipeline is loaded with, taken from the sample tuning file: profile 0 with
// its IEQ and GEQ presets and its endpoints, and for every port the tuning of the port's first
// device (by device name).
struct DataSet {
    TuningFileParser parser{kSampleTuningFile};
    Profile* profile = nullptr;
    IeqPreset* ieq = nullptr;
    GeqPreset* geq = nullptr;
    std::map<Endpoint, ProfileEndpoint*> endpoints;
    std::map<Port, Tuning*> tunings;

    // Empty when everything was found, otherwise what is missing.
    std::string error;

    DataSet() {
        DeviceData* data = parser.getDeviceData();
        if (data == nullptr) {
            error = std::string("cannot parse ") + kSampleTuningFile;
            return;
        }
        for (Profile* p : data->getProfiles()) {
            if (p->getProfileId() == 0) {
                profile = p;
            }
        }
        if (profile == nullptr) {
            error = "no profile 0";
            return;
        }
        for (IeqPreset* p : data->getIeqPresets()) {
            if (p->getType() == profile->getSelectedIeqPreset()) {
                ieq = p;
            }
        }
        for (GeqPreset* p : data->getGeqPresets()) {
            if (p->getProfileId() == profile->getSelectedGeqPreset()) {
                geq = p;
            }
        }
        for (ProfileEndpoint* e : data->getProfileEndpoints()) {
            if (e->getProfileId() == profile->getProfileId()) {
                endpoints[e->getEndpoint()] = e;
            }
        }
        std::map<std::string, std::string> deviceForPort;
        std::map<std::string, std::string> tuningForPort;
        for (DeviceTuning* d : data->getDeviceTunings()) {
            auto it = deviceForPort.find(d->getPort());
            if (it == deviceForPort.end() || d->getDevice() < it->second) {
                deviceForPort[d->getPort()] = d->getDevice();
                tuningForPort[d->getPort()] = d->getTuning();
            }
        }
        for (int32_t i = 0; i < kPortCount; ++i) {
            const Port port = static_cast<Port>(i);
            const auto name = tuningForPort.find(kPortNames[port]);
            for (Tuning* t : data->getTunings()) {
                if (name != tuningForPort.end() && t->getName() == name->second) {
                    tunings[port] = t;
                }
            }
        }
        if (ieq == nullptr || geq == nullptr || endpoints.size() != 3) {
            error = "profile 0 lacks a preset or an endpoint";
        }
    }
};

// The effective parameter sets and translators of the six output devices and the default
// device, wired and loaded the way the effect controller does it.
struct Pipeline {
    struct Output {
        AndroidDevice device;
        Port port;
    };
    // Ascending device order.
    static constexpr Output kOutputs[] = {
            {AUDIO_DEVICE_OUT_SPEAKER, Port::INTERNAL_SPEAKER},
            {AUDIO_DEVICE_OUT_WIRED_HEADPHONE, Port::HEADPHONE_PORT},
            {AUDIO_DEVICE_OUT_BLUETOOTH_A2DP, Port::BLUETOOTH},
            {AUDIO_DEVICE_OUT_HDMI, Port::HDMI},
            {AUDIO_DEVICE_OUT_USB_DEVICE, Port::USB},
            {AUDIO_DEVICE_OUT_REMOTE_SUBMIX, Port::MIRACAST},
    };

    DataSet data;
    std::map<AndroidDevice, std::unique_ptr<ParameterTranslator>> translators;
    std::unique_ptr<ProfileParameters> profileParams;
    std::vector<std::unique_ptr<DeviceParameters>> deviceParams;

    Pipeline() {
        if (!data.error.empty()) {
            return;
        }
        translators[AUDIO_DEVICE_OUT_DEFAULT] = std::make_unique<ParameterTranslator>();
        for (const Output& o : kOutputs) {
            translators[o.device] = std::make_unique<ParameterTranslator>();
        }
        profileParams =
                std::make_unique<ProfileParameters>(translators[AUDIO_DEVICE_OUT_DEFAULT].get());
        profileParams->setProfile(*data.profile);
        profileParams->setIeqPreset(*data.ieq);
        profileParams->setGeqPreset(*data.geq);
        for (const Output& o : kOutputs) {
            auto params = std::make_unique<DeviceParameters>(translators[o.device].get());
            params->setProfile(*data.profile);
            params->setProfileEndpoint(*data.endpoints[endpointForPort(o.port)]);
            if (data.tunings.count(o.port) != 0) {
                params->setTuning(*data.tunings[o.port]);
            }
            deviceParams.push_back(std::move(params));
        }
        // The first update after loading carries everything; start from an empty pending set.
        SetParamCommand first(AUDIO_DEVICE_OUT_DEFAULT);
        translatePending(first);
    }

    void translatePending(SetParamCommand& command) {
        for (auto& [device, translator] : translators) {
            command.setDeviceId(static_cast<int32_t>(device));
            translator->translatePending(command);
        }
    }

    void translateAll(SetParamCommand& command) {
        for (auto& [device, translator] : translators) {
            command.setDeviceId(static_cast<int32_t>(device));
            translator->translateAll(command);
        }
    }
};

void BM_FullPass(benchmark::State& state) {
    Pipeline pipeline;
    if (!pipeline.data.error.empty()) {
        state.SkipWithError(pipeline.data.error.c_str());
        return;
    }
    uint32_t entries = 0;
    for (auto _ : state) {
        SetParamCommand command(AUDIO_DEVICE_OUT_DEFAULT);
        pipeline.translateAll(command);
        entries = command.getParamCount();
        benchmark::DoNotOptimize(command.getBuffer().data());
    }
    state.counters["entries"] = entries;
    state.counters["time/entry"] = benchmark::Counter(
            entries, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FullPass);

// One user edit: a GEQ gain changes, the GEQ preset is applied again, and the pending pass of
// all seven devices builds the command.
void BM_IncrementalAfterGeqGainEdit(benchmark::State& state) {
    Pipeline pipeline;
    if (!pipeline.data.error.empty()) {
        state.SkipWithError(pipeline.data.error.c_str());
        return;
    }
    GeqPreset& geq = *pipeline.data.geq;
    Values gains = geq.values[GEQ_GAIN];
    if (gains.size() < 6) {
        state.SkipWithError("GEQ preset with fewer than six bands");
        return;
    }
    uint32_t entries = 0;
    for (auto _ : state) {
        gains[5] = gains[5] == 0 ? 8 : 0;
        geq.set(GEQ_GAIN, gains);
        pipeline.profileParams->setGeqPreset(geq);
        SetParamCommand command(AUDIO_DEVICE_OUT_DEFAULT);
        pipeline.translatePending(command);
        entries = command.getParamCount();
        benchmark::DoNotOptimize(command.getBuffer().data());
    }
    state.counters["entries"] = entries;
}
BENCHMARK(BM_IncrementalAfterGeqGainEdit);

}  // namespace
}  // namespace nuvora

int main(int argc, char** argv) {
    nuvora::bench_support::RatioReporter reporter;
    if (!nuvora::bench_support::runBenchmarks(argc, argv, reporter)) {
        return 1;
    }
    const auto& times = reporter.times();
    const auto full = times.find("BM_FullPass");
    const auto incremental = times.find("BM_IncrementalAfterGeqGainEdit");
    if (full != times.end() && incremental != times.end() && full->second > 0) {
        std::printf("incremental / full = %.4f (1/%.1f; target at most 1/20)\n",
                    incremental->second / full->second, full->second / incremental->second);
    }
    return 0;
}
