/*
 * Checks the word buffer that SetParamCommand builds and what execute() does with it. The buffer
 * starts with two header words, the constructor argument and an entry count, followed by entries
 * of device id, parameter id, value count and values. The first test spells out that layout for
 * the add() overloads, the second shows that lists are copied, and the last two run the command
 * against an NpeEffect and read the process-wide store through StoreProbe. Since the store
 * outlives a test, those two use device ids of their own and compare its version with a reading
 * taken beforehand.
 */
#include "core/command/SetParamCommand.h"

#include <functional>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/command/NpeEffect.h"
#include "tests/core/command/StoreProbe.h"

namespace nuvora {
namespace {

using ::testing::ElementsAreArray;
using testing_support::StoreProbe;

const int32_t kDeon = getNpeParameterId(DEON);
const int32_t kGebs = getNpeParameterId(GEBS);
const int32_t kDom = getNpeParameterId(DOM);

TEST(SetParamCommandTest, Add_LaysOutEntriesAfterTheHeader) {
    const std::vector<int32_t> a = {1, 2};
    const std::vector<int32_t> b = {3};
    const std::vector<int32_t> c = {10, 20};
    const std::vector<int32_t> d = {30, 40};
    const std::vector<int32_t> empty;
    // Expected words start with 2 because the loop sets that device id before build runs; the
    // third word of an entry is its value count, so {2, kDeon, 2, 1, 2} carries the two values 1
    // and 2.
    const struct {
        const char* name;
        std::function<void(SetParamCommand&)> build;
        std::vector<int32_t> entries;  // the words after the header
    } cases[] = {
            {"one value", [](SetParamCommand& cmd) { cmd.add(DEON, 1); }, {2, kDeon, 1, 1}},
            {"single list", [&](SetParamCommand& cmd) { cmd.add(DEON, &a); }, {2, kDeon, 2, 1, 2}},
            {"null single list",
             [](SetParamCommand& cmd) {
                 cmd.add(DEON, static_cast<const std::vector<int32_t>*>(nullptr));
             },
             {2, kDeon, 0}},
            {"lists",
             [&](SetParamCommand& cmd) {
                 cmd.add(DOM, {&a, &b});
             },
             {2, kDom, 3, 1, 2, 3}},
            {"no lists",
             [](SetParamCommand& cmd) { cmd.add(DOM, std::vector<const std::vector<int32_t>*>{}); },
             {2, kDom, 0}},
            {"lists with an empty and a null one",
             [&](SetParamCommand& cmd) {
                 cmd.add(DOM, {&empty, &b, nullptr});
             },
             {2, kDom, 1, 3}},
            {"lead and lists",
             [&](SetParamCommand& cmd) {
                 // The lead counts as a value too: 1 lead + 2 + 2 list values give the count 5.
                 cmd.add(GEBS, 2, {&c, &d});
             },
             {2, kGebs, 5, 2, 10, 20, 30, 40}},
            {"lead without values",
             [&](SetParamCommand& cmd) {
                 cmd.add(GEBS, 0, {&empty, &empty});
             },
             {2, kGebs, 1, 0}},
            {"sections per device",
             [&](SetParamCommand& cmd) {
                 cmd.add(DEON, 1);
                 // A device id holds for the entries added after it, so the first entry keeps 2
                 // and the next two get 0x80.
                 cmd.setDeviceId(0x80);
                 cmd.add(DEON, 0);
                 cmd.add(DOM, &b);
             },
             {2, kDeon, 1, 1, 0x80, kDeon, 1, 0, 0x80, kDom, 1, 3}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        SetParamCommand command(0x40000000);
        command.setDeviceId(2);
        tc.build(command);
        // The count word is still 0 however many entries were added, since execute() is what fills
        // it in.
        std::vector<int32_t> expected = {0x40000000, 0};
        expected.insert(expected.end(), tc.entries.begin(), tc.entries.end());
        EXPECT_THAT(command.getBuffer(), ElementsAreArray(expected));
    }
}

TEST(SetParamCommandTest, Add_CopiesListsAtTheCall) {
    std::vector<int32_t> list = {1, 2};
    SetParamCommand command(0);
    command.setDeviceId(2);
    command.add(DOM, &list);
    command.add(GEBS, 9, {&list});
    list[0] = 99;
    list.push_back(3);
    EXPECT_THAT(command.getBuffer(),
                ElementsAreArray({0, 0, 2, kDom, 2, 1, 2, 2, kGebs, 3, 9, 1, 2}));
    EXPECT_EQ(command.getParamCount(), 2u);
}

TEST(SetParamCommandTest, Execute_WritesCountAndDeliversEntries) {
    NpeEffect effect(0, android::String16("SvService"));
    SetParamCommand command(0x40000000);
    command.setDeviceId(0x1001);
    command.add(DEON, 1);
    const int32_t before = StoreProbe::version();

    // The call reports -22, yet the entry still has to reach the store, as the assertions below
    // show.
    EXPECT_EQ(command.execute(effect), -22);
    EXPECT_THAT(command.getBuffer(), ElementsAreArray({0x40000000, 1, 0x1001, kDeon, 1, 1}));
    EXPECT_EQ(command.getBuffer().size() * sizeof(int32_t), 24u);
    EXPECT_EQ(StoreProbe::device(0x1001), "6e6f6564=[1]");
    EXPECT_EQ(StoreProbe::version(), before + 1);
}

TEST(SetParamCommandTest, Execute_WhenEmpty_SendsNothing) {
    NpeEffect effect(0, android::String16("SvService"));
    SetParamCommand command(0x40000000);
    command.setDeviceId(0x1002);
    const int32_t before = StoreProbe::version();
    EXPECT_EQ(command.execute(effect), 0);
    EXPECT_EQ(StoreProbe::version(), before);
    EXPECT_EQ(StoreProbe::device(0x1002), "absent");
}

}  // namespace
}  // namespace nuvora
