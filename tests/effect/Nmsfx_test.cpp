// nmsfx as a user runs it: its commands, their output, and what it does with bad input.

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/effect/EffectTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using namespace nmsfx_test;
using nuvora::testing_support::readFile;
using nuvora::testing_support::TempDir;
using nuvora::testing_support::writeFile;
using ::testing::HasSubstr;

// A tone of `frames` frames on every channel.
Audio tone(int rate, int channels, double hz, double amplitude, size_t frames) {
    // Samples are interleaved: a frame is one value repeated once per channel. At 48000 Hz a 1000
    // Hz tone repeats every 48 frames, and 4800 frames hold 100 whole periods.
    Audio a;
    a.rate = rate;
    a.channels = channels;
    for (size_t i = 0; i < frames; ++i) {
        // The phase is computed from the frame index each time instead of being summed up, so no
        // rounding error builds up over a long tone.
        const float v = static_cast<float>(amplitude * std::sin(2 * M_PI * hz * i / rate));
        a.samples.insert(a.samples.end(), channels, v);
    }
    return a;
}

// Lists names without their directory, subdirectories included but not entered. Tests compare two
// such lists, or one with a literal list, to see whether a run left anything behind.
std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    // directory_iterator gives entries in no specified order, so without the sort equal
    // directories could compare unequal.
    std::sort(names.begin(), names.end());
    return names;
}

// Runs each bad command line against one shared directory. The inputs are all made first, so
// whatever the listing shows beyond them comes from a run of nmsfx.
TEST(NmsfxProcessTest, BadInput_SaysWhatIsWrongExitsTwoAndWritesNothing) {
    TempDir dir;
    ASSERT_TRUE(writeAudio(dir.file("in.wav"), tone(48000, 2, 1000, 0.1, 4800)));
    // This file and the nine-channel one are valid audio, so they get past the reading and are
    // refused for the effect's own limits: 8000 Hz is below 22050 and 9 channels are above 8.
    ASSERT_TRUE(writeAudio(dir.file("low.wav"), tone(8000, 2, 1000, 0.1, 800)));
    ASSERT_TRUE(writeAudio(dir.file("nine.wav"), tone(48000, 9, 1000, 0.1, 480)));
    writeFile(dir.file("text.wav"), "not audio at all\n");
    // Twenty bytes are less than the 44 a minimal WAV header takes, so this file starts like a WAV
    // but ends before its samples.
    writeFile(dir.file("short.wav"), readFile(dir.file("in.wav")).substr(0, 20));
    writeFile(dir.file("bad.xml"), "<device_tuning><unclosed>");
    std::filesystem::create_directory(dir.file("folder.wav"));
    // Taken once every input exists and before the first run. out.wav is not in it, so a case that
    // creates its output fails the comparison.
    const std::vector<std::string> before = filesIn(dir.root());

    // The message is a fragment that stderr must contain, not the whole text, so a case can leave
    // out the temporary directory's path where it does not matter.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::string in = dir.file("in.wav");
    const std::string out = dir.file("out.wav");
    // The test directory doubles as a device root on which no daemon runs, which gives the "no
    // nmsd answers" cases. The later entries are mistakes in the command line itself: missing,
    // conflicting, unknown or out-of-range arguments.
    const Case kCases[] = {
            {{"process", dir.file("missing.wav"), out, "--file", kSample},
             "missing.wav: cannot read it as audio"},
            {{"process", dir.file("text.wav"), out, "--file", kSample},
             "text.wav: cannot read it as audio"},
            {{"process", dir.file("short.wav"), out, "--file", kSample},
             "short.wav: cannot read it as audio"},
            {{"process", dir.file("folder.wav"), out, "--file", kSample},
             "folder.wav: a directory, not an audio file"},
            {{"process", dir.file("low.wav"), out, "--file", kSample},
             "unsupported: a sample rate of 8000 Hz (the effect takes 22050 ... 192000 Hz)"},
            {{"process", dir.file("nine.wav"), out, "--file", kSample},
             "unsupported: 9 channels (the effect takes 1 ... 8)"},
            {{"process", in, out, "--file", dir.file("missing.xml")},
             "missing.xml: not a readable file"},
            {{"process", in, out, "--file", dir.file("bad.xml")},
             "bad.xml: the service does not start on it"},
            {{"process", in, out, "--file", kSample, "--device", "0x10"},
             "device 0x10 has no parameters in the tuning file"},
            {{"process", in, dir.file("no/such/dir/out.wav"), "--file", kSample},
             "cannot create a file beside"},
            {{"process", in, out, "--root", dir.root()},
             "nmsd under " + dir.root() + ": no nmsd answers at " + dir.root() +
                     "/dev/socket/hwbinder/"},
            {{"stages", "--root", dir.root()}, "nmsd under " + dir.root() + ": no nmsd answers"},
            {{"run", "--root", dir.root()}, "nmsd under " + dir.root() + ": no nmsd answers"},
            {{"process", in, out}, "process expects --file TUNING.xml or --root DIR"},
            {{"process", in, "--file", kSample}, "process expects IN.wav and OUT.wav"},
            {{"process", in, out, "--file", kSample, "--device", "speaker"},
             "--device expects a hexadecimal device such as 0x2, not 'speaker'"},
            {{"process", in, out, "--file", kSample, "--root", dir.root()},
             "give either --file or --root, not both"},
            {{"process", in, out, "--file"}, "--file expects a value"},
            {{"process", in, out, "--file", kSample, "--json"}, "unknown option '--json'"},
            {{"run"}, "run expects --file TUNING.xml or --root DIR"},
            {{"run", "--file", kSample, "--channels", "9"}, "--channels expects 1 ... 8, not '9'"},
            {{"stages", "--rate", "8000"}, "--rate expects 22050 ... 192000 (Hz), not '8000'"},
            {{"stages", "--file", kSample, "--device", "0x10"}, "device 0x10 has no parameters"},
            {{"mix"}, "unknown command 'mix'"},
            {{}, "no command given"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const ToolRun r = runNmsfx(c.args);
        EXPECT_EQ(r.status, 2);
        // Errors belong on stderr alone, so a script reading stdout gets nothing from a failed
        // run.
        EXPECT_EQ(r.out, "");
        EXPECT_THAT(r.err, HasSubstr(c.message));
        // The directory is shared by the cases, so a file left by one makes the following ones
        // fail here too; the first failing trace names the culprit.
        EXPECT_EQ(filesIn(dir.root()), before) << "nothing written, nothing left behind";
    }

    // An OUT that exists stays as it was.
    writeFile(out, "earlier result");
    // In the loop OUT did not exist, so the listing could not show an existing one being emptied
    // or replaced. This run fails on the device, with a readable input and tuning file, and the
    // old content must survive.
    const ToolRun r = runNmsfx({"process", in, out, "--file", kSample, "--device", "0x10"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(readFile(out), "earlier result");
}

// Drives a tone past full scale and checks what each sample format makes of it, then processes a
// file onto itself. The final listing covers all the runs, so it depends on the names used in the
// loop.
TEST(NmsfxProcessTest, Output_KeepsTheInputsFormatAndClipsIntegerSamples) {
    TempDir dir;
    // +12 dB at 1 kHz: the graphic equalizer on in the selected profile with its 1 kHz band up.
    std::string text = replaceInBlock(readFile(kSample), kProfile0, "</profile>",
                                      "<graphic-equalizer-enable value=\"false\"/>",
                                      "<graphic-equalizer-enable value=\"true\"/>");
    // Gains are in 1/16 dB, so 192 is +12 dB, a factor of about 3.98. This edit builds on the text
    // with the equalizer already switched on; with it off the gain would change nothing.
    text = replaceInBlock(text, kGeqPreset0, "</preset>",
                          "<band_geq frequency=\"1000\" gain=\"0\"/>",
                          "<band_geq frequency=\"1000\" gain=\"192\"/>");
    writeFile(dir.file("boost.xml"), text);
    // Says whether the format has a ceiling at full scale: the integer formats do, float samples
    // can go beyond 1.0.
    struct Case {
        int format;
        bool clipped;
    };
    for (const Case& c : {Case{SF_FORMAT_WAV | SF_FORMAT_PCM_16, true},
                          Case{SF_FORMAT_WAV | SF_FORMAT_FLOAT, false},
                          Case{SF_FORMAT_FLAC | SF_FORMAT_PCM_24, true}}) {
        SCOPED_TRACE(c.format);
        const Audio in = tone(44100, 2, 1000, 0.5, 44100);
        // The mask drops the sample encoding and keeps the container, which picks the extension.
        // Both WAV cases therefore use in.wav, and the second overwrites the files of the first.
        const std::string name =
                (c.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC ? "in.flac" : "in.wav";
        ASSERT_TRUE(writeAudio(dir.file(name), in, c.format));
        const ToolRun r = runNmsfx({"process", dir.file(name), dir.file("out-" + name), "--file",
                                    dir.file("boost.xml"), "--device", "0x8"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        Audio out;
        SF_INFO info{};
        ASSERT_TRUE(readAudio(dir.file("out-" + name), out, &info));
        // The whole format word is compared, container and sample encoding together, so a 16-bit
        // input that came back as float WAV would fail.
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.samplerate, 44100);
        EXPECT_EQ(info.channels, 2);
        // The effect may not lengthen or shorten the audio, for example by a delay or a tail.
        EXPECT_EQ(out.frames(), in.frames());
        float peak = 0;
        for (float v : out.samples) {
            peak = std::max(peak, std::abs(v));
        }
        // 0.5 at +12 dB is 2.0 (and a little more from the IEQ).
        if (c.clipped) {
            EXPECT_LE(peak, 1.0f);
            // The largest positive 16-bit sample is 32767/32768, just under 1.0, so the lower
            // bound leaves a little room. Together the bounds say the tone reaches full scale
            // instead of being turned down to fit.
            EXPECT_GE(peak, 0.99f);
        } else {
            // The IEQ adds 8/16 dB x 10/16, about 0.3 dB, at 1 kHz on this device, so the peak
            // should be near 2.06; a clipped one would stop at 1.0.
            EXPECT_GT(peak, 1.9f);
        }
    }

    // IN and OUT may be the same file.
    const Audio in = tone(48000, 1, 1000, 0.1, 4800);
    ASSERT_TRUE(writeAudio(dir.file("same.wav"), in));
    const ToolRun r = runNmsfx({"process", dir.file("same.wav"), dir.file("same.wav"), "--file",
                                dir.file("boost.xml"), "--device", "0x8"});
    ASSERT_EQ(r.status, 0) << r.err;
    Audio out;
    ASSERT_TRUE(readAudio(dir.file("same.wav"), out));
    // Must hold before the samples are indexed below, since 4012 lies near the end of the 4800
    // frames.
    ASSERT_EQ(out.frames(), in.frames());
    // Twelve samples are a quarter of the 48-sample period, so the two magnitudes add up to at
    // least the amplitude whatever the phase. Boosted, 0.1 becomes about 0.41; the untouched input
    // could reach only 0.14. The late position lets the effect settle first.
    EXPECT_GT(std::abs(out.samples[4000]) + std::abs(out.samples[4012]), 0.3f);
    // Matches the sorted order of filesIn. The output names come from the "out-" prefix in the
    // loop, and same.wav appears once as it is both input and output.
    EXPECT_EQ(filesIn(dir.root()),
              (std::vector<std::string>{"boost.xml", "in.flac", "in.wav", "out-in.flac",
                                        "out-in.wav", "same.wav"}))
            << "no temporary file left";
}

TEST(NmsfxStagesTest, WithoutParameters_ListsEveryStageAndWhetherItIsApplied) {
    const ToolRun text = runNmsfx({"stages"});
    ASSERT_EQ(text.status, 0) << text.err;
    // The column spacing is part of the expected text, so a change to the table's widths or to a
    // stage's list of codes fails here.
    EXPECT_THAT(text.out, HasSubstr("graphic equalizer    applied          GEON GEBS VCBF"));
    EXPECT_THAT(text.out, HasSubstr("virtual bass         passes through   VBON"));

    const ToolRun json = runNmsfx({"stages", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json j = nlohmann::json::parse(json.out);
    std::vector<std::string> applied, passing;
    for (const auto& s : j["stages"]) {
        (s["applied"].get<bool>() ? applied : passing).push_back(s["id"]);
    }
    // Compares the complete list in the order the command prints it: a stage newly applied,
    // dropped or moved needs this line changed. The passing stages are only sampled with one name.
    EXPECT_EQ(applied,
              (std::vector<std::string>{"geq", "ieq", "bass_enhancer", "audio_optimizer"}));
    EXPECT_THAT(passing, ::testing::Contains("volume_leveler"));
}

// Bands at or above 0.45 x the rate are left out. At 44100 Hz the limit is 19845 Hz, above the top
// band of 16000; at 22050 Hz it is 9922.5, which keeps 8000 and drops the two bands above it.
TEST(NmsfxStagesTest, ForADevice_SaysWhatIsOnWhatIsLeftOutAndWhatPassesThrough) {
    // 44.1 kHz keeps every band of the sample; 22.05 kHz leaves out 11314 and 16000 Hz.
    const ToolRun r44 = runNmsfx({"stages", "--file", kSample, "--rate", "44100"});
    ASSERT_EQ(r44.status, 0) << r44.err;
    // No device or channel count was given, so this also fixes the defaults: the speaker and two
    // channels.
    EXPECT_THAT(r44.out, HasSubstr("device 0x2, 44100 Hz, 2 channels (FL FR)"));
    EXPECT_THAT(r44.out, HasSubstr("graphic equalizer: off"));
    EXPECT_THAT(r44.out, HasSubstr("IEQ: on, 20 bands from 22 to 16000 Hz, amount 10 of 16"));
    // The sample's boost of 192 and width of 16 are both in sixteenths, hence 12 dB and slope 1.
    EXPECT_THAT(r44.out,
                HasSubstr("bass enhancer: on, low shelf +12 dB, half of it at 200 Hz, slope 1"));
    EXPECT_THAT(r44.out, HasSubstr("audio optimizer: on, 20 bands; channels FL: L, FR: R"));
    EXPECT_THAT(r44.out, HasSubstr("volume leveler: passes through (DVLA DVLE DVLI DVLO)"));
    EXPECT_THAT(r44.out, ::testing::Not(HasSubstr("left out")));

    const ToolRun r22 = runNmsfx({"stages", "--file", kSample, "--rate", "22050", "--json"});
    ASSERT_EQ(r22.status, 0) << r22.err;
    const nlohmann::json j = nlohmann::json::parse(r22.out);
    EXPECT_EQ(j["device"], "0x2");
    EXPECT_EQ(j["rate"], 22050);
    EXPECT_EQ(j["band_limit_hz"], 9922.5);
    // Keyed by id so that the checks below do not depend on the order of the stages.
    std::map<std::string, nlohmann::json> stages;
    for (const auto& s : j["stages"]) {
        stages[s["id"]] = s;
    }
    EXPECT_EQ(stages["geq"]["state"], "off");
    EXPECT_EQ(stages["ieq"]["state"], "on");
    // 20 bands less the two above the limit.
    EXPECT_EQ(stages["ieq"]["bands"], 18);
    EXPECT_EQ(stages["ieq"]["left_out_hz"], nlohmann::json::parse("[11314, 16000]"));
    EXPECT_EQ(stages["audio_optimizer"]["left_out_hz"], nlohmann::json::parse("[11314, 16000]"));
    EXPECT_EQ(stages["virtualizer"]["state"], "passes through");
    EXPECT_THAT(stages["virtualizer"]["codes"].get<std::vector<std::string>>(),
                ::testing::Contains("DOM"));
    // The same request as text, since the wording of the left-out bands is built separately from
    // the JSON fields checked above.
    const ToolRun text22 = runNmsfx({"stages", "--file", kSample, "--rate", "22050"});
    EXPECT_THAT(text22.out, HasSubstr("IEQ: on, 18 bands from 22 to 8000 Hz"));
    EXPECT_THAT(text22.out, HasSubstr("left out, at or above 0.45 x 22050 Hz = 9922.5 Hz: "
                                      "11314 Hz, 16000 Hz"));
}

TEST(NmsfxStagesTest, MalformedOptimizerGains_PassThroughAndSayWhy) {
    // A band of the speaker tuning without its LFE gain leaves that channel's list one short.
    TempDir dir;
    writeFile(dir.file("short.xml"),
              replaceInBlock(readFile(kSample), kSpeakerTuning, "</tuning>",
                             "<band_optimizer frequency=\"22\" gain_left=\"-96\" "
                             "gain_right=\"-96\" gain_center=\"0\" gain_lfe=\"0\"",
                             "<band_optimizer frequency=\"22\" gain_left=\"-96\" "
                             "gain_right=\"-96\" gain_center=\"0\""));
    const ToolRun r = runNmsfx({"stages", "--file", dir.file("short.xml")});
    // Malformed gains are reported but are no error: the command still exits 0.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("audio optimizer: invalid, passes through"));
    // A complete entry has 2 counts, 20 frequencies and 20 x 10 gains, 222 values. One gain short,
    // it has 221, and the gains after the gap would be read one band off.
    EXPECT_THAT(r.out, HasSubstr("AOBS holds 221 values for 20 bands of 10 channels"));

    // And the audio passes that stage unchanged: the same output as with the optimizer off.
    writeFile(dir.file("off.xml"), replaceInBlock(readFile(kSample), kSpeakerTuning, "</tuning>",
                                                  "<audio-optimizer-enable value=\"true\"/>",
                                                  "<audio-optimizer-enable value=\"false\"/>"));
    // Noise has content across the spectrum, so gains applied in any band would show in the
    // comparison. Both runs take the default device, the speaker, whose tuning block the two edits
    // change.
    ASSERT_TRUE(writeAudio(dir.file("in.wav"), periodicNoise(48000, 2, 4096, 2)));
    ASSERT_EQ(runNmsfx({"process", dir.file("in.wav"), dir.file("a.wav"), "--file",
                        dir.file("short.xml")})
                      .status,
              0);
    ASSERT_EQ(runNmsfx({"process", dir.file("in.wav"), dir.file("b.wav"), "--file",
                        dir.file("off.xml")})
                      .status,
              0);
    // Bit for bit, so even a tiny gain from a partly applied optimizer would fail. The IEQ and
    // bass enhancer are the same in both files and cancel out.
    EXPECT_TRUE(sameAudio(dir.file("a.wav"), dir.file("b.wav")));
}

TEST(NmsfxHelpTest, Help_DescribesEveryCommandAndExitsZero) {
    // The first element spells out its type so that the loop's list type can be deduced; the plain
    // braced ones after it then convert to that type.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                                 {"process", "--help"},
                                                 {"run", "--help"},
                                                 {"stages", "--help"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const ToolRun r = runNmsfx(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_THAT(r.out, HasSubstr("usage: nmsfx"));
        EXPECT_THAT(r.out, HasSubstr("Exit status"));
        // Help that was asked for goes to stdout with status 0, the reverse of a usage error,
        // which uses stderr and status 2.
        EXPECT_EQ(r.err, "");
    }
}

}  // namespace
