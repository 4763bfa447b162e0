// nmstune diff as an engineer meets it before shipping a changed tuning file: what changes in
// the file and, per output device, in what the effect receives; exit status as diff(1).

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/TempDir.h"
#include "tests/tools/NmstuneRun.h"

namespace {

using nmstune_test::kSample;
using nmstune_test::nmstune;
using nmstune_test::ToolRun;
using nuvora::testing_support::readFile;
using nuvora::testing_support::TempDir;
using nuvora::testing_support::writeFile;
using ::testing::HasSubstr;

// The sample with the first occurrence of `from` after `after` replaced by `to`.
std::string sampleWith(const std::string& after, const std::string& from, const std::string& to) {
    // The sample is read afresh on each call, so an edit made for one case never carries over into
    // the next.
    std::string text = readFile(kSample);
    // The inner find gives where the anchor starts, and the search for `from` begins there. A
    // missing anchor yields npos, and a find that starts at npos also yields npos, so the edit
    // can't land elsewhere in the file.
    const size_t at = text.find(from, text.find(after));
    EXPECT_NE(text.find(after), std::string::npos) << after;
    EXPECT_NE(at, std::string::npos) << from;
    // EXPECT_NE records a failure but lets the function go on, and replace() at npos would throw
    // std::out_of_range. After a failed lookup the text is returned unedited.
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

TEST(NmstuneDiffTest, SampleAgainstItself_PrintsNothingAndExitsZero) {
    const ToolRun run = nmstune({"diff", kSample, kSample});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    // With --json an empty result is still a complete document with both keys and a final newline,
    // whereas the text form prints nothing at all.
    const ToolRun json = nmstune({"diff", kSample, kSample, "--json"});
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out, "{\"devices\": [], \"entities\": []}\n");
}

TEST(NmstuneDiffTest, OneValueChanged_ShowsExactlyItsEntityAndTheDevicesThatUseIt) {
    struct Case {
        std::string name;
        std::string after, from, to;  // the edit of the sample
        // The whole of standard output, so an extra entity or device fails the case just as a
        // missing one does.
        std::string expected;
    };
    // Nineteen zeros, the gains after the first. Putting "0 " or "24 " in front gives the 20
    // values of a full curve.
    const std::string kFlatGeq = "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0";
    // GEBS carries these 21 frequencies ahead of the 20 gains. They are the same on both sides of
    // the arrow, because a changed parameter is printed whole even if one number differs.
    const std::string kGeqFrequencies =
            "20 22 31 44 63 88 125 177 250 354 500 707 1000 1414 2000 2828 4000 5657 8000 11314 "
            "16000";
    // The devices section is left out when no device receives different values, as in the second
    // and last cases. A binding is identified by its id and port together, so moving usb_headset
    // from usb to bluetooth shows as one entry added and one removed, not as a change.
    const Case kCases[] = {
            // Profile 0 is selected after start-up; its GEQ reaches the default device only.
            {"geq gain of the selected profile", "<preset id=\"0\" type=\"geq\">", "gain=\"0\"",
             "gain=\"24\"",
             "entities:\n"
             "  geq preset 0: changed\n"
             "    geq_gain: 0 " +
                     kFlatGeq + " -> 24 " + kFlatGeq +
                     "\n"
                     "devices:\n"
                     "  0x40000000\n"
                     "    GEBS: " +
                     kGeqFrequencies + " 0 " + kFlatGeq + " -> " + kGeqFrequencies + " 24 " +
                     kFlatGeq + "\n"},
            // A GEQ curve of a profile that is not selected changes nothing the effect gets.
            {"geq gain of another profile", "<preset id=\"1\" type=\"geq\">", "gain=\"32\"",
             "gain=\"40\"",
             "entities:\n"
             "  geq preset 1: changed\n"
             "    geq_gain: 32 32 24 16 8 0 0 0 0 8 16 24 24 16 8 0 0 0 0 0 -> "
             "40 32 24 16 8 0 0 0 0 8 16 24 24 16 8 0 0 0 0 0\n"},
            // The tuning bound to the internal speaker only.
            {"tuning value", "<tuning name=\"speaker_stereo\"",
             "<bass-enhancer-boost value=\"192\"/>", "<bass-enhancer-boost value=\"160\"/>",
             "entities:\n"
             "  tuning speaker_stereo: changed\n"
             "    bass-enhancer-boost: 192 -> 160\n"
             "devices:\n"
             "  0x2\n"
             "    BEB: 192 -> 160\n"},
            // The headphone endpoint of the selected profile: every device on a headphone port.
            {"endpoint value", "<endpoint_type id=\"headphone\">",
             "<calibration-boost value=\"16\"/>", "<calibration-boost value=\"32\"/>",
             "entities:\n"
             "  endpoint 0 headphone (Smart): changed\n"
             "    calibration-boost: 16 -> 32\n"
             "devices:\n"
             "  0x8\n"
             "    PLB: 16 -> 32\n"
             "  0x80\n"
             "    PLB: 16 -> 32\n"
             "  0x4000\n"
             "    PLB: 16 -> 32\n"},
            {"device binding", "<device_id id=\"usb_headset\"", "endpoint_port=\"usb\"",
             "endpoint_port=\"bluetooth\"",
             "entities:\n"
             "  device usb_headset on bluetooth: added\n"
             "    tuning: (none) -> 'headphone_generic'\n"
             "  device usb_headset on usb: removed\n"
             "    tuning: 'headphone_generic' -> (none)\n"},
    };
    TempDir dir;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The same file name is reused, so each round replaces the previous round's edit.
        writeFile(dir.file("new.xml"), sampleWith(c.after, c.from, c.to));
        const ToolRun run = nmstune({"diff", kSample, dir.file("new.xml")});
        // Status 1 means that the files differ, even where only entities changed and no device is
        // listed.
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.out, c.expected);
        EXPECT_EQ(run.err, "");
    }
}

TEST(NmstuneDiffTest, Json_GivesOldAndNewValuesPerDeviceAndEntity) {
    TempDir dir;
    writeFile(dir.file("new.xml"),
              sampleWith("<tuning name=\"speaker_stereo\"", "<bass-enhancer-boost value=\"192\"/>",
                         "<bass-enhancer-boost value=\"160\"/>"));
    const ToolRun run = nmstune({"diff", kSample, dir.file("new.xml"), "--json"});
    EXPECT_EQ(run.status, 1) << run.err;
    // The order is the reverse of the text form, with devices before entities. Parameter names are
    // in lower case, and a single value is still an array, so 192 appears as [192].
    EXPECT_EQ(run.out,
              "{\"devices\": [{\"device\": \"0x2\", \"params\": {\"beb\": {\"old\": [192], "
              "\"new\": [160]}}}], \"entities\": [{\"kind\": \"tuning\", \"id\": "
              "\"speaker_stereo\", \"change\": \"changed\", \"values\": {\"bass-enhancer-boost\": "
              "{\"old\": [192], \"new\": [160]}}}]}\n");
}

TEST(NmstuneDiffTest, UnreadableFileOrBadArguments_ExitWithTwo) {
    TempDir dir;
    // The profile element is never closed, so the end tag doesn't match and the XML is not
    // well-formed.
    writeFile(dir.file("broken.xml"), "<device_tuning>\n  <profile id=\"0\">\n</device_tuning>\n");
    struct Case {
        std::vector<std::string> args;
        // The text expected right after the "nmstune: " prefix.
        std::string message;
    };
    // The file cases stop at the path and colon, leaving the reason that follows unchecked. A
    // missing file is tried on either side, and one or three file arguments give the same message.
    const Case kCases[] = {
            {{"diff", kSample, dir.file("missing.xml")}, dir.file("missing.xml") + ": "},
            {{"diff", dir.file("missing.xml"), kSample}, dir.file("missing.xml") + ": "},
            {{"diff", kSample, dir.file("broken.xml"), "--json"}, dir.file("broken.xml") + ": "},
            {{"diff", kSample}, "diff expects two files, OLD and NEW"},
            {{"diff", kSample, kSample, kSample}, "diff expects two files, OLD and NEW"},
            {{"diff", kSample, kSample, "--xml"}, "diff: unknown option '--xml'"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const ToolRun run = nmstune(c.args);
        // Status 2 keeps a failed run apart from status 1, which reports a difference.
        EXPECT_EQ(run.status, 2);
        // Errors go to standard error alone, with --json too, so a script never reads a partial
        // report.
        EXPECT_EQ(run.out, "");
        EXPECT_THAT(run.err, HasSubstr("nmstune: " + c.message));
    }
}

}  // namespace
