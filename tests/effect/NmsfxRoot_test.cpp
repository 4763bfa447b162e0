// nmsfx process and stages with --root: the parameters of a running nmsd (a real daemon on a
// temporary device root holding the sample tuning file), edited with nmsctl as a user does.

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "effect/dsp/ParameterSet.h"
#include "tests/effect/EffectTestSupport.h"
#include "tests/effect/NmsdHarness.h"
#include "tests/support/TempDir.h"

namespace {

using namespace nmsfx_test;
using nuvora::testing_support::readFile;
using nuvora::testing_support::TempDir;

constexpr int kRate = 48000;
constexpr size_t kPeriod = 65536;

const std::vector<double> kCentres = {22,  31,   44,   63,   88,   125,  177,  250,  354,   500,
                                      707, 1000, 1414, 2000, 2828, 4000, 5657, 8000, 11314, 16000};

class NmsfxRootTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(nmsd.start());
        ASSERT_TRUE(writeAudio(dir.file("in.wav"), periodicNoise(kRate, 2, kPeriod, 2)));
    }

    // nmsfx process of the noise for the device with the parameters of `source` (--root DIR or
    // --file TUNING.xml), into `out`.
    void process(const std::vector<std::string>& source, uint32_t device, const std::string& out) {
        std::vector<std::string> args = {"process", dir.file("in.wav"), out, "--device",
                                         nmsfx::ParameterSet::deviceText(device)};
        args.insert(args.end(), source.begin(), source.end());
        const ToolRun r = runNmsfx(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
    }

    // The response of the running nmsd's parameters at the band centres, per channel.
    Measured measureRoot(uint32_t device) {
        process({"--root", nmsd.root()}, device, dir.file("out.wav"));
        Audio in, out;
        EXPECT_TRUE(readAudio(dir.file("in.wav"), in));
        EXPECT_TRUE(readAudio(dir.file("out.wav"), out));
        return measure(in, out, kPeriod, kCentres);
    }

    Nmsd nmsd;
    TempDir dir;
};

TEST_F(NmsfxRootTest, ProcessAndStages_GiveWhatTheSameTuningFileGives) {
    // The speaker, the headphone, and the default device itself (its profile-level entries).
    for (uint32_t device : {0x2u, 0x8u, 0x40000000u}) {
        SCOPED_TRACE(nmsfx::ParameterSet::deviceText(device));
        process({"--root", nmsd.root()}, device, dir.file("root.wav"));
        process({"--file", nmsd.tuningFile()}, device, dir.file("file.wav"));
        EXPECT_TRUE(sameAudio(dir.file("root.wav"), dir.file("file.wav")))
                << "the same samples, bit for bit";

        for (const bool json : {false, true}) {
            std::vector<std::string> args = {"stages", "--device",
                                             nmsfx::ParameterSet::deviceText(device)};
            if (json) {
                args.push_back("--json");
            }
            std::vector<std::string> fromFile = args;
            args.insert(args.end(), {"--root", nmsd.root()});
            fromFile.insert(fromFile.end(), {"--file", nmsd.tuningFile()});
            const ToolRun root = runNmsfx(args);
            const ToolRun file = runNmsfx(fromFile);
            EXPECT_EQ(root.status, 0) << root.err;
            EXPECT_THAT(root.out, ::testing::HasSubstr("graphic equalizer"));
            EXPECT_EQ(root.out, file.out);
        }
    }
}

TEST_F(NmsfxRootTest, GeqBandGainsSetWithNmsctl_MoveTheMeasuredResponseAtTheirCentres) {
    // The selected profile 0 ships with the graphic equalizer off.
    ASSERT_EQ(nmsd.nmsctl({"set", "graphic_equalizer_enable", "1"}).status, 0);
    const Measured flat = measureRoot(0x2);
    // +6 dB at 1 kHz (band 11), -4 dB at 250 Hz (band 7), +2.5 dB at 63 Hz (band 3).
    const std::vector<std::pair<size_t, int>> bands = {{11, 96}, {7, -64}, {3, 40}};
    const nuvora::testing_support::RunResult set = nmsd.nmsctl(geqGains(bands));
    ASSERT_EQ(set.status, 0) << set.err;
    const Measured changed = measureRoot(0x2);
    for (size_t i = 0; i < kCentres.size(); ++i) {
        SCOPED_TRACE(kCentres[i]);
        double gain = 0;
        for (const auto& [band, value] : bands) {
            gain = band == i ? value / 16.0 : gain;
        }
        for (int c = 0; c < 2; ++c) {
            // The other centres keep their gains.
            EXPECT_NEAR(changed.db[c][i] - flat.db[c][i], gain, gain != 0 ? 0.5 : 0.05);
        }
    }
}

}  // namespace
