/*
 * Checks the tables that tie names in the tuning file to parameters, both as a whole and through
 * their lookup functions. The tables have different entry types, so they are first flattened into
 * lists of name and parameter, each list paired with the valid-parameter set of the entity that
 * stores it. One test gathers the sources of each parameter from these lists and then walks the
 * whole parameter enumeration against them. The other asks the lookups for known names, for a name
 * of another table and for null. A new table has to be added to sections(), or its parameters are
 * reported as having no source.
 */
#include "core/parser/TuningFileElements.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/GeqPreset.h"
#include "core/model/IeqPreset.h"
#include "core/model/ParameterSet.h"
#include "core/model/Profile.h"
#include "core/model/ProfileEndpoint.h"
#include "core/model/Tuning.h"

namespace nuvora {
namespace {

using namespace tuning_file;

// One table of the tuning file's names, with the entity class whose valid-parameter set must
// hold every parameter the table gives.
struct Section {
    std::string name;
    // Points at the entity class's static set and does not own it.
    const ParameterSet* home;
    std::vector<std::pair<std::string, Parameter>> entries;
};

// The overloads are chosen by the table's entry type and differ in which field supplies the name.
// The array reference lets N be deduced, so no length has to be kept in step with the table.
template <size_t N>
std::vector<std::pair<std::string, Parameter>> entriesOf(const ElementParameter (&table)[N]) {
    std::vector<std::pair<std::string, Parameter>> out;
    for (const ElementParameter& e : table) {
        out.push_back({e.element, e.parameter});
    }
    return out;
}

template <size_t N>
std::vector<std::pair<std::string, Parameter>> entriesOf(const AttributeParameter (&table)[N]) {
    std::vector<std::pair<std::string, Parameter>> out;
    for (const AttributeParameter& e : table) {
        out.push_back({e.attribute, e.parameter});
    }
    return out;
}

std::vector<Section> sections() {
    std::vector<std::pair<std::string, Parameter>> attributeElements;
    for (const ElementAttributeParameter& e : kTuningAttributeElements) {
        // Joining both names keeps entries apart when one element carries several attributes; with
        // the element name alone they would fail the duplicate check.
        attributeElements.push_back({std::string(e.element) + "@" + e.attribute, e.parameter});
    }
    return {
            {"profile elements", &Profile::kValidParams, entriesOf(kProfileElements)},
            {"endpoint elements", &ProfileEndpoint::kValidParams, entriesOf(kEndpointElements)},
            {"tuning elements", &Tuning::kValidParams, entriesOf(kTuningElements)},
            {"tuning list elements", &Tuning::kValidParams, entriesOf(kTuningListElements)},
            {"tuning attribute elements", &Tuning::kValidParams, attributeElements},
            {"output-mode elements", &Tuning::kValidParams, entriesOf(kOutputModeElements)},
            {"ieq bands", &IeqPreset::kValidParams, entriesOf(kIeqBandAttributes)},
            {"geq bands", &GeqPreset::kValidParams, entriesOf(kGeqBandAttributes)},
            {"optimizer bands", &Tuning::kValidParams, entriesOf(kOptimizerBandAttributes)},
            {"regulator bands", &Tuning::kValidParams, entriesOf(kRegulatorBandAttributes)},
            // The IEQ preset's type, read from its "id" text, is stored as IEQ_ID.
            {"ieq preset type", &IeqPreset::kValidParams, {{"id", IEQ_ID}}},
    };
}

TEST(TuningFileElementsTest, EveryParameterHasExactlyOneFileSourceColumnAndEntity) {
    const ParameterSet* homes[] = {&Tuning::kValidParams, &ProfileEndpoint::kValidParams,
                                   &Profile::kValidParams, &IeqPreset::kValidParams,
                                   &GeqPreset::kValidParams};
    std::map<Parameter, std::vector<std::string>> sources;
    for (const Section& section : sections()) {
        // Starts empty for each section, so two tables may share a name, but one table may not
        // repeat it: a lookup returns a single entry and could never reach the second.
        std::set<std::string> names;
        for (const auto& [name, parameter] : section.entries) {
            SCOPED_TRACE(section.name + ": " + name);
            EXPECT_TRUE(names.insert(name).second) << "a name given twice in one table";
            EXPECT_TRUE(section.home->contains(parameter))
                    << kParameterNames[parameter] << " is not a parameter of this entity";
            sources[parameter].push_back(section.name + ": " + name);
        }
    }
    // Casting each index relies on the enumeration running from 0 to kParameterCount - 1 without
    // gaps. For a parameter that no table names, sources[p] creates an empty list, so the size is
    // 0 and the check fails; a parameter named by two tables gives 2 and prints both.
    for (int32_t i = 0; i < kParameterCount; ++i) {
        const Parameter p = static_cast<Parameter>(i);
        SCOPED_TRACE(kParameterNames[p]);
        EXPECT_EQ(sources[p].size(), 1u) << ::testing::PrintToString(sources[p]);
        EXPECT_NE(std::string(kParameterNames[p]), "");
        // Counting over all five sets catches a parameter that no entity accepts (0) as well as
        // one that two entities claim (2).
        int entities = 0;
        for (const ParameterSet* home : homes) {
            entities += home->contains(p) ? 1 : 0;
        }
        EXPECT_EQ(entities, 1);
    }
}

TEST(TuningFileElementsTest, Lookups_FindNamesOfTheirTableOnly) {
    EXPECT_EQ(findByName(kEndpointElements, "virtual-bass-process-enable")->parameter,
              VIRTUAL_BASS_ENABLE);
    // The same name that was just found among the endpoint elements must not be found among the
    // profile elements.
    EXPECT_EQ(findByName(kProfileElements, "virtual-bass-process-enable"), nullptr);
    EXPECT_EQ(findByName(kTuningElements, nullptr), nullptr);
    EXPECT_EQ(findAttribute(kOptimizerBandAttributes, "gain_left_rear_surround")->parameter,
              AUDIO_OPTIMIZER_GAIN_LRS);
    EXPECT_TRUE(isTuningListOrAttributeElement("virtual-bass-src-freqs"));
    EXPECT_TRUE(isTuningListOrAttributeElement("output-mode"));
    EXPECT_FALSE(isTuningListOrAttributeElement("bass-enhancer-boost"));
    EXPECT_STREQ(elementNameOf(ORIENTATION), "orientation");
    EXPECT_STREQ(elementNameOf(VOLMAX_BOOST), "volmax-boost");
    // GEQ_GAIN comes from a band attribute, so there is no element name to return and the result
    // is null.
    EXPECT_EQ(elementNameOf(GEQ_GAIN), nullptr);
}

}  // namespace
}  // namespace nuvora
