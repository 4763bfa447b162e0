/*
 * Exercises the tuning file parser from raw input to finished entities. Texts and data files go in
 * by path or as bytes, and the tests look at the return code, the log and the DeviceData that
 * comes out. Much of the coverage pins down positional reading: the parser finds many nodes by
 * their place among the siblings, and whitespace between tags counts as a sibling, so the line
 * breaks in the test documents matter as much as the elements. Other tests fix what happens on
 * repeated parses, on a failed parse after a good one, and on values that are absent or malformed.
 */
#include "core/parser/TuningFileParser.h"

#include <libxml/parser.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/core/database/DbTestSupport.h"
#include "tests/support/DeviceDir.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace nuvora {
namespace {

using db_test::dataFile;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using testing_support::TempDir;
using testing_support::VerboseLogCapture;

constexpr char kTag[] = "TuningFileParser";

// A parser over an XML text written to a temporary file.
class ParsedText {
  public:
    // Parses at once but checks nothing, so each test has to look at result before it uses the
    // data.
    explicit ParsedText(const std::string& xml) {
        testing_support::writeFile(dir.file("tuning.xml"), xml);
        result = parser.setTuningFile(dir.file("tuning.xml"));
    }
    // Declared before the parser so that it is destroyed after it; the directory outlives the
    // parser that read from it.
    TempDir dir;
    TuningFileParser parser;
    int result;
};

std::string document(const std::string& body) {
    return "<?xml version=\"1.0\"?>\n<device_tuning>\n" + body + "\n</device_tuning>\n";
}

// Returns the first match, or null when no tuning has the name, which some tests rely on to show
// that a tuning was skipped. The pointer belongs to the data set.
Tuning* tuningNamed(DeviceData* data, const std::string& name) {
    for (Tuning* t : data->getTunings()) {
        if (t->getName() == name) {
            return t;
        }
    }
    return nullptr;
}

// Device tunings as "device@port>tuning", sorted.
std::set<std::string> bindings(DeviceData* data) {
    // A set gives a fixed order for comparison, but it also merges equal bindings, so a binding
    // stored twice would not show here.
    std::set<std::string> out;
    for (DeviceTuning* d : data->getDeviceTunings()) {
        out.insert(d->getDevice() + "@" + d->getPort() + ">" + d->getTuning());
    }
    return out;
}

TEST(TuningFileParserTest, SetTuningFile_WhenFileCannotBeOpened_ReturnsInvalid) {
    struct Case {
        std::string path;
        std::string message;
    };
    TempDir dir;
    testing_support::writeFile(dir.file("empty.xml"), "");
    // The length is passed explicitly because the literal begins with a NUL, which would otherwise
    // end the string at once. The 11 bytes are three binary ones and the eight characters of the
    // tag.
    testing_support::writeFile(dir.file("binary.xml"), std::string("\0\x01\xff<tuning>", 11));
    // An empty path is turned away with its own message before libxml2 is asked. The other cases,
    // among them a directory given in place of a file, all fail in the read and share one message.
    const Case cases[] = {
            {"", "E invalide tuning file path, 115"},
            {dataFile("no_such_file.xml"), "E fail to call xmlReadFile,  128"},
            {dataFile("truncated.xml"), "E fail to call xmlReadFile,  128"},
            {dir.file("empty.xml"), "E fail to call xmlReadFile,  128"},
            {dir.file("binary.xml"), "E fail to call xmlReadFile,  128"},
            {dir.path(), "E fail to call xmlReadFile,  128"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A new parser for each case, so that null data afterwards is the outcome of this failure
        // and not of an earlier one.
        TuningFileParser parser;
        VerboseLogCapture log;
        // -22 is -EINVAL on Linux, the result for a bad path and for an unreadable document alike.
        EXPECT_EQ(parser.setTuningFile(c.path), -22);
        EXPECT_THAT(log.messages(kTag), Contains(c.message));
        EXPECT_EQ(parser.getDeviceData(), nullptr);
        EXPECT_FALSE(parser.isParsed());
    }
}

// Everything a parse produced, as one text: the versions, the profile names and every entity's
// text form, sorted (the data set keeps its entities by address).
std::string resultText(TuningFileParser& parser) {
    DeviceData* data = parser.getDeviceData();
    // A failed first parse leaves no data. The fixed text lets two failed parses compare as equal
    // instead of dereferencing null.
    if (data == nullptr) {
        return "<no data>";
    }
    std::vector<std::string> entities;
    for (IeqPreset* p : data->getIeqPresets()) {
        entities.push_back("ieq " + p->toString());
    }
    for (GeqPreset* p : data->getGeqPresets()) {
        entities.push_back("geq " + p->toString());
    }
    for (Profile* p : data->getProfiles()) {
        entities.push_back("profile " + p->toString());
    }
    for (ProfileEndpoint* p : data->getProfileEndpoints()) {
        entities.push_back("endpoint " + p->toString());
    }
    for (Tuning* t : data->getTunings()) {
        entities.push_back("tuning " + t->toString());
    }
    for (DeviceTuning* d : data->getDeviceTunings()) {
        entities.push_back("device " + d->toString());
    }
    // Sorting is what makes two parses comparable, since entities at different addresses come out
    // in a different order.
    std::sort(entities.begin(), entities.end());
    std::string text = data->getFormatVersion() + " " + data->getToolVersion() + " " +
                       std::to_string(parser.getNumOfProfiles()) + "\n";
    // Names are asked for by id from 0 up to the count. An id without a profile gives an empty
    // line, and a profile whose id is at or above the count is not listed in this part.
    for (int id = 0; id < parser.getNumOfProfiles(); ++id) {
        text += parser.getProfileName(id) + "\n";
    }
    for (const std::string& e : entities) {
        text += e + "\n";
    }
    return text;
}

// What one parse wrote to stderr: libxml2's messages verbatim, the log's lines without their
// date and ids.
struct ParseOutput {
    int result;
    std::string data;
    std::string messages;
};

// The capture covers only the call itself: the parser is built before it starts, and it ends
// before the result is turned into text. Both libxml2 and the log write to stderr, so their
// messages are kept in the order they came.
ParseOutput parseCapturingStderr(const std::function<int(TuningFileParser&)>& parse) {
    TuningFileParser parser;
    ::testing::internal::CaptureStderr();
    ParseOutput out;
    out.result = parse(parser);
    const std::string raw = ::testing::internal::GetCapturedStderr();
    out.data = resultText(parser);
    // Group 1 is the tag and priority letter, group 2 the message; date, time and two numbers
    // between them are dropped because they change from run to run. "Tag W DATE TIME 10 11 text"
    // becomes "Tag W text".
    static const std::regex kLogLine(R"(^(\S+ [VDIWEF]) \S+ \S+\s+\d+\s+\d+ (.*)$)");
    std::istringstream lines(raw);
    std::string line;
    std::smatch m;
    while (std::getline(lines, line)) {
        // A line that does not have the log's form is kept as it is, which preserves libxml2's own
        // messages with their file name and line.
        out.messages +=
                (std::regex_match(line, m, kLogLine) ? m[1].str() + " " + m[2].str() : line) + "\n";
    }
    return out;
}

// The service parses the bytes it read once; that must be the same as reading the file,
// down to libxml2's messages, which name the file and the line.
TEST(TuningFileParserTest, SetTuningData_GivesWhatReadingTheFileGives) {
    TempDir dir;
    testing_support::writeFile(dir.file("empty.xml"), "");
    testing_support::writeFile(dir.file("binary.xml"), std::string("\0\x01\xff<tuning>", 11));
    // With valu in place of value the document is still well-formed and the parse returns 0, so
    // the comparison also covers a parse that succeeds on a flawed element.
    testing_support::writeFile(dir.file("bad-value.xml"),
                               document("<profile id=\"0\" name=\"p\">\n<settings>\n"
                                        "<ieq-amount valu=\"3\"/>\n</settings>\n</profile>"));
    struct Case {
        std::string path;
        int result;
    };
    const Case cases[] = {
            {testing_support::sampleTuningFile(), 0},
            {dataFile("parser_presets.xml"), 0},
            {dataFile("parser_profiles.xml"), 0},
            {dataFile("parser_tunings.xml"), 0},
            {dataFile("compact_shape.xml"), 0},
            {dir.file("bad-value.xml"), 0},
            {dataFile("truncated.xml"), -22},
            {dir.file("empty.xml"), -22},
            {dir.file("binary.xml"), -22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string bytes = testing_support::readFile(c.path);
        const ParseOutput fromFile =
                parseCapturingStderr([&](TuningFileParser& p) { return p.setTuningFile(c.path); });
        // The path goes along with the bytes because it is still needed to name the file in
        // messages; without it the two outputs could not be equal.
        const ParseOutput fromMemory = parseCapturingStderr(
                [&](TuningFileParser& p) { return p.setTuningData(c.path, bytes); });
        EXPECT_EQ(fromFile.result, c.result);
        EXPECT_EQ(fromMemory.result, c.result);
        EXPECT_EQ(fromMemory.data, fromFile.data);
        EXPECT_EQ(fromMemory.messages, fromFile.messages);
    }
    // libxml2 names the file and the line of the fault.
    const std::string truncated = dataFile("truncated.xml");
    const ParseOutput fromMemory = parseCapturingStderr([&](TuningFileParser& p) {
        return p.setTuningData(truncated, testing_support::readFile(truncated));
    });
    EXPECT_THAT(fromMemory.messages, ::testing::HasSubstr(truncated + ":16: parser error"));

    TuningFileParser parser;
    VerboseLogCapture log;
    // Valid bytes do not make up for an empty path. The call is refused with that single message,
    // so nothing else was tried.
    EXPECT_EQ(parser.setTuningData("", "<a/>"), -22);
    EXPECT_THAT(log.messages(kTag), ElementsAre("E invalide tuning file path, 115"));
}

TEST(TuningFileParserTest, SetTuningFile_WhenLaterFileFails_KeepsEarlierResult) {
    TuningFileParser parser;
    ASSERT_EQ(parser.setTuningFile(dataFile("parser_profiles.xml")), 0);
    DeviceData* data = parser.getDeviceData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(parser.setTuningFile(dataFile("truncated.xml")), -22);
    // Comparing pointers shows that the earlier data set itself survives, not an equal one built
    // anew. Code holding the pointer can go on using it after a failed parse.
    EXPECT_EQ(parser.getDeviceData(), data);
    EXPECT_TRUE(parser.isParsed());
    EXPECT_THAT(data->getProfiles(), SizeIs(4));
}

TEST(TuningFileParserTest, InitXmlParser_WhenCalledAfterAParse_KeepsTheParsedResult) {
    TuningFileParser parser;
    ASSERT_EQ(parser.setTuningFile(dataFile("parser_profiles.xml")), 0);
    DeviceData* data = parser.getDeviceData();
    // Initialising again must not reset anything: it succeeds, and the data pointer, the parsed
    // flag and the four profiles are as before.
    ASSERT_EQ(parser.initXmlParser(), 0);
    EXPECT_EQ(parser.getDeviceData(), data);
    EXPECT_TRUE(parser.isParsed());
    EXPECT_THAT(data->getProfiles(), SizeIs(4));
}

TEST(TuningFileParserTest, SetTuningFile_WhenParsedAgain_ReplacesEarlierResult) {
    TuningFileParser parser;
    ASSERT_EQ(parser.setTuningFile(dataFile("parser_profiles.xml")), 0);
    ASSERT_EQ(parser.setTuningFile(dataFile("parser_presets.xml")), 0);
    // Fetched only after the second successful parse, because that parse replaces the data set; a
    // pointer taken after the first must not be used from then on.
    DeviceData* data = parser.getDeviceData();
    EXPECT_THAT(data->getProfiles(), IsEmpty());
    EXPECT_THAT(data->getIeqPresets(), SizeIs(2));
    // The profile count and names are held apart from the entities, so they are checked
    // separately: nothing from the first file may remain in them.
    EXPECT_EQ(parser.getNumOfProfiles(), 0);
    EXPECT_EQ(parser.getProfileName(0), "");
}

TEST(TuningFileParserTest, Versions_JoinMajorMinorMaintenance) {
    struct Case {
        std::string elements;
        std::string format;
        std::string tool;
        std::vector<std::string> log;
    };
    // Parts are matched by attribute name, not by order, and a part that is not given leaves its
    // place empty: major 3 alone makes "3..". A second element replaces the first completely, so
    // major 1 followed by major 2 and minor 0 gives "2.0.". An unknown attribute is logged and
    // does not disturb the rest.
    const Case cases[] = {
            {R"(<format_version major="1" minor="2" maintenance="7"/>)", "1.2.7", "", {}},
            {R"(<tool_version maintenance="7" build="9" major="1" minor="2"/>)",
             "",
             "1.2.7",
             {"E invalid attribute name build"}},
            {R"(<format_version/>)", "..", "", {}},
            {R"(<format_version major="3"/>)", "3..", "", {}},
            {R"(<format_version major="1"/><format_version major="2" minor="0"/>)", "2.0.", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elements);
        VerboseLogCapture log;
        ParsedText parsed(document(c.elements));
        ASSERT_EQ(parsed.result, 0);
        EXPECT_EQ(parsed.parser.getDeviceData()->getFormatVersion(), c.format);
        EXPECT_EQ(parsed.parser.getDeviceData()->getToolVersion(), c.tool);
        EXPECT_EQ(log.messages(kTag), c.log);
    }
}

TEST(TuningFileParserTest, IeqPresetType_FollowsIdTextWithDetailedFirst) {
    struct Case {
        std::string id;
        PresetType type;
    };
    // The type comes from a lower-case word found anywhere in the id, and the order of the search
    // decides when two words occur: "off_detailed" is DETAILED and "balanced_off" is BALANCED. An
    // id with none of the words, which includes "Warm" and the empty id, falls back to BALANCED.
    const Case cases[] = {
            {"my_warm_curve", WARM},    {"flat", BALANCED}, {"balanced_off", BALANCED},
            {"off_detailed", DETAILED}, {"ieq_off", OFF},   {"", BALANCED},
            {"Warm", BALANCED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ParsedText parsed(document(R"(<preset id=")" + c.id + R"(" type="ieq"/>)"));
        ASSERT_EQ(parsed.result, 0);
        const std::vector<IeqPreset*>& presets = parsed.parser.getDeviceData()->getIeqPresets();
        ASSERT_THAT(presets, SizeIs(1));
        EXPECT_EQ((*presets.begin())->getType(), c.type);
    }
}

TEST(TuningFileParserTest, IncludePresetType_FollowsNameWithOffFirst) {
    struct Case {
        std::string include;
        PresetType type;
        bool logged;
    };
    // The search order differs from that for preset ids: "balanced_off" is OFF here but BALANCED
    // there. An unknown name gives OFF and an error in the log. The same happens when preset is
    // not the first attribute or the element is not an include.
    const Case cases[] = {
            {R"(<include preset="balanced_off"/>)", OFF, false},
            {R"(<include preset="ieq_warm"/>)", WARM, false},
            {R"(<include preset="detailed"/>)", DETAILED, false},
            {R"(<include preset="ieq_balanced"/>)", BALANCED, false},
            {R"(<include preset="loud"/>)", OFF, true},
            {R"(<include name="x" preset="warm"/>)", OFF, true},
            {R"(<exclude preset="warm"/>)", OFF, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.include);
        VerboseLogCapture log;
        // The empty settings element and the line breaks matter. With the text nodes counted,
        // settings is the second child of the profile and the include the fourth; on one line they
        // would sit at other positions.
        ParsedText parsed(document("<profile id=\"0\" name=\"p\">\n<settings>\n</settings>\n" +
                                   c.include + "\n</profile>"));
        ASSERT_EQ(parsed.result, 0);
        const std::vector<Profile*>& profiles = parsed.parser.getDeviceData()->getProfiles();
        ASSERT_THAT(profiles, SizeIs(1));
        EXPECT_EQ((*profiles.begin())->getSelectedIeqPreset(), c.type);
        // Comparing with the expected flag also catches an error logged for a name that is valid.
        EXPECT_EQ(log.has(kTag, "E name is invalid, 357"), c.logged);
    }
}

TEST(TuningFileParserTest, Presets_ReadBandsByPositionAndJoinAttributeLists) {
    TuningFileParser parser(dataFile("parser_presets.xml"));
    DeviceData* data = parser.getDeviceData();
    ASSERT_NE(data, nullptr);

    // Keyed by type because the order of the presets is not fixed. Two presets of one type would
    // collapse into one entry, so the size check below counts types.
    std::map<PresetType, IeqPreset*> ieq;
    for (IeqPreset* p : data->getIeqPresets()) {
        ieq[p->getType()] = p;
    }
    ASSERT_EQ(ieq.size(), 2u);
    // The walk stops at the first element that is not an IEQ band.
    EXPECT_EQ(ieq[WARM]->valuesToString(), "ieq_frequency=65,136,\nieq_target=-3,4,\n");
    // Attribute texts with commas contribute several values.
    EXPECT_EQ(ieq[DETAILED]->valuesToString(), "ieq_frequency=100,200,300,\nieq_target=1,2,\n");
    // valuesToString leaves IEQ_ID out, as the texts above show, so the stored type has to be
    // checked by itself.
    EXPECT_THAT(ieq[WARM]->values[IEQ_ID], ElementsAre(WARM));

    // Every element with attributes is a GEQ band, whatever its name; a GEQ preset without an
    // id belongs to profile 0; one of another type and one without a type create nothing.
    std::map<int, GeqPreset*> geq;
    for (GeqPreset* p : data->getGeqPresets()) {
        geq[p->getProfileId()] = p;
    }
    ASSERT_EQ(geq.size(), 2u);
    ASSERT_EQ(geq.count(7), 1u);
    EXPECT_EQ(geq[7]->valuesToString(), "geq_frequency=31,62,125,\ngeq_gain=-2,4,\n");
    ASSERT_EQ(geq.count(0), 1u);
    EXPECT_EQ(geq[0]->valuesToString(), "geq_frequency=31,\ngeq_gain=0,\n");
}

TEST(TuningFileParserTest, Presets_WhenWrappersOrBandsMissing_StoreEmptyLists) {
    // The cases go one level deeper each time: no data, no bands wrapper, no band, and a band
    // without attributes. In all of them the preset is still created and both lists exist but are
    // empty, so readers of the preset find the keys.
    const std::string cases[] = {
            R"(<preset id="warm" type="ieq"/>)",
            R"(<preset id="warm" type="ieq"><data/></preset>)",
            "<preset id=\"warm\" type=\"ieq\">\n<data>\n<bands>\n</bands>\n</data>\n</preset>",
            "<preset id=\"warm\" type=\"ieq\">\n<data>\n<bands>\n<band_ieq/>\n</bands>\n</data>"
            "\n</preset>",
    };
    for (const std::string& preset : cases) {
        SCOPED_TRACE(preset);
        ParsedText parsed(document(preset));
        ASSERT_EQ(parsed.result, 0);
        ASSERT_THAT(parsed.parser.getDeviceData()->getIeqPresets(), SizeIs(1));
        IeqPreset* p = *parsed.parser.getDeviceData()->getIeqPresets().begin();
        EXPECT_EQ(p->valuesToString(), "ieq_frequency=\nieq_target=\n");
    }
}

TEST(TuningFileParserTest, Profiles_StoreParametersAndEndpoints) {
    // Opened before the parser, because the constructor that takes a path parses at once and its
    // messages are checked at the end.
    VerboseLogCapture log;
    TuningFileParser parser(dataFile("parser_profiles.xml"));
    DeviceData* data = parser.getDeviceData();
    ASSERT_NE(data, nullptr);

    // Every profile element counts; one without an id creates nothing, and a later profile of
    // an id replaces the earlier one.
    EXPECT_EQ(parser.getNumOfProfiles(), 6);
    // Six elements lead to four profiles: one has no id, and one is replaced by a later profile
    // with the same id.
    EXPECT_THAT(data->getProfiles(), SizeIs(4));
    EXPECT_EQ(parser.getProfileName(0), "Smart");
    EXPECT_EQ(parser.getProfileName(1), "Second name");
    EXPECT_EQ(parser.getProfileName(4), "No body");
    // Id 3 is below the count of six but no profile has it, so its name is empty. The count is not
    // a guarantee that each id under it exists.
    EXPECT_EQ(parser.getProfileName(3), "");

    // A multimap keeps profiles that share an id apart; a plain map would hide a duplicate, and
    // the count of 1 for id 1 would prove nothing.
    std::multimap<int, Profile*> profiles;
    for (Profile* p : data->getProfiles()) {
        profiles.emplace(p->getProfileId(), p);
    }
    Profile* smart = profiles.find(0)->second;
    EXPECT_EQ(smart->getSelectedIeqPreset(), OFF);
    EXPECT_EQ(smart->getSelectedGeqPreset(), 0);
    EXPECT_EQ(smart->valuesToString(), "ieq_amount=12,\nieq_enable=1,\nvolume_modeler_enable=0,\n");
    ASSERT_EQ(profiles.count(1), 1u);
    EXPECT_EQ(profiles.find(1)->second->getName(), "Second name");
    EXPECT_EQ(profiles.find(1)->second->getSelectedIeqPreset(), OFF);
    EXPECT_TRUE(profiles.find(4)->second->values.empty());
    EXPECT_EQ(profiles.find(5)->second->getSelectedIeqPreset(), OFF);

    std::map<Endpoint, ProfileEndpoint*> endpoints;
    for (ProfileEndpoint* e : data->getProfileEndpoints()) {
        EXPECT_EQ(e->getProfileId(), 0);
        endpoints[e->getEndpoint()] = e;
    }
    ASSERT_EQ(endpoints.size(), 3u);
    // Profile-level elements inside an endpoint are not endpoint parameters.
    EXPECT_EQ(endpoints[Endpoint::SPEAKER]->valuesToString(),
              "virtual_bass_enable=1,\nvolmax_boost=144,\n");
    // A value that is not a number is stored as 0 with a warning, which is where surround_boost=0
    // comes from. An element without a value attribute is left out instead of being stored as 0.
    EXPECT_EQ(endpoints[Endpoint::HEADPHONE]->valuesToString(),
              "surround_boost=0,\nvolume_leveler_amount=7,\n");
    EXPECT_EQ(endpoints[Endpoint::OTHER]->valuesToString(), "calibration_boost=16,\n");

    // These faults are warnings: the parse goes on, and each message names the element or profile
    // concerned and what was done with it.
    const std::vector<std::string> messages = log.messages(kTag);
    EXPECT_THAT(messages, Contains("W element mi-ieq-steering-enable has no value attribute, "
                                   "skipped"));
    EXPECT_THAT(messages, Contains("W surround-boost: \"loud\" is not a number, read as 0"));
    EXPECT_THAT(messages, Contains("W profile \"No id\" without id, skipped"));
    EXPECT_THAT(messages, Contains("W profile 1 (\"Second name\") is given again: it replaces "
                                   "the earlier one (\"First name\")"));
}

TEST(TuningFileParserTest, Tunings_ReadBodyByPositionAndStoreEveryRule) {
    TuningFileParser parser(dataFile("parser_tunings.xml"));
    DeviceData* data = parser.getDeviceData();
    ASSERT_NE(data, nullptr);
    ASSERT_THAT(data->getTunings(), SizeIs(3));

    // Capitalised texts are not the words the attributes know.
    Tuning* caps = tuningNamed(data, "caps");
    ASSERT_NE(caps, nullptr);
    EXPECT_EQ(caps->getEndpoint(), Endpoint::SPEAKER);
    EXPECT_FALSE(caps->isMono());
    EXPECT_TRUE(caps->isReadonly());
    // Each list has the length its own source gave it. Optimizer channels that got no gain are
    // stored as empty lists, and the lists that belong together can differ in length, such as four
    // regulator thresholds beside three isolated flags.
    EXPECT_EQ(caps->valuesToString(),
              "audio_optimizer_enable=1,\n"
              "audio_optimizer_frequency=100,200,\n"
              "audio_optimizer_gain_c=\n"
              "audio_optimizer_gain_l=1,3,\n"
              "audio_optimizer_gain_lfe=5,\n"
              "audio_optimizer_gain_lrs=\n"
              "audio_optimizer_gain_ls=\n"
              "audio_optimizer_gain_ltm=\n"
              "audio_optimizer_gain_r=2,4,\n"
              "audio_optimizer_gain_rrs=\n"
              "audio_optimizer_gain_rs=\n"
              "audio_optimizer_gain_rtm=\n"
              "bass_enhancer_boost=2,\n"
              "complex_equalizer_tuning_left=1,2,3,\n"
              "complex_equalizer_tuning_right=1,2,\n"
              "output_mix_matrix=1,-2,0,\n"
              "regulator_frequency=100,200,300,400,\n"
              "regulator_isolated_band=0,0,1,\n"
              "regulator_threshold_high=-1,-2,-3,-4,\n"
              "regulator_threshold_low=-10,-20,-30,-40,\n"
              "virtual_bass_mix_freq_high=300,\n"
              "virtual_bass_mix_freq_low=100,\n"
              "virtual_bass_subgains=7,8,9,\n");

    Tuning* plain = tuningNamed(data, "plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getEndpoint(), Endpoint::SPEAKER);
    EXPECT_EQ(plain->values[COMPLEX_EQUALIZER_TUNING_LEFT], std::vector<int32_t>({-3, 4}));
    EXPECT_THAT(plain->values[COMPLEX_EQUALIZER_TUNING_RIGHT], IsEmpty());
    EXPECT_THAT(plain->values[ORIENTATION], ElementsAre(1));
    // An empty matrix does not keep the orientation from being read: the two are taken from the
    // output mode independently.
    EXPECT_THAT(plain->values[OUTPUT_MIX_MATRIX], IsEmpty());
    EXPECT_THAT(plain->values[AUDIO_OPTIMIZER_FREQUENCY], IsEmpty());

    // A body without band lists still stores the fifteen band parameters, empty.
    Tuning* empty = tuningNamed(data, "empty_body");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getEndpoint(), Endpoint::OTHER);
    EXPECT_TRUE(empty->isMono());
    // The fifteen are the optimizer frequency with ten channel gains, and the regulator frequency
    // with two thresholds and the isolated flag: 11 + 4.
    EXPECT_EQ(empty->values.size(), 15u);

    // A tuning without a body is skipped with its bindings.
    EXPECT_EQ(tuningNamed(data, "no_body"), nullptr);
    // A binding without a device name is kept, with an empty name in front of the port. One tuning
    // may have several bindings, as caps does with three.
    EXPECT_THAT(bindings(data),
                ElementsAre("@usb>caps", "dev_a@headphone_port>caps", "dev_b@bluetooth>caps",
                            "dev_c@internal_speaker>plain"));
}

TEST(TuningFileParserTest, ParseMixMatrix_ReadsCoefficientsOfNodeSix) {
    struct Case {
        std::string outputMode;
        std::vector<int32_t> matrix;
    };
    // The matrix is the sixth child, whatever the children are called. Line breaks put m there
    // after three text nodes and two elements; without them five other elements must come first.
    // Inside it every second child is a coefficient, starting with the second, so compact x and y
    // give only y's 2. A coefficient without a value reads as 0 and keeps its place.
    const Case cases[] = {
            {"<output-mode>\n<orientation value=\"0\"/>\n<channels value=\"2\"/>\n<m>\n"
             "<c value=\"16384\"/>\n<c value=\"-1\"/>\n<c value=\"true\"/>\n</m>\n</output-mode>",
             {16384, -1, 1}},
            {"<output-mode>\n<orientation value=\"0\"/>\n<channels value=\"2\"/>\n<m/>\n"
             "</output-mode>",
             {}},
            {"<output-mode><a/><b/><c/><d/><e/><m><x value=\"1\"/><y value=\"2\"/></m>"
             "</output-mode>",
             {2}},
            {"<output-mode/>", {}},
            {"<output-mode>\n<orientation value=\"0\"/>\n<channels value=\"2\"/>\n<m>\n"
             "<c value=\"5\"/>\n<c/>\n<c value=\"7\"/>\n</m>\n</output-mode>",
             {5, 0, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outputMode);
        // The node is handed over directly, without a file or a wrapper. The length is cast
        // because libxml2 takes an int.
        xmlDocPtr doc = xmlReadMemory(c.outputMode.data(), static_cast<int>(c.outputMode.size()),
                                      nullptr, nullptr, 0);
        ASSERT_NE(doc, nullptr);
        TuningFileParser parser;
        EXPECT_EQ(parser.parseMixMatrix(xmlDocGetRootElement(doc)), c.matrix);
        // The test owns the document. It is freed only after the parser has read the node, which
        // lives inside it.
        xmlFreeDoc(doc);
    }
}

TEST(TuningFileParserTest, GetNodeValue_ReadsFirstAttributeNamedValue) {
    struct Case {
        std::string element;
        int value;
    };
    // Only lower-case "true" and "false" are words; "TRUE" is read as a number and gives 0.
    // Leading spaces are skipped and reading stops at the first character that does not fit, so "
    // 42 Hz" is 42. The value must be the first attribute, otherwise the result is 0, and a number
    // too large for an int is held at 2147483647.
    const Case cases[] = {
            {R"(<e value="true"/>)", 1},
            {R"(<e value="false"/>)", 0},
            {R"(<e value="-320"/>)", -320},
            {R"(<e value=" 42 Hz"/>)", 42},
            {R"(<e value="TRUE"/>)", 0},
            {R"(<e other="1" value="5"/>)", 0},
            {R"(<e/>)", 0},
            {R"(<e value="99999999999"/>)", 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        xmlDocPtr doc = xmlReadMemory(c.element.data(), static_cast<int>(c.element.size()), nullptr,
                                      nullptr, 0);
        ASSERT_NE(doc, nullptr);
        TuningFileParser parser;
        EXPECT_EQ(parser.getNodeValue(xmlDocGetRootElement(doc)), c.value);
        xmlFreeDoc(doc);
    }
}

TEST(TuningFileParserTest, SetTuningFile_WhenLayoutIsCompact_ReadsOnlyWhatIsAtItsPositions) {
    TuningFileParser parser;
    ASSERT_EQ(parser.setTuningFile(dataFile("compact_shape.xml")), 0);
    DeviceData* data = parser.getDeviceData();
    // Both profile elements are counted and stored, yet their values stay empty: without line
    // breaks the settings and the include are not at the positions where they are looked for.
    EXPECT_EQ(parser.getNumOfProfiles(), 2);
    for (Profile* p : data->getProfiles()) {
        SCOPED_TRACE(p->getName());
        EXPECT_TRUE(p->values.empty());
        EXPECT_EQ(p->getSelectedIeqPreset(), OFF);
    }
    ASSERT_THAT(data->getIeqPresets(), SizeIs(1));
    // The preset's type and the GEQ preset's profile id are attributes of the preset element
    // itself, so the compact layout does not affect them.
    EXPECT_EQ((*data->getIeqPresets().begin())->getType(), WARM);
    ASSERT_THAT(data->getGeqPresets(), SizeIs(1));
    EXPECT_EQ((*data->getGeqPresets().begin())->getProfileId(), 3);
    // The first tuning's body sits at node 1 and is never reached; in the second the binding
    // does, and the body is found at node 2.
    ASSERT_THAT(data->getTunings(), SizeIs(1));
    EXPECT_EQ((*data->getTunings().begin())->getName(), "t2");
    // The binding in the second tuning only serves to push the body to the position that is read;
    // it is not stored as a device tuning.
    EXPECT_THAT(data->getDeviceTunings(), IsEmpty());
}

TEST(TuningFileParserTest, SampleFile_ParsesIntoCompleteEntities) {
    VerboseLogCapture log;
    TuningFileParser parser;
    ASSERT_EQ(parser.setTuningFile(testing_support::sampleTuningFile()), 0);
    DeviceData* data = parser.getDeviceData();
    EXPECT_EQ(data->getFormatVersion(), "1.4.2");
    EXPECT_EQ(data->getToolVersion(), "3.1.0");
    EXPECT_EQ(parser.getNumOfProfiles(), 5);

    std::set<PresetType> ieqTypes;
    for (IeqPreset* p : data->getIeqPresets()) {
        ieqTypes.insert(p->getType());
        // Equal sizes mean a complete preset, including the type stored under IEQ_ID, since the
        // elements test allows no parameter outside the valid set.
        EXPECT_EQ(p->values.size(), IeqPreset::kValidParams.size());
        EXPECT_THAT(p->values[IEQ_FREQUENCY], SizeIs(20));
    }
    EXPECT_THAT(ieqTypes, ElementsAre(OFF, BALANCED, WARM, DETAILED));

    std::set<int> geqIds;
    for (GeqPreset* p : data->getGeqPresets()) {
        geqIds.insert(p->getProfileId());
        EXPECT_THAT(p->values[GEQ_FREQUENCY], SizeIs(20));
        EXPECT_THAT(p->values[GEQ_GAIN], SizeIs(20));
    }
    EXPECT_THAT(geqIds, ElementsAre(0, 1, 2, 3, 4));

    std::set<std::string> profileNames;
    for (Profile* p : data->getProfiles()) {
        profileNames.insert(std::to_string(p->getProfileId()) + ":" + p->getName());
        EXPECT_EQ(p->values.size(), Profile::kValidParams.size());
    }
    EXPECT_THAT(profileNames, ElementsAre("0:Smart", "1:Movie", "2:Music", "3:Game", "4:Voice"));

    std::set<std::string> endpoints;
    for (ProfileEndpoint* e : data->getProfileEndpoints()) {
        // Profile id and endpoint name together form the key, so the 15 below stands for distinct
        // pairs: five profiles with three endpoints each.
        endpoints.insert(std::to_string(e->getProfileId()) + kEndpointNames[e->getEndpoint()]);
        EXPECT_EQ(e->values.size(), ProfileEndpoint::kValidParams.size());
    }
    EXPECT_THAT(endpoints, SizeIs(15));

    std::set<Endpoint> tuningKinds;
    for (Tuning* t : data->getTunings()) {
        SCOPED_TRACE(t->getName());
        tuningKinds.insert(t->getEndpoint());
        EXPECT_EQ(t->values.size(), Tuning::kValidParams.size());
        // The size check alone would pass on empty lists, which a body without bands also stores,
        // so each parameter of the sample must hold at least one value.
        for (const auto& entry : t->values) {
            EXPECT_THAT(entry.second, Not(IsEmpty())) << kParameterNames[entry.first];
        }
    }
    EXPECT_THAT(tuningKinds, ElementsAre(Endpoint::SPEAKER, Endpoint::HEADPHONE, Endpoint::OTHER));

    // Every supported port has a device named like it, bound to a tuning of the file.
    std::set<std::string> ports;
    for (DeviceTuning* d : data->getDeviceTunings()) {
        EXPECT_NE(tuningNamed(data, d->getTuning()), nullptr) << d->getDevice();
        // Only devices named like their port go into the set; others may be in the file and still
        // need a tuning that exists.
        if (d->getDevice() == d->getPort()) {
            ports.insert(d->getPort());
        }
    }
    EXPECT_THAT(ports, ElementsAre("bluetooth", "hdmi", "headphone_port", "internal_speaker",
                                   "miracast", "usb"));
    // The sample has to parse without a single message from the parser, warnings included, so a
    // new warning for valid input shows up here.
    EXPECT_THAT(log.messages(kTag), IsEmpty());
}

}  // namespace
}  // namespace nuvora
