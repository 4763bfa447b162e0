// The effect measured as a tuning engineer meets it: periodic white noise through
// `nmsfx process` with the sample tuning file and variants of it, and the response read from the
// output, bin by bin, with the test's own DFT. The intended response is what nmstune report
// draws (the library's designed response) and, stage by stage, what docs/effect.md says the
// values mean, computed here from the values themselves.

#include <cmath>
#include <complex>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "effect/dsp/DesignedResponse.h"
#include "effect/dsp/EffectSettings.h"
#include "effect/dsp/ParameterSet.h"
#include "tests/effect/EffectTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using namespace nmsfx_test;
using nuvora::testing_support::readFile;
using nuvora::testing_support::TempDir;
using nuvora::testing_support::writeFile;

constexpr int kRate = 48000;
// 0.73 Hz between bins; the first period lets the effect settle.
constexpr size_t kPeriod = 65536;
constexpr uint32_t kSpeaker = 0x2;
constexpr uint32_t kHeadphone = 0x8;

const std::vector<double> kCentres = {22,  31,   44,   63,   88,   125,  177,  250,  354,   500,
                                      707, 1000, 1414, 2000, 2828, 4000, 5657, 8000, 11314, 16000};

// The band centres and the geometric middles between neighbours.
std::vector<double> centresAndMiddles() {
    std::vector<double> hz;
    for (size_t i = 0; i < kCentres.size(); ++i) {
        hz.push_back(kCentres[i]);
        if (i + 1 < kCentres.size()) {
            hz.push_back(std::sqrt(kCentres[i] * kCentres[i + 1]));
        }
    }
    return hz;
}

// The parameters the service's start-up gives on a tuning file, as nmstune render prints them.
nmsfx::ParameterSet rendered(const std::string& tuningFile) {
    const ToolRun render = run(NMSTUNE_PATH, {"render", tuningFile, "--json"});
    EXPECT_EQ(render.status, 0) << render.err;
    nmsfx::ParameterSet set;
    const nlohmann::json json = nlohmann::json::parse(render.out, nullptr, false);
    for (const auto& d : json["devices"]) {
        uint32_t device = 0;
        EXPECT_TRUE(nmsfx::ParameterSet::parseDevice(d["device"].get<std::string>(), device));
        for (const auto& [code, values] : d["params"].items()) {
            set.set(device, code, values.get<std::vector<int32_t>>());
        }
    }
    return set;
}

// A tuning file's values for one device, as the test reads their meaning.
struct Values {
    std::map<std::string, std::vector<int32_t>> params;
    int32_t first(const std::string& code) const { return params.at(code).at(0); }
    bool on(const std::string& code) const { return first(code) != 0; }
    // Band k of a count-plus-lists entry (GEBS, IEBS): its frequency and its value.
    int32_t band(const std::string& code, size_t k) const {
        const auto& v = params.at(code);
        return v.at(1 + v.at(0) + k);
    }
    // Band k of audio optimizer channel c.
    int32_t optimizer(size_t c, size_t k) const {
        const auto& v = params.at("AOBS");
        return v.at(2 + v.at(0) + c * v.at(0) + k);
    }
};

// The analog prototype of a second-order low shelf: `db` towards 0 Hz, half of it at `hz`,
// with a slope (1 the steepest without a bump).
double analogShelfDb(double f, double hz, double db, double slope) {
    const double a = std::pow(10.0, db / 40);
    const double invQ = std::sqrt((a + 1 / a) * (1 / slope - 1) + 2);
    const double w = f / hz;  // s = jw
    // H(s) = A (s^2 + sqrt(A)/Q s + A) / (A s^2 + sqrt(A)/Q s + 1)
    const std::complex<double> s(0, w);
    const std::complex<double> h =
            a * (s * s + std::sqrt(a) * invQ * s + a) / (a * s * s + std::sqrt(a) * invQ * s + 1.0);
    return 20 * std::log10(std::abs(h));
}

class MeasuredResponseTest : public ::testing::Test {
  protected:
    // Runs noise with `channels` channels through nmsfx process for the device and measures it
    // at the frequencies.
    Measured processNoise(const std::string& tuningFile, uint32_t device,
                          const std::vector<double>& hz, int channels = 2) {
        const Audio in = periodicNoise(kRate, channels, kPeriod, 2);
        EXPECT_TRUE(writeAudio(dir.file("in.wav"), in));
        const ToolRun r = runNmsfx({"process", dir.file("in.wav"), dir.file("out.wav"), "--device",
                                    nmsfx::ParameterSet::deviceText(device), "--file", tuningFile});
        EXPECT_EQ(r.status, 0) << r.err;
        Audio out;
        EXPECT_TRUE(readAudio(dir.file("out.wav"), out));
        EXPECT_EQ(out.frames(), in.frames());
        EXPECT_EQ(out.channels, channels);
        return measure(in, out, kPeriod, hz);
    }

    // A copy of the sample with edits, each (block start, block end, from, to).
    std::string variant(const std::vector<std::vector<std::string>>& edits,
                        const std::string& name) {
        std::string text = readFile(kSample);
        for (const auto& e : edits) {
            text = replaceInBlock(text, e[0], e[1], e[2], e[3]);
        }
        writeFile(dir.file(name), text);
        return dir.file(name);
    }

    TempDir dir;
};

TEST_F(MeasuredResponseTest, SampleFile_SpeakerAndHeadphone_MeetTheCurveTheReportDraws) {
    const nmsfx::ParameterSet params = rendered(kSample);
    for (uint32_t device : {kSpeaker, kHeadphone}) {
        SCOPED_TRACE(nmsfx::ParameterSet::deviceText(device));
        const nmsfx::EffectSettings settings =
                nmsfx::EffectSettings::read(params.forDevice(device));
        const nmsfx::DesignedResponse designed(settings, kRate);
        const Measured m = processNoise(kSample, device, centresAndMiddles());
        const Values v{params.forDevice(device)};
        double worstCentre = 0, worstBetween = 0;
        for (int c = 0; c < 2; ++c) {
            for (size_t i = 0; i < m.hz.size(); ++i) {
                SCOPED_TRACE("channel " + std::to_string(c) + " at " + std::to_string(m.hz[i]));
                const double intended = designed.gainDb(m.hz[i], c);
                const bool centre = i % 2 == 0;
                EXPECT_NEAR(m.db[c][i], intended, centre ? 0.5 : 1.0);
                double& worst = centre ? worstCentre : worstBetween;
                worst = std::max(worst, std::abs(m.db[c][i] - intended));
                if (!centre) {
                    continue;
                }
                // At a centre, the values themselves: the IEQ's target scaled by the amount,
                // the optimizer's gain of the channel, the graphic equalizer's gain when it is
                // on, the bass enhancer's shelf.
                const size_t k = i / 2;
                double own = 0;
                if (v.on("IEON")) {
                    own += v.band("IEBS", k) * v.first("IEA") / 16.0 / 16.0;
                }
                if (v.on("AOON")) {
                    own += v.optimizer(c, k) / 16.0;
                }
                if (v.on("GEON")) {
                    own += v.band("GEBS", k) / 16.0;
                }
                if (v.on("BEON")) {
                    own += analogShelfDb(m.hz[i], v.first("BECF"), v.first("BEB") / 16.0,
                                         v.first("BEW") / 16.0);
                }
                EXPECT_NEAR(m.db[c][i], own, 0.5);
            }
        }
        std::printf(
                "device %s: measured within %.3f dB of the intended curve at the band "
                "centres, %.3f dB between them\n",
                nmsfx::ParameterSet::deviceText(device).c_str(), worstCentre, worstBetween);
    }
}

TEST_F(MeasuredResponseTest, GraphicEqualizer_OffEqualsZeroGains_AndABandGainMovesItsCentre) {
    // Profile 0 ships with the graphic equalizer off and its GEQ preset flat.
    const std::vector<std::string> on = {kProfile0, "</profile>",
                                         "<graphic-equalizer-enable value=\"false\"/>",
                                         "<graphic-equalizer-enable value=\"true\"/>"};
    const std::vector<std::string> boost = {kGeqPreset0, "</preset>",
                                            "<band_geq frequency=\"1000\" gain=\"0\"/>",
                                            "<band_geq frequency=\"1000\" gain=\"96\"/>"};
    const std::vector<std::string> cut = {kGeqPreset0, "</preset>",
                                          "<band_geq frequency=\"250\" gain=\"0\"/>",
                                          "<band_geq frequency=\"250\" gain=\"-64\"/>"};
    const std::string flatOn = variant({on}, "flat-on.xml");
    const std::string changedOff = variant({boost, cut}, "changed-off.xml");
    const std::string changedOn = variant({on, boost, cut}, "changed-on.xml");
    const std::vector<double> hz = centresAndMiddles();
    for (uint32_t device : {kSpeaker, kHeadphone}) {
        SCOPED_TRACE(nmsfx::ParameterSet::deviceText(device));
        const Measured flat = processNoise(flatOn, device, hz);
        const Measured off = processNoise(changedOff, device, hz);
        const Measured changed = processNoise(changedOn, device, hz);
        for (size_t i = 0; i < hz.size(); ++i) {
            SCOPED_TRACE(hz[i]);
            EXPECT_NEAR(off.db[0][i], flat.db[0][i], 0.1);
            EXPECT_NEAR(off.db[1][i], flat.db[1][i], 0.1);
            // The change the line through the band points makes: +6 dB at 1 kHz, -4 dB at
            // 250 Hz, straight between neighbouring centres.
            const double line =
                    nmsfx::DesignedResponse::lineDb({{177, 0}, {250, -4}, {354, 0}}, hz[i]) +
                    nmsfx::DesignedResponse::lineDb({{707, 0}, {1000, 6}, {1414, 0}}, hz[i]);
            const bool centre = i % 2 == 0;
            EXPECT_NEAR(changed.db[0][i] - flat.db[0][i], line, centre ? 0.5 : 1.0);
            if (centre && line == 0) {
                // The other centres keep their gains exactly.
                EXPECT_NEAR(changed.db[0][i], flat.db[0][i], 0.05);
            }
        }
    }
}

TEST_F(MeasuredResponseTest, Ieq_AppliesItsTargetsScaledByTheAmountOverSixteen) {
    // The headphone device has only the IEQ on (ieq_balanced, amount 10 in the sample).
    const std::vector<int32_t> balanced = {48, 40, 32, 24, 16, 8,  0,  -8, -8, -8,
                                           0,  8,  16, 16, 24, 32, 40, 40, 32, 24};
    struct Case {
        std::string ieq;
        double scale;
    };
    const Case kCases[] = {
            {"<ieq-amount value=\"16\"/>", 1.0},
            {"<ieq-amount value=\"8\"/>", 0.5},
            {"<ieq-amount value=\"0\"/>", 0.0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.ieq);
        const std::string file = variant(
                {{kProfile0, "</profile>", "<ieq-amount value=\"10\"/>", c.ieq}}, "ieq.xml");
        const Measured m = processNoise(file, kHeadphone, kCentres);
        for (size_t k = 0; k < kCentres.size(); ++k) {
            SCOPED_TRACE(kCentres[k]);
            EXPECT_NEAR(m.db[0][k], balanced[k] / 16.0 * c.scale, 0.5);
            EXPECT_NEAR(m.db[1][k], balanced[k] / 16.0 * c.scale, 0.5);
        }
    }
    const std::string off = variant({{kProfile0, "</profile>", "<ieq-enable value=\"true\"/>",
                                      "<ieq-enable value=\"false\"/>"}},
                                    "ieq-off.xml");
    const Measured m = processNoise(off, kHeadphone, centresAndMiddles());
    for (size_t i = 0; i < m.hz.size(); ++i) {
        EXPECT_NEAR(m.db[0][i], 0.0, 0.01) << m.hz[i];
    }
}

TEST_F(MeasuredResponseTest, BassEnhancer_IsALowShelfOfItsBoostHalfOfItAtTheCutoff) {
    // The speaker alone with its bass enhancer: boost 192 (12 dB), cutoff 200 Hz, width 16.
    const std::vector<std::vector<std::string>> alone = {
            {kProfile0, "</profile>", "<ieq-enable value=\"true\"/>",
             "<ieq-enable value=\"false\"/>"},
            {kSpeakerTuning, "</tuning>", "<audio-optimizer-enable value=\"true\"/>",
             "<audio-optimizer-enable value=\"false\"/>"}};
    struct Case {
        std::string width;
        double slope;
    };
    for (const Case& c : {Case{"16", 1.0}, Case{"8", 0.5}}) {
        SCOPED_TRACE("width " + c.width);
        auto edits = alone;
        edits.push_back({kSpeakerTuning, "</tuning>", "<bass-enhancer-width value=\"16\"/>",
                         "<bass-enhancer-width value=\"" + c.width + "\"/>"});
        const std::string file = variant(edits, "bass.xml");
        const std::vector<double> hz = {20, 40, 70, 100, 141, 200, 283, 400, 700, 1000, 4000};
        const Measured m = processNoise(file, kSpeaker, hz);
        for (size_t i = 0; i < hz.size(); ++i) {
            SCOPED_TRACE(m.hz[i]);
            EXPECT_NEAR(m.db[0][i], analogShelfDb(m.hz[i], 200, 12, c.slope), 0.5);
            EXPECT_NEAR(m.db[1][i], m.db[0][i], 1e-6);
        }
        // The meaning in three numbers: the boost well below, half of it at the cutoff,
        // nothing well above.
        if (c.slope == 1.0) {
            EXPECT_NEAR(m.db[0][0], 12.0, 0.5);
            EXPECT_NEAR(m.db[0][5], 6.0, 0.5);
            EXPECT_NEAR(m.db[0][10], 0.0, 0.5);
        }
    }
}

// Band gains for every optimizer channel: channel c has +6 dB at band 2 + 2c, -3 dB at band
// 3 + 2c (20 bands), nothing elsewhere.
double optimizerGainDb(size_t channel, size_t band) {
    return band == 2 + 2 * channel ? 6.0 : band == 3 + 2 * channel ? -3.0 : 0.0;
}

TEST_F(MeasuredResponseTest, AudioOptimizer_GivesEveryStreamChannelItsChannelsGains) {
    std::string bands;
    const char* kAttributes[] = {"gain_left",
                                 "gain_right",
                                 "gain_center",
                                 "gain_lfe",
                                 "gain_left_surround",
                                 "gain_left_rear_surround",
                                 "gain_right_surround",
                                 "gain_right_rear_surround",
                                 "gain_left_top_middle",
                                 "gain_right_top_middle"};
    for (size_t k = 0; k < kCentres.size(); ++k) {
        bands += "<band_optimizer frequency=\"" + std::to_string(static_cast<int>(kCentres[k])) +
                 "\"";
        for (size_t c = 0; c < 10; ++c) {
            bands += std::string(" ") + kAttributes[c] + "=\"" +
                     std::to_string(static_cast<int>(optimizerGainDb(c, k) * 16)) + "\"";
        }
        bands += "/>\n";
    }
    std::string text = readFile(kSample);
    const size_t tuning = text.find(kSpeakerTuning);
    const size_t begin = text.find("<audio-optimizer-bands>", tuning);
    const size_t end = text.find("</audio-optimizer-bands>", begin);
    ASSERT_NE(end, std::string::npos);
    text.replace(begin, end - begin, "<audio-optimizer-bands>\n" + bands);
    // The optimizer alone: no IEQ, no bass enhancer.
    const std::string file = replaceInBlock(
            replaceInBlock(text, kProfile0, "</profile>", "<ieq-enable value=\"true\"/>",
                           "<ieq-enable value=\"false\"/>"),
            kProfile0, "</profile>", "<bass-enhancer-enable value=\"true\"/>",
            "<bass-enhancer-enable value=\"false\"/>");
    writeFile(dir.file("optimizer.xml"), file);

    // Stream channels in the usual layouts and the optimizer channel each gets (L R C LFE Ls
    // Lrs Rs Rrs = 0 ... 7): a 5.1 stream's rear pair is its surround pair; a 7.1 stream has
    // both.
    struct Case {
        int channels;
        std::vector<size_t> optimizer;
    };
    const Case kCases[] = {
            {1, {2}},
            {2, {0, 1}},
            {6, {0, 1, 2, 3, 4, 6}},
            {8, {0, 1, 2, 3, 5, 7, 4, 6}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels");
        const Measured m = processNoise(dir.file("optimizer.xml"), kSpeaker, kCentres, c.channels);
        for (int s = 0; s < c.channels; ++s) {
            for (size_t k = 0; k < kCentres.size(); ++k) {
                SCOPED_TRACE("stream channel " + std::to_string(s) + " at " +
                             std::to_string(kCentres[k]));
                EXPECT_NEAR(m.db[s][k], optimizerGainDb(c.optimizer[s], k), 0.5);
            }
        }
    }
}

}  // namespace
