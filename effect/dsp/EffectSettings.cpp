/*
 * Turns a device's integer parameter lists into checked settings in Hz and dB. Each of the four
 * stages is read on its own, so one malformed stage doesn't disturb the others: the enable comes
 * first, and its values are looked at only if it is on. A structural error makes the whole stage
 * INVALID, while a single bad band or an excessive gain is left out or limited and the stage stays
 * ON. Either way a note is added and nothing is thrown for it. A stage can turn INVALID after some
 * of its fields are filled, so its state has to be checked before its values are used.
 */
#include "effect/dsp/EffectSettings.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "effect/dsp/StageCatalog.h"

namespace nmsfx {

namespace {

using Values = std::vector<int32_t>;
using State = EffectSettings::State;

// Returns a pointer into params, or null when the code is absent. A code that is present with an
// empty list gives a non-null pointer, so callers that read elements check for both.
const Values* find(const DeviceParameters& params, const char* code) {
    auto it = params.find(code);
    return it == params.end() ? nullptr : &it->second;
}

// Used for notes only: %g drops trailing zeros, where std::to_string would print six decimals.
std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", v);
    return text;
}

// The stage's enable: on for a first value other than 0; off, with a note, when absent.
State enableOf(const DeviceParameters& params, const char* code, EffectSettings::Stage& stage) {
    const Values* v = find(params, code);
    if (v == nullptr || v->empty()) {
        stage.notes.push_back(std::string("no ") + code + " value: off");
        return State::OFF;
    }
    // Any nonzero first value counts as on, negative ones included, and further values are
    // ignored.
    return (*v)[0] != 0 ? State::ON : State::OFF;
}

// A gain in dB, limited to the range the effect takes, with a note when it was limited.
double gainDb(int32_t units, const std::string& what, std::vector<std::string>& notes) {
    // The limit is applied in integer units before the division, so the comparison below is exact
    // and the note can quote the value as the device gave it.
    const int32_t limited = std::clamp(units, -kGainLimitUnits, kGainLimitUnits);
    if (limited != units) {
        notes.push_back(what + " " + std::to_string(units) + " is beyond +-" +
                        std::to_string(kGainLimitUnits) + " (" +
                        number(kGainLimitUnits / kUnitsPerDb) + " dB): taken as " +
                        std::to_string(limited));
    }
    return limited / kUnitsPerDb;
}

// Which of the bands in the given order a stage can use: a frequency must be positive, above
// the band before it and at least 1/12 octave away from it. The others are left out with a note.
std::vector<bool> usableFrequencies(const std::vector<int32_t>& hz, const char* code,
                                    std::vector<std::string>& notes) {
    std::vector<bool> usable(hz.size(), false);
    double previous = 0;
    for (size_t i = 0; i < hz.size(); ++i) {
        const std::string band = std::string(code) + " band " + std::to_string(i + 1) + " at " +
                                 std::to_string(hz[i]) + " Hz";
        if (hz[i] <= 0) {
            notes.push_back(band + ": not a frequency, left out");
        } else if (previous > 0 && hz[i] <= previous) {
            notes.push_back(band + ": not above the band before it, left out");
        } else if (previous > 0 && hz[i] < previous * kMinBandRatio) {
            notes.push_back(band + ": closer than 1/12 octave to the band before it, left out");
        } else {
            // Only a usable band moves previous, so each band is measured against the last one
            // kept. With 1000, 1020 and 1100 Hz, 1020 is too close to 1000 and is left out; 1100
            // is then compared with 1000, a ratio of 1.1 against about 1.06 for 1/12 octave, and
            // is kept.
            usable[i] = true;
            previous = hz[i];
        }
    }
    return usable;
}

// A count-plus-lists entry: N, then N frequencies, then N gains (GEBS, IEBS). False, with a
// note, when the entry does not hold exactly that.
bool readBandEntry(const Values* v, const char* code, double scale, std::vector<Band>& bands,
                   std::vector<std::string>& notes) {
    if (v == nullptr || v->empty()) {
        notes.push_back(std::string("no ") + code + " values");
        return false;
    }
    // Held in 64 bits so that 1 + 2 * n can't overflow, whatever count the entry claims.
    const int64_t n = (*v)[0];
    // This check is what keeps the iterator ranges and gain indices below inside the list. A count
    // of 0 with no further values passes and gives a stage that is on with no bands.
    if (n < 0 || static_cast<int64_t>(v->size()) != 1 + 2 * n) {
        notes.push_back(std::string(code) + " holds " + std::to_string(v->size()) +
                        " values, not 1 + 2 x its band count " + std::to_string(n));
        return false;
    }
    if (n > static_cast<int64_t>(kMaxBands)) {
        notes.push_back(std::string(code) + " has " + std::to_string(n) + " bands, more than " +
                        std::to_string(kMaxBands));
        return false;
    }
    const std::vector<int32_t> hz(v->begin() + 1, v->begin() + 1 + n);
    const std::vector<bool> usable = usableFrequencies(hz, code, notes);
    for (int64_t i = 0; i < n; ++i) {
        // Gains start after the count and all n frequencies: with n = 2 they are at indices 3 and
        // 4 of the five values. The gain is converted even for a band that is left out, so its
        // limiting is still noted. Scaling comes after the limit, so the limit applies to the
        // unscaled gain.
        const double db =
                gainDb((*v)[1 + n + i],
                       std::string(code) + " gain of band " + std::to_string(i + 1), notes);
        if (usable[i]) {
            bands.push_back({static_cast<double>(hz[i]), db * scale});
        }
    }
    return true;
}

void readGeq(const DeviceParameters& params, EffectSettings::GraphicEqualizer& geq) {
    geq.state = enableOf(params, "GEON", geq);
    if (geq.state != State::ON) {
        return;
    }
    const Values* gebs = find(params, "GEBS");
    if (!readBandEntry(gebs, "GEBS", 1.0, geq.bands, geq.notes)) {
        geq.state = State::INVALID;
        return;
    }
    const Values* vcbf = find(params, "VCBF");
    const int32_t n = (*gebs)[0];
    // The four-iterator form also compares lengths, so a VCBF with too few or too many entries
    // counts as different. The comparison uses the raw GEBS frequencies, including bands that were
    // left out. Reading gebs here relies on readBandEntry having succeeded.
    if (vcbf != nullptr &&
        !std::equal(vcbf->begin(), vcbf->end(), gebs->begin() + 1, gebs->begin() + 1 + n)) {
        geq.notes.push_back("VCBF differs from the GEBS frequencies: those of GEBS are used");
    }
}

void readIeq(const DeviceParameters& params, EffectSettings::Ieq& ieq) {
    ieq.state = enableOf(params, "IEON", ieq);
    if (ieq.state != State::ON) {
        return;
    }
    const Values* amount = find(params, "IEA");
    if (amount == nullptr || amount->empty()) {
        ieq.notes.push_back("no IEA value");
        ieq.state = State::INVALID;
        return;
    }
    ieq.amount = std::clamp((*amount)[0], 0, kIeqAmountFull);
    if (ieq.amount != (*amount)[0]) {
        ieq.notes.push_back("IEA " + std::to_string((*amount)[0]) + " is outside 0 ... " +
                            std::to_string(kIeqAmountFull) + ": taken as " +
                            std::to_string(ieq.amount));
    }
    // The amount becomes a factor from 0 to 1 on every band gain: at half the full amount, a 6 dB
    // band is stored as 3 dB. At amount 0 the bands remain, with gains of 0 dB.
    const double scale = static_cast<double>(ieq.amount) / kIeqAmountFull;
    if (!readBandEntry(find(params, "IEBS"), "IEBS", scale, ieq.bands, ieq.notes)) {
        ieq.state = State::INVALID;
    }
}

// The first value of a single-value code, or a note and false.
bool firstValue(const DeviceParameters& params, const char* code, int32_t& value,
                std::vector<std::string>& notes) {
    const Values* v = find(params, code);
    if (v == nullptr || v->empty()) {
        notes.push_back(std::string("no ") + code + " value");
        return false;
    }
    value = (*v)[0];
    return true;
}

void readBassEnhancer(const DeviceParameters& params, EffectSettings::BassEnhancer& bass) {
    bass.state = enableOf(params, "BEON", bass);
    if (bass.state != State::ON) {
        return;
    }
    int32_t boost = 0, cutoff = 0, width = 0;
    // Every missing value gets its note.
    bool present = firstValue(params, "BEB", boost, bass.notes);
    // The call stands to the left of && so that it runs even when an earlier value was missing;
    // the other way round, its note would be skipped.
    present = firstValue(params, "BECF", cutoff, bass.notes) && present;
    present = firstValue(params, "BEW", width, bass.notes) && present;
    if (!present) {
        bass.state = State::INVALID;
        return;
    }
    bass.boostDb = gainDb(boost, "BEB", bass.notes);
    if (cutoff <= 0) {
        bass.notes.push_back("BECF " + std::to_string(cutoff) + " is not a frequency");
        bass.state = State::INVALID;
        return;
    }
    bass.cutoffHz = cutoff;
    // The two ends are treated differently: a width below the minimum invalidates the stage, while
    // one above the maximum is only limited.
    if (width < kSlopeMinUnits) {
        bass.notes.push_back("BEW " + std::to_string(width) + " is not a slope (1 ... " +
                             std::to_string(kSlopeMaxUnits) + ")");
        bass.state = State::INVALID;
        return;
    }
    if (width > kSlopeMaxUnits) {
        bass.notes.push_back("BEW " + std::to_string(width) + " is steeper than " +
                             std::to_string(kSlopeMaxUnits) + ": taken as " +
                             std::to_string(kSlopeMaxUnits));
        width = kSlopeMaxUnits;
    }
    bass.slope = width / kSlopeUnits;
}

void readOptimizer(const DeviceParameters& params, EffectSettings::Optimizer& optimizer) {
    optimizer.state = enableOf(params, "AOON", optimizer);
    if (optimizer.state != State::ON) {
        return;
    }
    const Values* v = find(params, "AOBS");
    if (v == nullptr || v->size() < 2) {
        optimizer.notes.push_back(v == nullptr ? "no AOBS values" : "AOBS is too short");
        optimizer.state = State::INVALID;
        return;
    }
    const int64_t n = (*v)[0];
    const int64_t channels = (*v)[1];
    const int64_t size = static_cast<int64_t>(v->size());
    // The list holds the band count, the channel count, one shared frequency list and then n gains
    // for each channel. With 20 bands that is 2 + 20 + 10 * 20 = 222 values.
    if (channels != static_cast<int64_t>(kOptimizerChannels) || n < 0 ||
        size != 2 + n + static_cast<int64_t>(kOptimizerChannels) * n) {
        optimizer.notes.push_back("AOBS holds " + std::to_string(size) + " values for " +
                                  std::to_string(n) + " bands of " + std::to_string(channels) +
                                  " channels, not 2 + 11 x its band count with 10 channels");
        optimizer.state = State::INVALID;
        return;
    }
    if (n > static_cast<int64_t>(kMaxBands)) {
        optimizer.notes.push_back("AOBS has " + std::to_string(n) + " bands, more than " +
                                  std::to_string(kMaxBands));
        optimizer.state = State::INVALID;
        return;
    }
    const std::vector<int32_t> hz(v->begin() + 2, v->begin() + 2 + n);
    const std::vector<bool> usable = usableFrequencies(hz, "AOBS", optimizer.notes);
    for (int64_t i = 0; i < n; ++i) {
        if (usable[i]) {
            optimizer.hz.push_back(hz[i]);
        }
    }
    for (size_t c = 0; c < kOptimizerChannels; ++c) {
        for (int64_t i = 0; i < n; ++i) {
            // Gains are grouped by channel: with n = 20, the first band of the second channel (c =
            // 1, i = 0) is at index 2 + 20 + 20 = 42.
            const double db = gainDb((*v)[2 + n + c * n + i],
                                     "AOBS gain of channel " + std::to_string(c + 1) + " band " +
                                             std::to_string(i + 1),
                                     optimizer.notes);
            // The same usable flags filter the frequencies and every channel's gains, which keeps
            // db[c][i] the gain at hz[i].
            if (usable[i]) {
                optimizer.db[c].push_back(db);
            }
        }
    }
}

}  // namespace

std::vector<Band> EffectSettings::Optimizer::bands(size_t channel) const {
    std::vector<Band> out;
    if (channel >= kOptimizerChannels) {
        return out;
    }
    // Stops at the shorter of the two lists, so a channel with no gains gives no bands.
    for (size_t i = 0; i < hz.size() && i < db[channel].size(); ++i) {
        out.push_back({hz[i], db[channel][i]});
    }
    return out;
}

EffectSettings EffectSettings::read(const DeviceParameters& params) {
    EffectSettings s;
    readGeq(params, s.geq);
    readIeq(params, s.ieq);
    readBassEnhancer(params, s.bass);
    readOptimizer(params, s.optimizer);
    for (const auto& [code, values] : params) {
        // What counts is whether the code's stage is one the effect applies, not its state: codes
        // of an applied stage that is off or invalid aren't listed.
        const StageCatalog::Entry* stage = StageCatalog::stageOf(code);
        if (stage == nullptr || !stage->applied) {
            s.passThrough.push_back(code);
        }
    }
    return s;
}

}  // namespace nmsfx
