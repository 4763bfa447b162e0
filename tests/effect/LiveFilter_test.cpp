// nmsfx run as a PipeWire filter in a private PipeWire (its own runtime directory, PipeWire and
// WirePlumber in a private session bus, a null sink): a tone played with pw-play through the
// filter into the sink, the sink's monitor recorded with pw-record. A PipeWire that is missing
// or does not start fails the test.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/effect/EffectTestSupport.h"
#include "tests/effect/NmsdHarness.h"
#include "tests/effect/PipeWireHarness.h"
#include "tests/support/TempDir.h"

namespace {

using namespace nmsfx_test;
using nuvora::testing_support::readFile;
using nuvora::testing_support::TempDir;
using nuvora::testing_support::writeFile;
using std::chrono::seconds;

constexpr int kRate = 48000;
// PipeWire's default quantum.
constexpr size_t kQuantum = 1024;
constexpr double kToneHz = 1000;
constexpr double kToneLevel = 0.1;

// The sample with the graphic equalizer on in the selected profile and its 1 kHz band at
// `gain` (file units).
std::string tuningWithGain(int gain) {
    const std::string text = replaceInBlock(readFile(kSample), kProfile0, "</profile>",
                                            "<graphic-equalizer-enable value=\"false\"/>",
                                            "<graphic-equalizer-enable value=\"true\"/>");
    return replaceInBlock(text, kGeqPreset0, "</preset>",
                          "<band_geq frequency=\"1000\" gain=\"0\"/>",
                          "<band_geq frequency=\"1000\" gain=\"" + std::to_string(gain) + "\"/>");
}

// The longest run of (near) silent samples of channel 0 between the first and the last sample
// of the tone; `toneFrames` is how long that stretch is.
size_t longestSilence(const Audio& rec, size_t& toneFrames) {
    size_t first = 0, last = 0;
    for (size_t i = 0; i < rec.frames(); ++i) {
        if (std::abs(rec.at(i, 0)) > kToneLevel / 2) {
            first = first == 0 ? i : first;
            last = i;
        }
    }
    toneFrames = last - first;
    size_t longest = 0, run = 0;
    for (size_t i = first; i <= last; ++i) {
        run = std::abs(rec.at(i, 0)) < 1e-4 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// How often `what` occurs in `text`.
size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// The RMS of channel 0 over 10 ms blocks.
std::vector<double> blockLevels(const Audio& a) {
    const size_t block = a.rate / 100;
    std::vector<double> levels;
    for (size_t start = 0; start + block <= a.frames(); start += block) {
        double sum = 0;
        for (size_t i = start; i < start + block; ++i) {
            sum += a.at(i, 0) * a.at(i, 0);
        }
        levels.push_back(std::sqrt(sum / block));
    }
    return levels;
}

// The tone's level in dB in a recording of one tone: the median of the 10 ms blocks where it
// sounds, leaving out 200 ms at either end. The median keeps a block or two cut short by a
// missed quantum of a loaded machine from moving the figure; -inf when less than 0.5 s sounds.
double toneLevelDb(const Audio& rec) {
    std::vector<double> sounding;
    for (double level : blockLevels(rec)) {
        if (level > kToneLevel / 10) {
            sounding.push_back(level);
        }
    }
    if (sounding.size() < 90) {
        std::printf("the recording holds %zu blocks of tone\n", sounding.size());
        return -INFINITY;
    }
    std::vector<double> inner(sounding.begin() + 20, sounding.end() - 20);
    std::nth_element(inner.begin(), inner.begin() + inner.size() / 2, inner.end());
    return 20 * std::log10(inner[inner.size() / 2]);
}

class LiveFilterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(pipewire.start(error)) << error;
        writeFile(dir.file("tuning.xml"), tuningWithGain(0));
        Audio tone;
        tone.rate = kRate;
        tone.channels = 2;
        for (size_t i = 0; i < 3 * static_cast<size_t>(kRate); ++i) {
            const float v =
                    static_cast<float>(kToneLevel * std::sin(2 * M_PI * kToneHz * i / kRate));
            tone.samples.push_back(v);
            tone.samples.push_back(v);
        }
        ASSERT_TRUE(writeAudio(dir.file("tone.wav"), tone));
        Audio longTone = tone;
        for (int i = 0; i < 2; ++i) {
            longTone.samples.insert(longTone.samples.end(), tone.samples.begin(),
                                    tone.samples.end());
        }
        ASSERT_TRUE(writeAudio(dir.file("long.wav"), longTone));
    }

    void TearDown() override {
        if (HasFailure()) {
            std::printf("--- nmsfx log\n%s--- PipeWire log\n%s--- nmsd log\n%s",
                        readFile(fxLog()).c_str(), pipewire.logText().substr(0, 20000).c_str(),
                        readFile(nmsd.logPath()).substr(0, 20000).c_str());
        }
    }

    std::string fxLog() const { return dir.file("nmsfx.log"); }

    // Starts nmsfx run on the parameters of `source` (default: the tuning file) and links its
    // outputs to the sink.
    std::unique_ptr<Child> startFilter(std::vector<std::string> source = {}) {
        if (source.empty()) {
            source = {"--file", dir.file("tuning.xml")};
        }
        std::vector<std::string> args = {NMSFX_PATH, "run", "--device", "0x8"};
        args.insert(args.end(), source.begin(), source.end());
        auto fx = std::make_unique<Child>(args, pipewire.env(), fxLog());
        EXPECT_TRUE(eventually(
                [&] { return readFile(fxLog()).find("filter node") != std::string::npos; },
                seconds(30)))
                << readFile(fxLog());
        EXPECT_TRUE(pipewire.link("nmsfx:output_FL",
                                  std::string(PrivatePipeWire::kSink) + ":playback_FL"));
        EXPECT_TRUE(pipewire.link("nmsfx:output_FR",
                                  std::string(PrivatePipeWire::kSink) + ":playback_FR"));
        return fx;
    }

    // Records the sink's monitor until stopped.
    std::unique_ptr<Child> startRecorder(const std::string& file) {
        auto recorder = std::make_unique<Child>(
                std::vector<std::string>{"pw-record", "--target", PrivatePipeWire::kSink, "--rate",
                                         std::to_string(kRate), "--channels", "2", "--format",
                                         "f32", file},
                pipewire.env(), dir.file("record.log"));
        EXPECT_TRUE(eventually(
                [&] {
                    return pipewire.linked(std::string(PrivatePipeWire::kSink) + ":monitor_FL");
                },
                seconds(30)))
                << "the recorder was not linked to the sink's monitor";
        return recorder;
    }

    // Plays a file through the filter to its end; false when it did not get there in time.
    bool play(const std::string& file, const std::function<void()>& whilePlaying = nullptr) {
        const std::string node = "nmsfx-test-play-" + std::to_string(++plays);
        Child player({"pw-play", "--target", "0", "-P", "{ node.name = " + node + " }", file},
                     pipewire.env(), dir.file("play.log"));
        const bool linked = pipewire.link(node + ":output_FL", "nmsfx:input_FL") &&
                            pipewire.link(node + ":output_FR", "nmsfx:input_FR");
        EXPECT_TRUE(linked) << readFile(dir.file("play.log"));
        if (linked && whilePlaying) {
            whilePlaying();
        }
        return linked && player.waitForExit(seconds(60)) == 0;
    }

    // Plays the tone through the filter, recording the sink; the recorded tone's level in dB.
    double recordTone(const std::string& file) {
        auto recorder = startRecorder(file);
        EXPECT_TRUE(play(dir.file("tone.wav")));
        return toneLevelDb(finish(std::move(recorder), file));
    }

    // Ends a recording so that its file is complete, and reads it.
    Audio finish(std::unique_ptr<Child> recorder, const std::string& file) {
        // pw-record finishes its file on SIGINT (and exits with 1 then).
        recorder->signal(SIGINT);
        EXPECT_NE(recorder->waitForExit(seconds(20)), -1) << readFile(dir.file("record.log"));
        Audio a;
        EXPECT_TRUE(readAudio(file, a));
        return a;
    }

    // For the filter that follows a running nmsd (--root): starts it, with the graphic
    // equalizer on (the selected profile 0 ships with it off).
    void startNmsd() {
        ASSERT_TRUE(nmsd.start());
        ASSERT_EQ(nmsd.nmsctl({"set", "graphic_equalizer_enable", "1"}).status, 0);
    }

    // Sets the band gains with nmsctl and waits until the filter designed the store version
    // the edit made, in that connection generation.
    void setAndWaitForDesign(const std::vector<std::pair<size_t, int>>& bands,
                             const std::string& generation) {
        const auto set = nmsd.nmsctl(geqGains(bands));
        ASSERT_EQ(set.status, 0) << set.err;
        const std::string designed = "parameters of generation " + generation + " (store version " +
                                     std::to_string(nmsd.storeVersion()) + ")";
        ASSERT_TRUE(eventually(
                [&] { return readFile(fxLog()).find(designed) != std::string::npos; }, seconds(60)))
                << designed << "\n"
                << readFile(fxLog());
    }

    TempDir dir;
    PrivatePipeWire pipewire;
    Nmsd nmsd;
    int plays = 0;
};

TEST_F(LiveFilterTest, ToneAtABandCentre_RecordedBeforeAndAfterAnEditDiffersByTheEditsGain) {
    auto fx = startFilter();
    const double before = recordTone(dir.file("before.wav"));

    // The edit: the 1 kHz band up 6 dB, the file read again.
    writeFile(dir.file("tuning.xml"), tuningWithGain(96));
    fx->signal(SIGHUP);
    ASSERT_TRUE(
            eventually([&] { return readFile(fxLog()).find("generation 2") != std::string::npos; },
                       seconds(30)))
            << readFile(fxLog());
    const double after = recordTone(dir.file("after.wav"));
    // Before the edit the headphone device's IEQ alone: +0.3125 dB at 1 kHz (target 8 at
    // amount 10 of 16).
    const double input = 20 * std::log10(kToneLevel / std::sqrt(2.0));
    std::printf(
            "recorded tone: %+.3f dB before the edit, %+.3f dB after it (difference %.3f "
            "dB)\n",
            before - input, after - input, after - before);
    EXPECT_NEAR(before - input, 8 * 10 / 16.0 / 16.0, 0.5);
    EXPECT_NEAR(after - before, 6.0, 0.5);
    EXPECT_EQ(fx->waitForExit(std::chrono::milliseconds(0)), -1) << "nmsfx still runs";
    fx->signal(SIGTERM);
    EXPECT_EQ(fx->waitForExit(seconds(20)), 0) << readFile(fxLog());
}

TEST_F(LiveFilterTest, ParametersObtainedAgainDuringPlayback_LeaveNoGapLongerThanAQuantum) {
    auto fx = startFilter();
    auto recorder = startRecorder(dir.file("rec.wav"));
    // While a 9 s tone plays, the parameters are obtained again five times, one of them from
    // a file that is no tuning file (the last parameters stay in use then).
    ASSERT_TRUE(play(dir.file("long.wav"), [&] {
        for (int i = 0; i < 5; ++i) {
            writeFile(dir.file("tuning.xml"),
                      i == 2 ? std::string("<device_tuning>") : tuningWithGain(32 * (i % 3)));
            fx->signal(SIGHUP);
            const std::string done = i == 2 ? "the last parameters stay in use"
                                            : "generation " + std::to_string(i < 2 ? i + 2 : i + 1);
            EXPECT_TRUE(eventually(
                    [&] { return readFile(fxLog()).find(done) != std::string::npos; }, seconds(30)))
                    << done << "\n"
                    << readFile(fxLog());
        }
    }));
    const Audio rec = finish(std::move(recorder), dir.file("rec.wav"));

    // Within the tone, no run of (near) silent samples longer than one quantum.
    size_t toneFrames = 0;
    const size_t longest = longestSilence(rec, toneFrames);
    ASSERT_GT(toneFrames, 8u * kRate) << "the whole tone was recorded";
    std::printf("longest run of near-silent samples within the tone: %zu\n", longest);
    EXPECT_LE(longest, kQuantum);
    EXPECT_LE(longest, 2u) << "a 1 kHz tone has no more than two small samples in a row";
}

// With --root the filter follows a running nmsd: what nmsctl sets is heard, and the service's
// death and return leave the audio going.
TEST_F(LiveFilterTest, Root_ToneAtABandCentre_BeforeAndAfterNmsctlSetOfItsGain_DiffersByTheGain) {
    startNmsd();
    auto fx = startFilter({"--root", nmsd.root()});
    const double before = recordTone(dir.file("before.wav"));
    // The 1 kHz band (band 11) up 6 dB.
    setAndWaitForDesign({{11, 96}}, "1");
    const double after = recordTone(dir.file("after.wav"));
    std::printf("recorded tone: difference %.3f dB after nmsctl set +6 dB\n", after - before);
    EXPECT_NEAR(after - before, 6.0, 0.5);
    fx->signal(SIGTERM);
    EXPECT_EQ(fx->waitForExit(seconds(20)), 0) << readFile(fxLog());
}

TEST_F(LiveFilterTest, Root_NmsdKilledAndRestartedDuringPlayback_LeavesNoGapLongerThanAQuantum) {
    startNmsd();
    auto fx = startFilter({"--root", nmsd.root()});
    auto recorder = startRecorder(dir.file("rec.wav"));
    // A tone long enough for every restart; it is stopped once they are done.
    Audio tone;
    ASSERT_TRUE(readAudio(dir.file("tone.wav"), tone));
    Audio longTone = tone;
    for (int i = 0; i < 20; ++i) {
        longTone.samples.insert(longTone.samples.end(), tone.samples.begin(), tone.samples.end());
    }
    ASSERT_TRUE(writeAudio(dir.file("very-long.wav"), longTone));
    Child player({"pw-play", "--target", "0", "-P", "{ node.name = nmsfx-test-restart }",
                  dir.file("very-long.wav")},
                 pipewire.env(), dir.file("play.log"));
    ASSERT_TRUE(pipewire.link("nmsfx-test-restart:output_FL", "nmsfx:input_FL"));
    ASSERT_TRUE(pipewire.link("nmsfx-test-restart:output_FR", "nmsfx:input_FR"));
    // Audio recorded after a moment: the recording has grown by about `seconds` of it.
    const auto recordedGrows = [&](double grow) {
        const auto size = [&] {
            std::error_code ignored;
            return std::filesystem::file_size(dir.file("rec.wav"), ignored);
        };
        const uintmax_t from = size();
        return eventually([&] { return size() >= from + grow * kRate * 2 * sizeof(float); },
                          seconds(60));
    };
    ASSERT_TRUE(recordedGrows(1.0)) << "the tone is being recorded";

    for (int restart = 1; restart <= 2; ++restart) {
        SCOPED_TRACE(restart);
        nmsd.kill();
        ASSERT_TRUE(eventually(
                [&] { return occurrences(readFile(fxLog()), "is gone") == size_t(restart); },
                seconds(60)))
                << readFile(fxLog());
        ASSERT_TRUE(recordedGrows(0.5)) << "the audio goes on while the service is away";
        startNmsd();
        // The filter follows the new service: an edit there reaches it.
        setAndWaitForDesign({{11, 16 * restart}}, std::to_string(restart + 1));
        ASSERT_TRUE(recordedGrows(0.5));
    }
    ASSERT_TRUE(player.running()) << "the tone played until every restart was done";
    player.stop(seconds(20));
    const Audio rec = finish(std::move(recorder), dir.file("rec.wav"));

    size_t toneFrames = 0;
    const size_t longest = longestSilence(rec, toneFrames);
    std::printf("tone of %.1f s recorded; longest run of near-silent samples within it: %zu\n",
                static_cast<double>(toneFrames) / kRate, longest);
    ASSERT_GT(toneFrames, 3u * kRate) << "the tone was recorded across the restarts";
    EXPECT_LE(longest, kQuantum);
    EXPECT_LE(longest, 2u) << "a 1 kHz tone has no more than two small samples in a row";
    EXPECT_EQ(fx->waitForExit(std::chrono::milliseconds(0)), -1) << "nmsfx still runs";
}

}  // namespace
