// A GEQ preset without an "id" belongs to profile 0: the service's start-up gives profile 0 that
// curve, and edits of it are saved and read back like those of any other profile.

#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/context/SvContextManager.h"
#include "tests/support/DeviceDir.h"

namespace nuvora {
namespace {

using ::testing::AnyOf;
using ::testing::Each;
using ::testing::SizeIs;
using testing_support::DeviceDir;
using testing_support::sampleWith;

const std::string kProfileZeroPreset = "<preset id=\"0\" type=\"geq\">";

// A GEQ preset without id whose 20 bands all have the gain `gain`.
std::string presetWithoutId(int gain) {
    const int frequencies[] = {22,  31,   44,   63,   88,   125,  177,  250,  354,   500,
                               707, 1000, 1414, 2000, 2828, 4000, 5657, 8000, 11314, 16000};
    std::string text = "<preset type=\"geq\">\n<data>\n<graphic-equalizer-bands>\n";
    for (int f : frequencies) {
        text += "<band_geq frequency=\"" + std::to_string(f) + "\" gain=\"" + std::to_string(gain) +
                "\"/>\n";
    }
    return text + "</graphic-equalizer-bands>\n</data>\n</preset>\n";
}

std::vector<int32_t> profileZeroGains(const DeviceDir& dir) {
    SvContextManager manager(dir.tuningFile(), dir.dbDir());
    SvContext* context = manager.getSvContext();
    EXPECT_NE(context, nullptr);
    return context != nullptr ? context->getProfileGeqParameter(0, GEQ_GAIN)
                              : std::vector<int32_t>();
}

// Edits profile 0's gains, saves, and reads them back from a second start-up on the same
// database (the file is unchanged, so it is not parsed again).
void expectEditOfProfileZeroPersists(const DeviceDir& dir) {
    const std::vector<int32_t> edited(20, 24);
    {
        SvContextManager manager(dir.tuningFile(), dir.dbDir());
        SvContext* context = manager.getSvContext();
        ASSERT_NE(context, nullptr);
        context->setProfileGeqParameter(0, GEQ_GAIN, edited);
        context->save();
    }
    EXPECT_EQ(profileZeroGains(dir), edited);
}

TEST(GeqPresetWithoutIdTest, StartUp_GivesProfileZeroTheCurveAndSavesItsEdits) {
    // The sample's curve of profile 0 (20 bands, all gains 0) without its id.
    const DeviceDir dir(sampleWith(kProfileZeroPreset, "<preset type=\"geq\">"));
    EXPECT_EQ(profileZeroGains(dir), std::vector<int32_t>(20, 0));
    expectEditOfProfileZeroPersists(dir);
}

TEST(GeqPresetWithoutIdTest, BesideProfileZerosPreset_OneOfTheTwoCurvesIsUsedAndSaved) {
    const DeviceDir dir(sampleWith(kProfileZeroPreset, presetWithoutId(8) + kProfileZeroPreset));
    const std::vector<int32_t> gains = profileZeroGains(dir);
    ASSERT_THAT(gains, SizeIs(20));
    EXPECT_THAT(gains, AnyOf(Each(0), Each(8)));
    expectEditOfProfileZeroPersists(dir);
}

}  // namespace
}  // namespace nuvora
