// Runs the nmstune executable as an engineer would and checks its output and exit status.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/TempDir.h"
#include "tests/tools/NmstuneRun.h"

namespace {

using ::nuvora::testing_support::readFile;
using ::nuvora::testing_support::TempDir;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

using nmstune_test::kSample;
using nmstune_test::nmstune;
using nmstune_test::ToolRun;
// kDataDir is an inline variable defined above this one in the translation unit, so it is already
// built when this string is put together from it at start-up.
const std::string kProblems = nmstune_test::kDataDir + "/problems.xml";

// std::getline drops the line end and yields nothing after a final newline, so "a\nb\n" gives two
// entries and an empty text gives none. A blank line in the middle stays as an empty string. A
// missing last newline goes unnoticed here, so tests that care about it compare the whole output
// instead.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// device -> code -> values text, read from the text form of render.
using Rendered = std::map<std::string, std::map<std::string, std::string>>;

// Tells the lines apart by their prefix and carries the current device from its "device" line to
// the indented parameter lines below it, so their order matters. *version is written when a
// version line turns up and otherwise keeps what the caller put there.
Rendered parseText(const std::string& text, std::string* version) {
    Rendered rendered;
    std::string device;
    for (const std::string& line : linesOf(text)) {
        if (line.rfind("version ", 0) == 0) {
            *version = line.substr(8);
        } else if (line.rfind("device ", 0) == 0) {
            device = line.substr(7);
            // Creates the entry even when no parameter line follows, so that a device without
            // parameters still shows up, with a count of 0.
            rendered[device];
        } else if (line.rfind("  ", 0) == 0) {
            // The search starts behind the indent. For "  DOM 1 1 0" it finds index 5, which gives
            // the code "DOM" and the values "1 1 0". A code without values gives npos; the length
            // npos - 2 then reaches past the end and substr cuts it to the rest of the line.
            const size_t space = line.find(' ', 2);
            rendered[device][line.substr(2, space - 2)] =
                    space == std::string::npos ? "" : line.substr(space + 1);
        } else {
            // A non-fatal failure, so parsing goes on and further odd lines are reported in the
            // same run. A blank line ends up here too.
            ADD_FAILURE() << "unexpected line: " << line;
        }
    }
    return rendered;
}

TEST(NmstuneCheckTest, Check_OnTheSampleFile_IsClean) {
    const ToolRun run = nmstune({"check", kSample});
    EXPECT_EQ(run.status, 0) << run.err;
    // Compares the whole output, so one additional line fails the test even when the exit status
    // is 0.
    EXPECT_EQ(run.out, kSample + ": no problems found\n");
}

// The numbers in front of the messages are lines of problems.xml, so adding or removing a line in
// that file shifts the findings below it and this list has to follow. Findings give status 1, as
// opposed to 2 for a file that cannot be read.
TEST(NmstuneCheckTest, Check_OnAFileWithKnownProblems_ReportsEachAtItsLine) {
    const ToolRun run = nmstune({"check", kProblems});
    EXPECT_EQ(run.status, 1) << run.err;
    std::vector<std::string> lines = linesOf(run.out);
    // back() and pop_back() are undefined on an empty vector, so the test must stop here when the
    // tool printed nothing.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), kProblems + ": 21 problems found");
    // The total is checked apart and taken off, since it has no line number and would not fit the
    // list below.
    lines.pop_back();
    for (std::string& line : lines) {
        // Must be fatal: with a line shorter than the prefix, the substr below would throw instead
        // of showing the line.
        ASSERT_THAT(line, StartsWith(kProblems + ":"));
        // Cuts the path and its colon, because the path depends on where the fixtures lie. What
        // stays starts with the line number, as in "6: unknown element".
        line = line.substr(kProblems.size() + 1);
    }
    // Compared as a vector, so the order counts too: ascending by line, and for two findings on
    // one line (3 and 237) the order in which the tool prints them. The 21 entries match the total
    // checked above.
    const std::vector<std::string> expected = {
            "3: port 'miracast' has no device named 'miracast'; it starts without a tuning",
            "3: port 'usb' has no device named 'usb'; it starts without a tuning",
            "6: unknown element <vendor-notes> is ignored",
            "31: geq preset 1 has no values for geq_frequency, geq_gain; an empty list does not "
            "read back from the database",
            "37: geq preset 7 belongs to no profile and is never used",
            "45: preset of type 'peq' is ignored",
            "73: headphone endpoint lacks volmax-boost; its database row is not written",
            "109: profile 'Sparse' lacks ieq-amount; its database row is not written",
            "118: unknown element <loudness> in a profile is ignored",
            "173: profile id 1 repeats the one at line 109; it replaces that one and its endpoints",
            "237: profile id 5 is outside 0..2; the service never loads it",
            "237: profile 5 has no geq preset",
            "303: device 'earpiece' is bound to unknown port 'earpiece'",
            "346: tuning 'headphone_partial' lacks bass-enhancer-width, regulator-overdrive; its "
            "database row is not written",
            "347: device 'headphone_port' is bound to tuning 'headphone_partial', whose row is not "
            "written",
            "348: device 'bluetooth' is bound to tuning 'headphone_partial', whose row is not "
            "written",
            "366: <regulator-overdrive> has no \"value\" as its first attribute; nothing is stored",
            "373: unknown element <bass-boost> in a tuning is ignored",
            "390: <notes> after the tuning body is not read",
            "394: device 'miracast' is bound to port 'other', which the service does not serve",
            "395: device 'hdmi' on port 'hdmi' repeats the one at line 393; the one at line 395 is "
            "used",
    };
    EXPECT_EQ(lines, expected);
}

// A preset without id counts as profile 0's. Of two presets of one profile the service uses the
// one last in key order (here the sample's, whose band list is the longer), wherever the file
// puts it.
TEST(NmstuneCheckTest, Check_GeqPresetWithoutId_CountsAsProfileZerosAndIsReportedAsRepeated) {
    // Seven whole lines, the last with its newline, so inserting them moves what follows by
    // exactly seven lines and leaves the rest of the file's layout alone.
    const std::string withoutId =
            "    <preset type=\"geq\">\n"
            "        <data>\n"
            "            <graphic-equalizer-bands>\n"
            "                <band_geq frequency=\"22\" gain=\"8\"/>\n"
            "            </graphic-equalizer-bands>\n"
            "        </data>\n"
            "    </preset>\n";
    const struct {
        const char* before;
        const char* finding;
    } cases[] = {
            // Seven lines before the sample's preset of profile 0 (line 109, which moves to 116).
            {"    <preset id=\"0\" type=\"geq\">",
             ":116: geq preset 0 repeats the one at line 109; the one at line 116 is used\n"},
            // Between the sample's presets of profiles 0 and 1 (line 135).
            {"    <preset id=\"1\" type=\"geq\">",
             ":135: geq preset 0 repeats the one at line 109; the one at line 109 is used\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        std::string text = readFile(kSample);
        // The searched text includes the indent, so the insertion falls at the start of a line. If
        // the sample no longer holds that text, find returns npos and insert throws
        // std::out_of_range, which fails the test rather than checking an unchanged file.
        text.insert(text.find(c.before), withoutId);
        TempDir dir;
        ::nuvora::testing_support::writeFile(dir.file("tuning.xml"), text);
        const ToolRun run = nmstune({"check", dir.file("tuning.xml")});
        EXPECT_EQ(run.status, 1) << run.err;
        // The exact output also proves that the insertion causes no second finding, and it covers
        // the singular "1 problem".
        EXPECT_EQ(run.out, dir.file("tuning.xml") + c.finding + dir.file("tuning.xml") +
                                   ": 1 problem found\n");
    }
}

TEST(NmstuneCheckTest, UnreadableFiles_ExitWithTwo) {
    TempDir dir;
    // Opening the stream is enough to create the file, with no bytes in it.
    std::ofstream(dir.file("empty.xml")).close();
    std::ofstream(dir.file("broken.xml"))
            << "<device_tuning>\n  <profile id=\"0\">\n</device_tuning>\n";
    for (const std::string command : {"check", "render"}) {
        for (const std::string& file : {dir.file("missing.xml"), dir.file("empty.xml"),
                                        dir.file("broken.xml"), dir.file("")}) {
            SCOPED_TRACE(command + " " + file);
            const ToolRun run = nmstune({command, file});
            EXPECT_EQ(run.status, 2);
            // Nothing may reach stdout on failure, so a caller that pipes the output does not take
            // half a result for a whole one.
            EXPECT_EQ(run.out, "");
            EXPECT_THAT(run.err, HasSubstr("nmstune: " + file + ": "));
        }
    }
}

// The files named in the table are not created here. The errors expected concern the arguments, so
// they have to be found before the tool tries to open a file.
TEST(NmstuneArgumentsTest, BadArgumentsExitWithTwoAndHelpWithZero) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;  // in stderr for errors, in stdout for help
    };
    // An option is refused both before and after the file name. In the "--json", "--help" row the
    // help request wins over a render call that is otherwise complete, so a.xml does not matter
    // there either.
    const Case kCases[] = {
            {{}, 2, "nmstune: no command given"},
            {{"check"}, 2, "nmstune: check expects exactly one FILE"},
            {{"check", "a.xml", "b.xml"}, 2, "nmstune: check expects exactly one FILE"},
            {{"check", "--json"}, 2, "nmstune: check: unknown option '--json'"},
            {{"check", "a.xml", "--bogus"}, 2, "nmstune: check: unknown option '--bogus'"},
            {{"render"}, 2, "nmstune: render expects exactly one FILE"},
            {{"render", "a.xml", "b.xml"}, 2, "nmstune: render expects exactly one FILE"},
            {{"render", "--xml", "a.xml"}, 2, "nmstune: render: unknown option '--xml'"},
            {{"frobnicate"}, 2, "nmstune: unknown command 'frobnicate'"},
            {{"--help"}, 0, "usage: nmstune check FILE"},
            {{"check", "--help"}, 0, "Exit status: 0 when the file is clean"},
            {{"render", "--help"}, 0, "--json"},
            {{"report", "--help"}, 0, "usage: nmstune report FILE [-o OUT.html]"},
            {{"diff", "--help"}, 0, "Exit status as diff(1)"},
            {{"render", "a.xml", "--json", "--help"}, 0, "usage: nmstune render FILE"},
            {{"--version"}, 0, "nmstune "},
    };
    for (const Case& c : kCases) {
        // The rows have no names, so the printed argument list identifies the one that failed.
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const ToolRun run = nmstune(c.args);
        EXPECT_EQ(run.status, c.status);
        // Help goes to stdout with status 0, while errors go to stderr, where the usage must
        // follow the message as well.
        EXPECT_THAT(c.status == 0 ? run.out : run.err, HasSubstr(c.message));
        if (c.status != 0) {
            EXPECT_THAT(run.err, HasSubstr("usage: nmstune"));
        }
    }
}

TEST(NmstuneArgumentsTest, CommandHelp_IsThatCommandsUsageAlone) {
    const std::vector<std::string> kCommands = {"check", "render", "report", "diff"};
    for (const std::string& command : kCommands) {
        SCOPED_TRACE(command);
        const ToolRun run = nmstune({command, "--help"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        // The trailing space makes the command's name match as a whole word. The search for the
        // other commands below relies on the same space.
        EXPECT_THAT(run.out, StartsWith("usage: nmstune " + command + " "));
        for (const std::string& other : kCommands) {
            // The command's own name has to be left out, as the check above demands that very
            // text.
            if (other != command) {
                EXPECT_THAT(run.out, Not(HasSubstr("nmstune " + other + " ")));
            }
        }
    }
    const ToolRun version = nmstune({"--version"});
    EXPECT_EQ(version.status, 0);
    // Demands a single line that matches as a whole: two or three numbers, such as "nmstune 1.2"
    // or "nmstune 1.2.3", but not "nmstune 1".
    EXPECT_THAT(
            linesOf(version.out),
            ::testing::ElementsAre(::testing::MatchesRegex("nmstune [0-9]+\\.[0-9]+(\\.[0-9]+)?")));
}

// The service parses a copy of the file in a temporary device directory; what it says about the
// file's XML names the user's file and line all the same.
TEST(NmstuneArgumentsTest, XmlErrors_NameTheUsersFileAndLine) {
    TempDir dir;
    const std::string broken = dir.file("broken.xml");
    std::ofstream(broken) << "<device_tuning>\n  <profile id=\"0\">\n</device_tuning>\n";
    // The diff run puts the broken file second, after a good one, so the message must name the
    // file that failed and not simply the first argument.
    const std::vector<std::vector<std::string>> kRuns = {
            {"check", broken}, {"render", broken}, {"report", broken}, {"diff", kSample, broken}};
    for (const std::vector<std::string>& args : kRuns) {
        SCOPED_TRACE(args[0]);
        const ToolRun run = nmstune(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_THAT(run.err, HasSubstr(broken + ":3: parser error : Opening and ending tag "
                                                "mismatch: profile line 2 and device_tuning"));
        // A piece of the path inside the temporary device directory; finding it would mean that
        // the copy's name leaked into the message.
        EXPECT_THAT(run.err, Not(HasSubstr("vendor/etc/nuvora")));
    }
}

TEST(NmstuneRenderTest, Render_OnTheSample_PrintsEveryDeviceOfTheFirstParameterSet) {
    const ToolRun run = nmstune({"render", kSample});
    // Fatal, because parsing the output of a failed run would only add misleading failures.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "") << "the service's log stays quiet without --verbose";
    std::string version;
    const Rendered rendered = parseText(run.out, &version);
    EXPECT_EQ(version, "2");

    // Number of parameters per device. Comparing whole maps also catches a device that is missing
    // or one too many, which a lookup per device would miss.
    const std::map<std::string, size_t> kCounts = {
            {"0x2", 39},    {"0x8", 39},    {"0x80", 39},       {"0x400", 39},
            {"0x4000", 39}, {"0x8000", 39}, {"0x40000000", 12},
    };
    std::map<std::string, size_t> counts;
    for (const auto& [device, params] : rendered) {
        counts[device] = params.size();
    }
    EXPECT_EQ(counts, kCounts);
    // at() throws for a missing device or code, which fails the test, whereas operator[] would
    // quietly compare with an empty string.
    EXPECT_EQ(rendered.at("0x2").at("DOM"), "1 0 0 16384 0 0 16384");
    EXPECT_EQ(rendered.at("0x8").at("DOM"), "1 1 0");
    EXPECT_EQ(rendered.at("0x40000000").at("IEID"), "1");
}

// Builds the expected JSON from the text form and compares it byte for byte, so spacing, order and
// the final newline are part of the check.
TEST(NmstuneRenderTest, RenderJson_HoldsTheSameContentAsOneObject) {
    const ToolRun text = nmstune({"render", kSample});
    const ToolRun json = nmstune({"render", kSample, "--json"});
    ASSERT_EQ(text.status, 0) << text.err;
    ASSERT_EQ(json.status, 0) << json.err;

    std::string version;
    const Rendered rendered = parseText(text.out, &version);
    // Devices in ascending value, which is not the text order of their hex forms.
    std::vector<std::string> devices;
    for (const auto& entry : rendered) {
        devices.push_back(entry.first);
    }
    // The map sorts the hex forms as text, where "0x400" comes before "0x8"; by value 8 comes
    // before 1024. stoul accepts the "0x" prefix in base 16.
    std::sort(devices.begin(), devices.end(), [](const std::string& a, const std::string& b) {
        return std::stoul(a, nullptr, 16) < std::stoul(b, nullptr, 16);
    });
    std::string expected = "{\"version\": " + version + ", \"devices\": [";
    for (size_t d = 0; d < devices.size(); ++d) {
        expected +=
                std::string(d ? ", " : "") + "{\"device\": \"" + devices[d] + "\", \"params\": {";
        bool first = true;
        // Keeps the order of the codes as the text form spells them. They are put in lower case
        // one by one afterwards, so that does not change their order.
        for (const auto& [code, values] : rendered.at(devices[d])) {
            std::string key = code;
            for (char& c : key) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            std::string list = values;
            // Going on at + 2 steps over the inserted comma and space; from at the loop would find
            // its own space again and never end. "1 0 0" becomes "1, 0 0" and then "1, 0, 0". An
            // empty list stays empty and gives "[]".
            for (size_t at = list.find(' '); at != std::string::npos; at = list.find(' ', at + 2)) {
                list.replace(at, 1, ", ");
            }
            expected += std::string(first ? "" : ", ") + "\"" + key + "\": [" + list + "]";
            first = false;
        }
        expected += "}}";
    }
    expected += "]}\n";
    EXPECT_EQ(json.out, expected);
    // Fixed samples beside the computed text: a mistake that both output forms share would pass
    // the comparison above, but not these.
    EXPECT_THAT(json.out, HasSubstr("{\"device\": \"0x2\", \"params\": {\"aobs\": [20, 10, 22,"));
    EXPECT_THAT(json.out, HasSubstr("\"dom\": [1, 0, 0, 16384, 0, 0, 16384]"));
}

}  // namespace
