/*
 * Plots the effect's designed response for a device against the response measured by running it.
 * The constructor copies the store's content into mParameters; svg() then looks up one device's
 * parameters, takes their curves from mCurves or has curvesFor() compute them, and draws them. The
 * cache grows with each new set of parameters and has no lock, so calls on one object must not
 * overlap.
 */
#include "tools/nmstune/EffectResponsePlot.h"

#include <algorithm>
#include <utility>

#include "effect/dsp/ChannelLayout.h"
#include "effect/dsp/DesignedResponse.h"
#include "effect/dsp/EffectDesign.h"
#include "effect/dsp/EffectSettings.h"
#include "effect/dsp/ResponseMeasurement.h"
#include "tools/nmstune/SvgPlot.h"

namespace nmstune {

namespace {

// 1/12 octave over the plots' axis, 20 Hz to 20 kHz (the intended curve gets the band
// centres besides).
constexpr size_t kGridPoints = 121;
// Indexed by channel, so it has to cover the two channels of the layout that curvesFor() uses.
constexpr const char* kChannelNames[] = {"left", "right"};

// Appends without sorting or dropping repeats; curvesFor() does both after merging.
void addCentres(const std::vector<nmsfx::Band>& bands, std::vector<double>& hz) {
    for (const nmsfx::Band& b : bands) {
        hz.push_back(b.hz);
    }
}

// The frequencies and values of a measurement with repeated bins dropped.
void distinctBins(const std::vector<double>& hz, const std::vector<double>& db,
                  std::vector<double>& outHz, std::vector<double>& outDb) {
    // Only neighbours are compared, so equal frequencies must be adjacent: 10, 10, 12 becomes 10,
    // 12 with the first value kept for 10.
    for (size_t i = 0; i < hz.size() && i < db.size(); ++i) {
        if (outHz.empty() || hz[i] != outHz.back()) {
            outHz.push_back(hz[i]);
            outDb.push_back(db[i]);
        }
    }
}

}  // namespace

EffectResponsePlot::EffectResponsePlot(const nms::StoreContent& content)
    : mGrid(nmsfx::DesignedResponse::logFrequencies(20, 20000, kGridPoints)) {
    for (const auto& [device, params] : content) {
        for (const auto& [code, values] : params) {
            mParameters.set(device, code, values);
        }
    }
}

std::vector<EffectResponsePlot::Curve> EffectResponsePlot::curvesFor(
        const nmsfx::DeviceParameters& parameters) {
    // The design, the designed response and the measurement all derive from these settings and the
    // same sample rate, which is what makes the curves comparable.
    const nmsfx::EffectSettings settings = nmsfx::EffectSettings::read(parameters);
    const nmsfx::ChannelLayout layout = nmsfx::ChannelLayout::standard(2);
    const nmsfx::EffectDesign design(settings, kSampleRate, layout);
    const nmsfx::DesignedResponse designed(settings, kSampleRate);
    const nmsfx::ResponseMeasurement::Result measured =
            nmsfx::ResponseMeasurement::measure(design.plan(), mGrid);

    // The intended curve passes through every band point exactly, and marks them.
    std::vector<double> centres;
    addCentres(design.geq().bands, centres);
    addCentres(design.ieq().bands, centres);
    for (size_t c = 0; c < layout.channels(); ++c) {
        // A channel the optimizer does not handle has no band list to ask for.
        if (layout.optimizerChannel(c) != nmsfx::ChannelLayout::kNoOptimizerChannel) {
            addCentres(design.optimizer(layout.optimizerChannel(c)).bands, centres);
        }
    }
    std::vector<double> hz = mGrid;
    hz.insert(hz.end(), centres.begin(), centres.end());
    // std::unique drops only adjacent repeats, so the sort must come first. Equalizer and
    // optimizer stages may share centres.
    std::sort(hz.begin(), hz.end());
    hz.erase(std::unique(hz.begin(), hz.end()), hz.end());
    // With bands, the intended curve is drawn only over the span they cover, and never beyond the
    // axis: a lowest band at 47 Hz starts it at 47, one at 10 Hz starts it at 20.
    const double low = designed.hasBands() ? designed.lowestHz() : 20;
    const double high = designed.hasBands() ? designed.highestHz() : 20000;
    hz.erase(std::remove_if(hz.begin(), hz.end(),
                            [&](double f) {
                                return f < std::max(low, 20.0) || f > std::min(high, 20000.0);
                            }),
             hz.end());

    std::vector<std::vector<double>> intended, binHz(layout.channels()), binDb(layout.channels());
    for (size_t c = 0; c < layout.channels(); ++c) {
        intended.push_back(designed.curve(hz, layout.optimizerChannel(c)));
        distinctBins(measured.hz, measured.db[c], binHz[c], binDb[c]);
    }
    // Channels that get the same gains make one pair of curves, which says so.
    const bool same = intended[0] == intended[1] && binDb[0] == binDb[1];
    std::vector<Curve> curves;
    // When both channels are equal, channel 0 stands for both. The test is exact, so the smallest
    // difference in either curve gives each channel its own pair.
    for (size_t c = 0; c < (same ? 1 : layout.channels()); ++c) {
        const std::string channel =
                same ? " (all channels equal)" : std::string(" ") + kChannelNames[c];
        curves.push_back({"intended" + channel, hz, intended[c], false, centres});
        // Dashed, so that the intended curve shows where the two lie on each other.
        curves.push_back({"measured" + channel, binHz[c], binDb[c], true, {}});
    }
    return curves;
}

std::string EffectResponsePlot::svg(uint32_t device) {
    const nmsfx::DeviceParameters parameters = mParameters.forDevice(device);
    // The parameters themselves are the key, so a second device with equal values skips the design
    // and the measurement.
    auto known = std::find_if(mCurves.begin(), mCurves.end(),
                              [&](const Curves& c) { return c.parameters == parameters; });
    if (known == mCurves.end()) {
        mCurves.push_back({parameters, curvesFor(parameters)});
        // push_back may move the vector's storage, so the iterator is taken again.
        known = mCurves.end() - 1;
    }
    SvgPlot plot("Device " + nms::hexDevice(device) + ": the effect, intended and measured",
                 "gain (dB)");
    plot.setKind("effect");
    for (const Curve& c : known->curves) {
        plot.addCurveDb(c.name, c.hz, c.db, c.dashed, c.markerHz);
    }
    return plot.svg();
}

}  // namespace nmstune
