/*
 * Drives the adapter that maps public parameter numbers to stored profile settings, and checks
 * writes by reading the context behind it as well as the adapter itself. A table states for the
 * numbers 101 to 112 where the value lives, its range and its length; the helpers turn a row into
 * text that can be compared. Each test gets its own device directory, manager and adapter. Within
 * a test the edits accumulate, which is why old values are read again before a write.
 */
#include "core/facade/ParameterAdapter.h"

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/context/SvContext.h"
#include "core/context/SvContextManager.h"
#include "tests/core/facade/FacadeTestSupport.h"
#include "tests/support/DeviceDir.h"
#include "tests/support/LogCapture.h"

namespace nuvora {
namespace {

using ::testing::Contains;
using ::testing::Not;
using testing_support::DeviceDir;
using testing_support::VerboseLogCapture;
using ValueList = std::vector<int32_t>;

// Where the value of a public number lives in the profile.
enum class Home {
    PROFILE,
    ALL_ENDPOINTS,
    SPEAKER_ENDPOINT_ONLY,  // all three are written, the context keeps the speaker's only
    GEQ,
    HEADPHONE_SWITCH,
    SPEAKER_SWITCH,
};

// One row of the expected mapping. The bounds min and max are inclusive; the two switch homes
// carry them too, although their values are stored unlimited. The length is the number of values
// the adapter must report, 20 for the equalizer gains and 1 elsewhere.
struct Case {
    int number;
    Parameter parameter;
    Home home;
    int32_t min;
    int32_t max;
    int length;
};

const Case kTable[] = {
        {101, VIRTUALIZER_ENABLE, Home::HEADPHONE_SWITCH, 0, 1, 1},
        {102, VIRTUALIZER_ENABLE, Home::SPEAKER_SWITCH, 0, 1, 1},
        {103, VOLUME_LEVELER_ENABLE, Home::ALL_ENDPOINTS, 0, 1, 1},
        {104, IEQ_ID, Home::PROFILE, 0, 3, 1},
        {105, DIALOG_ENHANCER_ENABLE, Home::ALL_ENDPOINTS, 0, 1, 1},
        {106, GRAPHIC_EQUALIZER_ENABLE, Home::ALL_ENDPOINTS, 0, 1, 1},
        {107, IEQ_AMOUNT, Home::PROFILE, 0, 16, 1},
        {108, DIALOG_ENHANCER_AMOUNT, Home::ALL_ENDPOINTS, 0, 16, 1},
        {109, DIALOG_ENHANCER_DUCKING, Home::ALL_ENDPOINTS, 0, 16, 1},
        {110, GEQ_GAIN, Home::GEQ, -576, 576, 20},
        {111, BASS_ENHANCER_ENABLE, Home::ALL_ENDPOINTS, 0, 1, 1},
        {112, VIRTUAL_BASS_ENABLE, Home::SPEAKER_ENDPOINT_ONLY, 0, 1, 1},
};

constexpr Endpoint kEndpoints[] = {Endpoint::SPEAKER, Endpoint::HEADPHONE, Endpoint::OTHER};
// A profile that is not selected: edits are stored without reaching the effect.
constexpr int kProfile = 2;

// Builds a manager over a fresh device directory and an adapter over its context. The context is a
// plain pointer obtained from the manager, so the manager is declared before the adapter: members
// are destroyed in reverse order, and the adapter goes first.
class ParameterAdapterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        manager = std::make_unique<SvContextManager>(device.tuningFile(), device.dbDir());
        context = manager->getSvContext();
        ASSERT_NE(context, nullptr);
        adapter = std::make_unique<ParameterAdapter>(context);
    }

    // The stored lists of the parameter in the profile, its GEQ preset or each endpoint.
    std::string where(const Case& c) {
        if (c.home == Home::PROFILE) {
            return "profile=" + text(context->getProfileParameter(kProfile, c.parameter));
        }
        if (c.home == Home::GEQ) {
            return "geq=" + text(context->getProfileGeqParameter(kProfile, c.parameter));
        }
        std::string s;
        // Reading all three endpoints lets one string comparison catch a write that leaked to the
        // wrong endpoint as well as one that got lost. The trailing space is part of the text and
        // is repeated in the expected strings.
        for (Endpoint e : kEndpoints) {
            s += std::string(kEndpointNames[e]) + "=" +
                 text(context->getProfileParameter(kProfile, e, c.parameter)) + " ";
        }
        return s;
    }

    static std::string text(const ValueList& values) {
        std::string s = "[";
        for (size_t i = 0; i < values.size(); ++i) {
            s += (i ? "," : "") + std::to_string(values[i]);
        }
        return s + "]";
    }

    // What where() reports after storing `stored`, starting from `before`.
    std::string expectedWhere(const Case& c, const ValueList& stored, const ValueList& speaker0,
                              const ValueList& headphone0, const ValueList& other0) {
        switch (c.home) {
            case Home::PROFILE:
                return "profile=" + text(stored);
            case Home::GEQ:
                return "geq=" + text(stored);
            case Home::ALL_ENDPOINTS:
                return "speaker=" + text(stored) + " headphone=" + text(stored) +
                       " other=" + text(stored) + " ";
            case Home::SPEAKER_ENDPOINT_ONLY:
                return "speaker=" + text(stored) + " headphone=" + text(headphone0) +
                       " other=" + text(other0) + " ";
            case Home::HEADPHONE_SWITCH:
                return "speaker=" + text(speaker0) + " headphone=" + text(stored) +
                       " other=" + text(other0) + " ";
            case Home::SPEAKER_SWITCH:
                return "speaker=" + text(stored) + " headphone=" + text(headphone0) +
                       " other=" + text(other0) + " ";
        }
        return "";
    }

    DeviceDir device;
    std::unique_ptr<SvContextManager> manager;
    SvContext* context = nullptr;
    std::unique_ptr<ParameterAdapter> adapter;
};

TEST_F(ParameterAdapterTest, SetParameter_StoresLimitedValuesWhereTheNumberLives) {
    for (const Case& c : kTable) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(adapter->getParameterLength(c.number), c.length);
        // The two switches store what they are given: 101 receives 1 + 100 = 101 and keeps 101,
        // while 103 receives the same and keeps 1.
        const bool limited = c.home != Home::HEADPHONE_SWITCH && c.home != Home::SPEAKER_SWITCH;

        // Once above the range and once below it; a list of `length` values, the first and the
        // last out of range.
        for (const int32_t outside : {c.max + 100, c.min - 100}) {
            const int32_t bound = outside > c.max ? c.max : c.min;
            // With 20 gains the 18 middle values sit at the minimum and must pass unchanged, while
            // both ends are limited: 676 becomes 576 and -676 becomes -576. With length 1, front
            // and back are the same element.
            ValueList values(c.length, c.min);
            values.front() = outside;
            values.back() = outside;
            ValueList stored = values;
            if (limited) {
                stored.front() = bound;
                stored.back() = bound;
            }
            // Read anew on each pass, since earlier writes remain: 101 ends by leaving -100 on the
            // headphone endpoint, and the check for 102 must expect that value there.
            const ValueList speaker0 =
                    context->getProfileParameter(kProfile, Endpoint::SPEAKER, c.parameter);
            const ValueList headphone0 =
                    context->getProfileParameter(kProfile, Endpoint::HEADPHONE, c.parameter);
            const ValueList other0 =
                    context->getProfileParameter(kProfile, Endpoint::OTHER, c.parameter);

            ValueList passed = values;
            adapter->setParameter(kProfile, c.number, passed);

            EXPECT_EQ(passed, stored) << "the caller's list is limited in place";
            EXPECT_EQ(where(c), expectedWhere(c, stored, speaker0, headphone0, other0));
            EXPECT_EQ(adapter->getParameter(kProfile, c.number), stored);
        }
    }
}

TEST_F(ParameterAdapterTest, SetProfileEndpointParameter_TouchesOneEndpointOfEndpointSettingsOnly) {
    for (const Case& c : kTable) {
        SCOPED_TRACE(c.number);
        const std::string before = where(c);
        const ValueList speaker0 =
                context->getProfileParameter(kProfile, Endpoint::SPEAKER, c.parameter);
        const ValueList other0 =
                context->getProfileParameter(kProfile, Endpoint::OTHER, c.parameter);

        // The values are 7 above the range, so an accepted write shows up as the limit: 108 is
        // given 23 and stores 16.
        ValueList values(c.length, c.max + 7);
        adapter->setProfileEndpointParameter(kProfile, Endpoint::HEADPHONE, c.number, values);
        const ValueList onHeadphone =
                adapter->getProfileEndpointParameter(kProfile, Endpoint::HEADPHONE, c.number);

        if (c.home == Home::ALL_ENDPOINTS) {
            const ValueList stored(c.length, c.max);
            EXPECT_EQ(where(c), "speaker=" + text(speaker0) + " headphone=" + text(stored) +
                                        " other=" + text(other0) + " ");
            EXPECT_EQ(onHeadphone, stored);
        } else {
            // Virtual bass is refused by the context for the headphone endpoint; the others are
            // not endpoint-based numbers at all.
            EXPECT_EQ(where(c), before);
            // 112 is left out of this check: it is an endpoint-based number, so an empty answer is
            // not demanded of it. The unchanged stored text above already shows the refusal.
            if (c.home != Home::SPEAKER_ENDPOINT_ONLY) {
                EXPECT_TRUE(onHeadphone.empty());
            }
        }
    }
}

TEST_F(ParameterAdapterTest, UnsupportedNumbers_AreLoggedExceptSetsOutsideTheTable) {
    struct Unsupported {
        int number;
        bool setLogs;
    };
    // 99 and 113 lie just outside the range the test covers, and the int extremes would expose an
    // index calculation that overflows. 100 behaves differently: it is unsupported too, yet
    // setting it is logged.
    const Unsupported kCases[] = {
            {100, true}, {99, false}, {113, false}, {INT_MIN, false}, {INT_MAX, false}};
    for (const Unsupported& u : kCases) {
        SCOPED_TRACE(u.number);
        const std::string message = "E param id " + std::to_string(u.number) + " not supported";
        {
            VerboseLogCapture log;
            ValueList values = {1};
            adapter->setParameter(kProfile, u.number, values);
            adapter->setProfileEndpointParameter(kProfile, Endpoint::SPEAKER, u.number, values);
            const auto lines = log.messages("ParameterAdapter");
            if (u.setLogs) {
                EXPECT_EQ(lines, std::vector<std::string>(2, message));
            } else {
                EXPECT_TRUE(lines.empty());
            }
        }
        // This capture starts after the inner block has ended the first one, so it holds only the
        // messages of the three getters. The length falls back to 1 for an unsupported number,
        // while value reads give an empty list.
        VerboseLogCapture log;
        EXPECT_EQ(adapter->getParameterLength(u.number), 1);
        EXPECT_TRUE(adapter->getParameter(kProfile, u.number).empty());
        EXPECT_TRUE(adapter->getProfileEndpointParameter(kProfile, Endpoint::SPEAKER, u.number)
                            .empty());
        EXPECT_EQ(log.messages("ParameterAdapter"), std::vector<std::string>(3, message));
    }
}

TEST_F(ParameterAdapterTest, IeqId_ReportsTheTypeOfThePresetInForce) {
    // 9 is above the range 0 to 3 and is limited to 3 in the caller's list, which is DETAILED.
    ValueList values = {9};
    adapter->setParameter(kProfile, 104, values);
    EXPECT_EQ(values, ValueList{DETAILED});
    EXPECT_EQ(adapter->getParameter(kProfile, 104), ValueList{DETAILED});

    // With the profile's IEQ switched off the OFF preset is in force, whatever is selected.
    context->setProfileParameter(kProfile, IEQ_ENABLE, {0});
    EXPECT_EQ(adapter->getParameter(kProfile, 104), ValueList{OFF});
}

}  // namespace
}  // namespace nuvora
