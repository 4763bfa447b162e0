// docs/tuning-file.md against the parser: every element and attribute name of
// TuningFileElements.h is on the page and every name the page gives is one of them, its unit
// is the effect's, and its example is a complete file the service starts on.

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/context/SvContextManager.h"
#include "core/parser/TuningFileElements.h"
#include "effect/dsp/EffectConstants.h"
#include "tests/core/database/DbTestSupport.h"
#include "tests/support/DeviceDir.h"
#include "tests/support/LogCapture.h"

namespace nuvora {
namespace {

using namespace tuning_file;
using ::testing::IsEmpty;

// The page is reached from NMS_TEST_DATA_DIR by going up two directories and then into docs, so
// the data directory has to stay two levels below the root that holds docs. The macro must not end
// in a slash, because parent_path would then strip only the slash and the path would stop one
// level short.
std::string tuningFilePage() {
    return testing_support::readFile(
            (std::filesystem::path(NMS_TEST_DATA_DIR).parent_path().parent_path() / "docs" /
             "tuning-file.md")
                    .string());
}

// The names the page gives outside its code blocks: elements written `<name>`, attributes
// written `name="…"`; and the text of its xml block.
struct Page {
    std::set<std::string> elements;
    std::set<std::string> attributes;
    std::string example;
};

Page readPage(const std::string& text) {
    // Pages are read line by line, so a code span counts only when both its backticks stand on the
    // same line.
    static const std::regex kSpan("`([^`]+)`");
    // The whole span has to be the bare tag: `<volmax-boost>` counts as an element, while a span
    // with attributes inside the tag, or a closing slash, is passed over as ordinary text.
    static const std::regex kElement(R"(^<([A-Za-z_][A-Za-z0-9_.-]*)>$)");
    // Here too the whole span must match. `value="3"` yields the name value, whereas a bare
    // `value` yields nothing and would be reported as absent from the page.
    static const std::regex kAttribute(R"(^([A-Za-z_][A-Za-z0-9_.-]*)="[^"]*"$)");
    Page page;
    std::istringstream lines(text);
    std::string line;
    bool inBlock = false, inExample = false;
    while (std::getline(lines, line)) {
        // Comparing rfind at position 0 is a starts-with test, so an indented fence is not
        // noticed. inExample must be worked out before inBlock flips: on the opening fence inBlock
        // is still false and the line decides, on the closing one it is true and inExample drops
        // to false.
        if (line.rfind("```", 0) == 0) {
            inExample = !inBlock && line == "```xml";
            inBlock = !inBlock;
            continue;
        }
        if (inBlock) {
            if (inExample) {
                // Text of several xml blocks would be joined here into one string with two root
                // elements, so the page can carry only one such block.
                page.example += line + "\n";
            }
            continue;
        }
        for (std::sregex_iterator it(line.begin(), line.end(), kSpan), end; it != end; ++it) {
            const std::string span = (*it)[1].str();
            std::smatch m;
            if (std::regex_match(span, m, kElement)) {
                page.elements.insert(m[1].str());
            } else if (std::regex_match(span, m, kAttribute)) {
                page.attributes.insert(m[1].str());
            }
        }
    }
    return page;
}

template <typename Entry, size_t N>
void addElements(const Entry (&table)[N], std::set<std::string>& out) {
    // Needs nothing of Entry but an element field, which lets it take both the element tables and
    // the table whose entries also carry an attribute.
    for (const Entry& e : table) {
        out.insert(e.element);
    }
}

template <size_t N>
void addAttributes(const AttributeParameter (&table)[N], std::set<std::string>& out) {
    for (const AttributeParameter& e : table) {
        out.insert(e.attribute);
    }
}

// Works in one direction only: it gives the names in a that b lacks. Callers compare both ways,
// and a failing check then prints just the names that differ.
std::set<std::string> difference(const std::set<std::string>& a, const std::set<std::string>& b) {
    std::set<std::string> out;
    for (const std::string& name : a) {
        if (b.count(name) == 0) {
            out.insert(name);
        }
    }
    return out;
}

TEST(TuningFileDocTest, Names_AreExactlyThoseTheParserReads) {
    const Page page = readPage(tuningFilePage());
    std::set<std::string> elements(std::begin(kTopLevelElements), std::end(kTopLevelElements));
    elements.insert(std::begin(kStructureElements), std::end(kStructureElements));
    addElements(kProfileElements, elements);
    addElements(kEndpointElements, elements);
    addElements(kTuningElements, elements);
    addElements(kTuningListElements, elements);
    addElements(kTuningAttributeElements, elements);
    addElements(kOutputModeElements, elements);
    std::set<std::string> attributes(std::begin(kStructureAttributes),
                                     std::end(kStructureAttributes));
    // Entries of this table hold an element name and an attribute name, so the table feeds both
    // sets.
    for (const ElementAttributeParameter& e : kTuningAttributeElements) {
        attributes.insert(e.attribute);
    }
    addAttributes(kIeqBandAttributes, attributes);
    addAttributes(kGeqBandAttributes, attributes);
    addAttributes(kOptimizerBandAttributes, attributes);
    addAttributes(kRegulatorBandAttributes, attributes);

    EXPECT_THAT(difference(elements, page.elements), IsEmpty()) << "elements not on the page";
    EXPECT_THAT(difference(page.elements, elements), IsEmpty()) << "elements the parser ignores";
    EXPECT_THAT(difference(attributes, page.attributes), IsEmpty()) << "attributes not on the page";
    EXPECT_THAT(difference(page.attributes, attributes), IsEmpty())
            << "attributes the parser ignores";
}

TEST(TuningFileDocTest, Units_AreTheEffects) {
    const std::string page = tuningFilePage();
    // The text is built from the constant, so changing the constant fails this test until the page
    // follows. The cast drops any fraction; with a constant of 16 the page would have to say "in
    // 1/16 dB".
    const std::string units = std::to_string(static_cast<int>(nmsfx::kUnitsPerDb));
    EXPECT_NE(page.find("`nmsfx::kUnitsPerDb` = " + units + " units per dB"), std::string::npos);
    EXPECT_NE(page.find("in 1/" + units + " dB"), std::string::npos);
}

// The example holds every kind of entity once and every value each needs: the service starts on
// it without an error and stores a row for each.
TEST(TuningFileDocTest, Example_IsACompleteFileTheServiceStartsOn) {
    const Page page = readPage(tuningFilePage());
    ASSERT_FALSE(page.example.empty()) << "no xml block";
    testing_support::DeviceDir device(page.example);
    // Must exist before the manager is constructed, or errors logged during construction would
    // escape the check below.
    testing_support::LogCapture log;
    SvContextManager manager(device.tuningFile(), device.dbDir());
    ASSERT_NE(manager.getSvContext(), nullptr);
    EXPECT_EQ(manager.getSvContext()->getNumOfProfiles(), 1);
    EXPECT_THAT(log.errors(), IsEmpty());
    db_test::RawDb raw(device.dbPath());
    // All counts come back as one row, in the order IEQ presets, GEQ presets, profiles, endpoints,
    // tunings, device tunings. The profiles table is expected to hold 2 rows although
    // getNumOfProfiles gives 1, so the two numbers are not interchangeable.
    EXPECT_EQ(raw.dump("SELECT (SELECT count(*) FROM ieq_presets) || ' ' || (SELECT count(*) FROM "
                       "geq_presets) || ' ' || (SELECT count(*) FROM profiles) || ' ' || (SELECT "
                       "count(*) FROM profile_endpoints) || ' ' || (SELECT count(*) FROM tunings) "
                       "|| ' ' || (SELECT count(*) FROM device_tunings)"),
              "2 2 2 6 1 1\n");
}

}  // namespace
}  // namespace nuvora
