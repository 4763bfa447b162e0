// The parameter channel on a full parameter set as the service sends it after start-up: seven
// devices, 246 entries of 1 to 40 values. Each benchmark has its baseline in the same run; compare
// the pairs as ratios.
#include <stdint.h>

#include <map>
#include <mutex>
#include <vector>

#include <benchmark/benchmark.h>
#include <utils/KeyedVector.h>
#include <utils/String16.h>

#include "core/command/NpeEffect.h"
#include "core/command/NpeParameter.h"
#include "core/command/SetParamCommand.h"
#include "paramstore/EffectParamParser.h"
#include "paramstore/NpeParamStore.h"

namespace nuvora {
namespace {

constexpr int32_t kDefaultDevice = 0x40000000;
constexpr int32_t kOutputDevices[] = {0x2, 0x4, 0x8, 0x80, 0x400, 0x4000};
constexpr int kEntriesPerOutputDevice = 39;
constexpr int kEntriesOfDefaultDevice = 12;

// Value counts of one output device's entries: mostly single values, plus the band tables.
constexpr int kValueCounts[kEntriesPerOutputDevice] = {
        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  1,  1, 1,  1, 1, 1, 1, 1,  1,
        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 40, 21, 8, 20, 4, 7, 2, 2, 10,
};

struct Section {
    int32_t device;
    std::vector<std::pair<NpeParameter, std::vector<int32_t>>> entries;
};

std::vector<Section> makeFullSet() {
    std::vector<Section> sections;
    int32_t value = 0;
    auto addSection = [&](int32_t device, int entries) {
        Section section{device, {}};
        for (int i = 0; i < entries; ++i) {
            std::vector<int32_t> values(device == kDefaultDevice ? 1 : kValueCounts[i]);
            for (int32_t& v : values) {
                v = value++ % 97 - 48;
            }
            section.entries.emplace_back(static_cast<NpeParameter>(i), std::move(values));
        }
        sections.push_back(std::move(section));
    };
    for (int32_t device : kOutputDevices) {
        addSection(device, kEntriesPerOutputDevice);
    }
    addSection(kDefaultDevice, kEntriesOfDefaultDevice);
    return sections;
}

const std::vector<Section>& fullSet() {
    static const std::vector<Section> set = makeFullSet();
    return set;
}

void build(SetParamCommand& command) {
    for (const Section& section : fullSet()) {
        command.setDeviceId(section.device);
        for (const auto& entry : section.entries) {
            command.add(entry.first, &entry.second);
        }
    }
}

void deleteAll(android::KeyedVector<uint32_t, NpeParamCache*>& out) {
    for (size_t i = 0; i < out.size(); ++i) {
        delete out.valueAt(i);
    }
    out.clear();
}

// Build the command, deliver it into the store, fetch a copy of everything.
void BM_FullSet_Store(benchmark::State& state) {
    NpeEffect effect(0, android::String16("SvService"));
    int32_t version = 0;
    for (auto _ : state) {
        SetParamCommand command(kDefaultDevice);
        build(command);
        command.execute(effect);
        android::KeyedVector<uint32_t, NpeParamCache*> out;
        if (!NpeParamStore::getInstance().getStoredParams(&out, true, &version)) {
            state.SkipWithError("nothing copied");
        }
        benchmark::DoNotOptimize(out.size());
        deleteAll(out);
    }
}
BENCHMARK(BM_FullSet_Store);

using MapStore = std::map<uint32_t, std::map<int32_t, std::vector<int32_t>>>;

// The same command, its words written without checks into nested std::map, then the map copied.
// With locking=1 every write and the copy take a mutex, as the store's do.
void BM_FullSet_MapBaseline(benchmark::State& state) {
    const bool locking = state.range(0) != 0;
    MapStore store;
    std::mutex lock;
    int32_t version = 1;
    for (auto _ : state) {
        SetParamCommand command(kDefaultDevice);
        build(command);
        std::vector<int32_t> words = command.getBuffer();
        words[1] = static_cast<int32_t>(command.getParamCount());
        const int32_t* p = words.data() + 2;
        for (int32_t i = 0; i < words[1]; ++i) {
            const int32_t n = p[2];
            if (locking) {
                lock.lock();
            }
            store[static_cast<uint32_t>(p[0])][p[1]].assign(p + 3, p + 3 + n);
            if (locking) {
                lock.unlock();
            }
            p += 3 + n;
        }
        if (locking) {
            lock.lock();
        }
        ++version;
        MapStore out = store;
        if (locking) {
            lock.unlock();
        }
        benchmark::DoNotOptimize(out.size());
    }
    benchmark::DoNotOptimize(version);
}
BENCHMARK(BM_FullSet_MapBaseline)->Arg(1)->Arg(0);

std::vector<int32_t> fullSetWords() {
    SetParamCommand command(kDefaultDevice);
    build(command);
    std::vector<int32_t> words = command.getBuffer();
    words[1] = static_cast<int32_t>(command.getParamCount());
    return words;
}

// validate() and a walk over every entry, summing the values.
void BM_Parse_ValidateWalk(benchmark::State& state) {
    const std::vector<int32_t> words = fullSetWords();
    for (auto _ : state) {
        EffectParamParser parser(words.data(), static_cast<int32_t>(words.size() * 4));
        int64_t sum = 0;
        if (parser.validate() && parser.begin()) {
            while (parser.next()) {
                sum += parser.entryDevice() + parser.entryParam();
                const int32_t* values = parser.entryValues();
                const int32_t n = parser.entryCount();
                for (int32_t i = 0; i < n; ++i) {
                    sum += values[i];
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Parse_ValidateWalk);

// The same words read by a bare loop that trusts the layout.
void BM_Parse_BareLoop(benchmark::State& state) {
    const std::vector<int32_t> words = fullSetWords();
    for (auto _ : state) {
        benchmark::DoNotOptimize(words.data());
        const int32_t* p = words.data();
        const int32_t count = p[1];
        p += 2;
        int64_t sum = 0;
        for (int32_t e = 0; e < count; ++e) {
            sum += p[0] + p[1];
            const int32_t n = p[2];
            for (int32_t i = 0; i < n; ++i) {
                sum += p[3 + i];
            }
            p += 3 + n;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Parse_BareLoop);

}  // namespace
}  // namespace nuvora

BENCHMARK_MAIN();
