/*
 * Checks the fixed names for parameters, endpoints, ports and preset types, and the mapping from a
 * port to its endpoint. The name tables are indexed by enumerator and answer any index outside
 * their range with an empty text. The port mapping is keyed by name, and whatever it does not know
 * counts as a speaker. Because names and enumerators are tied together only by position, the tests
 * check the order as well as single entries.
 */
#include "core/model/Vocabulary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace nuvora {
namespace {

// Strictly ascending also rules out duplicate names. The comparison is by byte, where '_' sorts
// before the lower-case letters, so the virtual_bass names come before virtualizer_enable.
TEST(VocabularyTest, ParameterNames_WhenWalkedInValueOrder_AreStrictlyAscending) {
    ASSERT_EQ(kParameterNames.size(), 72u);
    for (int32_t i = 1; i < kParameterCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(std::strcmp(kParameterNames[i - 1], kParameterNames[i]), 0);
    }
}

// Anchors at both ends and around the places where alphabetical order is easy to get wrong;
// together with the ascending order they pin every name to its value.
TEST(VocabularyTest, ParameterNames_WhenIndexedByEnumerator_GiveTheColumnName) {
    const struct {
        Parameter parameter;
        const char* name;
    } cases[] = {
            {AUDIO_OPTIMIZER_ENABLE, "audio_optimizer_enable"},
            {AUDIO_OPTIMIZER_GAIN_RTM, "audio_optimizer_gain_rtm"},
            {BASS_ENHANCER_ENABLE, "bass_enhancer_enable"},
            {IEQ_ID, "ieq_id"},
            {VIRTUAL_BASS_ENABLE, "virtual_bass_enable"},
            {VIRTUAL_BASS_SUBGAINS, "virtual_bass_subgains"},
            {VIRTUALIZER_ENABLE, "virtualizer_enable"},
            {VOLMAX_BOOST, "volmax_boost"},
            {VOLUME_MODELER_ENABLE, "volume_modeler_enable"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(kParameterNames[c.parameter], c.name);
    }
    // The last enumerator must be 71 for 72 names; a parameter added in the middle shifts every
    // value after it.
    EXPECT_EQ(VOLUME_MODELER_ENABLE, 71);
}

TEST(VocabularyTest, SmallNameTables_WhenIndexedByEnumerator_GiveTheName) {
    EXPECT_STREQ(kEndpointNames[Endpoint::SPEAKER], "speaker");
    EXPECT_STREQ(kEndpointNames[Endpoint::HEADPHONE], "headphone");
    EXPECT_STREQ(kEndpointNames[Endpoint::OTHER], "other");

    const struct {
        Port port;
        const char* name;
    } ports[] = {
            {Port::INTERNAL_SPEAKER, "internal_speaker"},
            {Port::HDMI, "hdmi"},
            {Port::MIRACAST, "miracast"},
            {Port::HEADPHONE_PORT, "headphone_port"},
            {Port::BLUETOOTH, "bluetooth"},
            {Port::USB, "usb"},
            {Port::OTHER, "other"},
    };
    // Stops the test if a port is added to the table without a row here.
    ASSERT_EQ(kPortNames.size(), 7u);
    for (const auto& c : ports) {
        EXPECT_STREQ(kPortNames[c.port], c.name);
    }

    EXPECT_STREQ(kPresetTypeNames[OFF], "off");
    EXPECT_STREQ(kPresetTypeNames[BALANCED], "balanced");
    EXPECT_STREQ(kPresetTypeNames[WARM], "warm");
    EXPECT_STREQ(kPresetTypeNames[DETAILED], "detailed");
}

TEST(VocabularyTest, NameTables_WhenIndexOutOfRange_GiveEmptyName) {
    auto expectEmptyOutside = [](const auto& table, const char* tableName) {
        const long long n = static_cast<long long>(table.size());
        // Covers both sides of the range as well as values that only a wide index can hold. 1 <<
        // 40 becomes 0 when cut down to 32 bits, so an index narrowed before the range check would
        // wrongly give the first name.
        for (long long index : {-1LL, n, n + 1, -2147483648LL, 1LL << 40}) {
            SCOPED_TRACE(std::string(tableName) + "[" + std::to_string(index) + "]");
            EXPECT_STREQ(table[index], "");
        }
    };
    expectEmptyOutside(kParameterNames, "kParameterNames");
    expectEmptyOutside(kEndpointNames, "kEndpointNames");
    expectEmptyOutside(kPortNames, "kPortNames");
    expectEmptyOutside(kPresetTypeNames, "kPresetTypeNames");

    // The same rule when indexing with an enumerator, since a value cast from an integer may lie
    // outside its enumeration.
    EXPECT_STREQ(kParameterNames[static_cast<Parameter>(72)], "");
    EXPECT_STREQ(kEndpointNames[static_cast<Endpoint>(3)], "");
    EXPECT_STREQ(kPresetTypeNames[static_cast<PresetType>(-1)], "");
}

// Order is by the text of the key: "hdmi" precedes "headphone_port" because 'd' sorts before 'e'.
TEST(VocabularyTest, PortNameToEndpoint_HoldsExactlyTheSevenPortsInKeyOrder) {
    const struct {
        const char* port;
        Endpoint endpoint;
    } expected[] = {
            {"bluetooth", Endpoint::HEADPHONE},
            {"hdmi", Endpoint::OTHER},
            {"headphone_port", Endpoint::HEADPHONE},
            {"internal_speaker", Endpoint::SPEAKER},
            {"miracast", Endpoint::OTHER},
            {"other", Endpoint::OTHER},
            {"usb", Endpoint::HEADPHONE},
    };
    // Must be fatal, because the loop below indexes expected by position and would run past its
    // end if the map were longer.
    ASSERT_EQ(kPortNameToEndpoint.size(), std::size(expected));
    size_t i = 0;
    for (const auto& entry : kPortNameToEndpoint) {
        SCOPED_TRACE(expected[i].port);
        EXPECT_EQ(entry.first, expected[i].port);
        EXPECT_EQ(entry.second, expected[i].endpoint);
        ++i;
    }
    // Keys and port names are written down separately, so a spelling that differs between the two
    // tables is caught here.
    std::set<std::string> portNames(kPortNames.begin(), kPortNames.end());
    for (const auto& entry : kPortNameToEndpoint) {
        EXPECT_EQ(portNames.count(std::string(entry.first)), 1u) << entry.first;
    }
}

TEST(VocabularyTest, EndpointForPort_FollowsThePortName) {
    const struct {
        Port port;
        Endpoint endpoint;
    } cases[] = {
            {Port::INTERNAL_SPEAKER, Endpoint::SPEAKER},
            {Port::HDMI, Endpoint::OTHER},
            {Port::MIRACAST, Endpoint::OTHER},
            {Port::HEADPHONE_PORT, Endpoint::HEADPHONE},
            {Port::BLUETOOTH, Endpoint::HEADPHONE},
            {Port::USB, Endpoint::HEADPHONE},
            {Port::OTHER, Endpoint::OTHER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kPortNames[c.port]);
        EXPECT_EQ(endpointForPort(c.port), c.endpoint);
        // The same port must give the same endpoint by value and by name, which ties the
        // enumerators, their names and the map together.
        EXPECT_EQ(endpointForPortName(std::string(kPortNames[c.port])), c.endpoint);
    }
}

// The fallback is SPEAKER, not OTHER. Matching is exact: upper case and a trailing space both
// miss, and "headphone" is an endpoint name while the port is called "headphone_port".
TEST(VocabularyTest, EndpointForPortName_WhenTextIsNoPortName_GivesSpeaker) {
    for (const char* text : {"", "HDMI", "usb ", "speaker", "headphone"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(endpointForPortName(text), Endpoint::SPEAKER);
    }
    // 7 is the first value after the seven ports. Out-of-range ports end in the same fallback as
    // unknown names.
    EXPECT_EQ(endpointForPort(static_cast<Port>(7)), Endpoint::SPEAKER);
    EXPECT_EQ(endpointForPort(static_cast<Port>(-1)), Endpoint::SPEAKER);
}

// The tables are read by static initialisers elsewhere in the library, so they must be usable
// in constant expressions.
static_assert(kParameterNames[IEQ_ID][0] == 'i');
// Makes the compiler run the whole lookup, so a change that needs run-time work in it fails the
// build.
static_assert(endpointForPortName("usb") == Endpoint::HEADPHONE);

}  // namespace
}  // namespace nuvora
