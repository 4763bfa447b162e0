// The typed views of a device's parameters over caches made by hand: the layouts the
// translators write, every way a value list can be malformed, and the merge of a device's own
// entries with the default device's.

#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nms/client/DeviceView.h>
#include <nms/client/Snapshot.h>

namespace nms_client_test {
namespace {

using nms::client::AudioOptimizer;
using nms::client::Bands;
using nms::client::DeviceView;
using nms::client::Shape;
using nms::client::Snapshot;
using nms::client::Values;
using nuvora::NpeParamCache;
using nuvora::packNpeParameterId;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using Entries = std::vector<std::pair<const char*, std::vector<int32_t>>>;

// Packs each code to the id the views look up and stores its values under it. An empty list is
// stored too, with a count of 0, so the tests can tell an entry that is there without values from
// one that is missing.
std::unique_ptr<NpeParamCache> cacheOf(const Entries& entries) {
    auto cache = std::make_unique<NpeParamCache>();
    for (const auto& [code, values] : entries) {
        cache->set(packNpeParameterId(code), values.data(), static_cast<int32_t>(values.size()));
    }
    return cache;
}

// Copies the raw values into a vector so that they can be compared with a stored list as a whole.
std::vector<int32_t> all(const Values& v) {
    return std::vector<int32_t>(v.begin(), v.end());
}

// Lets a failed expectation print a word instead of a number. Any shape other than the two it
// tests for reads as "absent", so a further shape needs a branch of its own here.
const char* shapeName(Shape s) {
    return s == Shape::VALID ? "valid" : s == Shape::MALFORMED ? "malformed" : "absent";
}

// A GEBS list is the band count n, n frequencies, then n gains, so 1 + 2 * n values, and VCBF has
// to hold n values as well. In the first case n is 3: seven values, with the gains -5, 0 and 7
// starting at index 4. A count of 0 with an empty VCBF is still valid, but an empty GEBS is not,
// as it lacks even the count.
TEST(DeviceViewTest, Geq_BandsFromVcbfAndGebs_OrMalformedWithTheRawValuesKept) {
    // The frequencies and gains are what the accessors should give band by band, so they stay
    // empty for a shape other than VALID.
    struct Case {
        const char* what;
        Entries entries;
        Shape shape;
        std::vector<int32_t> frequencies;
        std::vector<int32_t> gains;
    };
    const std::vector<Case> cases = {
            {"three bands",
             {{"GEBS", {3, 100, 200, 300, -5, 0, 7}}, {"VCBF", {100, 200, 300}}},
             Shape::VALID,
             {100, 200, 300},
             {-5, 0, 7}},
            {"no band", {{"GEBS", {0}}, {"VCBF", {}}}, Shape::VALID, {}, {}},
            {"neither entry", {{"DEA", {3}}}, Shape::ABSENT, {}, {}},
            {"fewer gains than bands",
             {{"GEBS", {3, 100, 200, 300, -5, 0}}, {"VCBF", {100, 200, 300}}},
             Shape::MALFORMED,
             {},
             {}},
            {"more gains than bands",
             {{"GEBS", {1, 100, -5, 0}}, {"VCBF", {100}}},
             Shape::MALFORMED,
             {},
             {}},
            {"VCBF of another band count",
             {{"GEBS", {2, 100, 200, 1, 2}}, {"VCBF", {100}}},
             Shape::MALFORMED,
             {},
             {}},
            {"no VCBF", {{"GEBS", {1, 100, 1}}}, Shape::MALFORMED, {}, {}},
            {"no GEBS", {{"VCBF", {100}}}, Shape::MALFORMED, {}, {}},
            {"empty GEBS", {{"GEBS", {}}, {"VCBF", {}}}, Shape::MALFORMED, {}, {}},
            {"negative count", {{"GEBS", {-1, 5}}, {"VCBF", {}}}, Shape::MALFORMED, {}, {}},
            // 1 + 2 * n wraps to 3 in 32 bits: the check must not.
            {"count that overflows",
             {{"GEBS", {INT32_MAX, 1, 2}}, {"VCBF", {1}}},
             Shape::MALFORMED,
             {},
             {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The view takes a bare pointer and is itself a temporary, while geq is read until the end
        // of the iteration. The cache therefore stays in a local that lives as long.
        const auto cache = cacheOf(c.entries);
        const Bands geq = DeviceView(2, cache.get(), nullptr).geq();
        EXPECT_STREQ(shapeName(c.shape), shapeName(geq.shape));
        std::vector<int32_t> f, g;
        // The shape is tested before the count, so a malformed list is never indexed and leaves f
        // and g empty, as its case expects.
        for (int32_t b = 0; geq.shape == Shape::VALID && b < geq.count; ++b) {
            f.push_back(geq.frequency(b));
            g.push_back(geq.level(b));
        }
        EXPECT_EQ(c.frequencies, f);
        EXPECT_EQ(c.gains, g);
        // Whatever the shape, the raw values are the stored ones.
        for (const auto& [code, values] : c.entries) {
            // The code is a char pointer, so it is made a string to compare the text and not the
            // address.
            if (std::string(code) == "GEBS") {
                EXPECT_EQ(values, all(geq.raw));
            }
        }
    }
}

// IEBS has the layout of GEBS but needs no second entry beside it. With n = 2 it takes 1 + 2 * 2 =
// 5 values, and band 1 is the 60 at index 2 with the 4 at index 4. Without the last value four
// remain, and the list is malformed.
TEST(DeviceViewTest, Ieq_IsCountFrequenciesTargets) {
    const auto good = cacheOf({{"IEBS", {2, 50, 60, -3, 4}}});
    const Bands ieq = DeviceView(2, good.get(), nullptr).ieq();
    ASSERT_EQ(Shape::VALID, ieq.shape);
    EXPECT_EQ(2, ieq.count);
    EXPECT_EQ(60, ieq.frequency(1));
    EXPECT_EQ(4, ieq.level(1));
    const auto bad = cacheOf({{"IEBS", {2, 50, 60, -3}}});
    EXPECT_EQ(Shape::MALFORMED, DeviceView(2, bad.get(), nullptr).ieq().shape);
}

// An AOBS list is the band count n, the channel count 10, n frequencies, then n gains for each
// channel in turn. Gain b of channel c is at index 2 + n + c * n + b: for n = 2, band 1 of R
// (channel 1) is at index 7, which holds 11.
TEST(DeviceViewTest, AudioOptimizer_PerChannelOnlyForTwoPlusNPlusTenNValues) {
    // Two bands: frequencies 100 and 200, channel c gains (10c, 10c + 1).
    std::vector<int32_t> aobs = {2, 10, 100, 200};
    for (int32_t c = 0; c < 10; ++c) {
        aobs.push_back(10 * c);
        aobs.push_back(10 * c + 1);
    }
    const auto good = cacheOf({{"AOON", {1}}, {"AOBS", aobs}});
    const AudioOptimizer ao = DeviceView(2, good.get(), nullptr).audioOptimizer();
    ASSERT_EQ(Shape::VALID, ao.shape);
    EXPECT_TRUE(ao.enable.on());
    EXPECT_EQ(2, ao.bands);
    EXPECT_EQ(200, ao.frequency(1));
    EXPECT_EQ(0, ao.gain(AudioOptimizer::L, 0));
    EXPECT_EQ(11, ao.gain(AudioOptimizer::R, 1));
    // Channel 9, band 1 is index 23, the last of the 24 values, so this read shows that the
    // channels are laid out right up to the end.
    EXPECT_EQ(91, ao.gain(AudioOptimizer::RTM, 1));

    struct Case {
        const char* what;
        std::vector<int32_t> values;
    };
    std::vector<int32_t> longerGains = aobs;
    longerGains.push_back(5);
    std::vector<int32_t> otherChannels = aobs;
    // Index 1 is the channel count. The length stays at 24, so the count alone makes this list
    // malformed.
    otherChannels[1] = 9;
    // The last case asks for 2 + 11 * 536870911 values, about 5.9 billion, which does not fit in
    // 32 bits. The length check has to reject it without relying on a wrapped product.
    const std::vector<Case> malformed = {
            {"a gain list longer than the band count", longerGains},
            {"a channel count other than 10", otherChannels},
            {"one value", {2}},
            {"negative bands", {-1, 10}},
            {"bands that overflow", {INT32_MAX / 4, 10, 1, 2}},
    };
    for (const Case& c : malformed) {
        SCOPED_TRACE(c.what);
        // There is no AOON here, so the switch must come out absent while the band list is
        // malformed: each entry is judged by itself.
        const auto cache = cacheOf({{"AOBS", c.values}});
        const AudioOptimizer view = DeviceView(2, cache.get(), nullptr).audioOptimizer();
        EXPECT_EQ(Shape::MALFORMED, view.shape);
        EXPECT_EQ(c.values, all(view.raw));
        EXPECT_EQ(Shape::ABSENT, view.enable.shape);
    }
}

// BECF has two values and DEON has none, and both are malformed as scalars. The other parameters
// of the same effect stay readable, and one that is not stored is absent.
TEST(DeviceViewTest, Scalars_OneValueEach_OtherwiseMalformed) {
    const auto cache = cacheOf({{"BEON", {1}}, {"BEB", {12}}, {"BECF", {150, 3}}, {"DEON", {}}});
    const DeviceView view(2, cache.get(), nullptr);
    const auto be = view.bassEnhancer();
    EXPECT_TRUE(be.enable.on());
    EXPECT_EQ(12, be.boost.value);
    EXPECT_EQ(Shape::MALFORMED, be.cutoffFrequency.shape);
    EXPECT_THAT(all(be.cutoffFrequency.raw), ElementsAre(150, 3));
    EXPECT_EQ(Shape::ABSENT, be.width.shape);
    // An entry without values is present but malformed, and its switch reads as off. VOL, which
    // was not stored, is not even present.
    EXPECT_EQ(Shape::MALFORMED, view.scalar(packNpeParameterId("DEON")).shape);
    EXPECT_FALSE(view.scalar(packNpeParameterId("DEON")).on());
    EXPECT_TRUE(view.values(packNpeParameterId("DEON")).present);
    EXPECT_FALSE(view.values(packNpeParameterId("VOL")).present);
}

TEST(DeviceViewTest, ContentProcessingSet_IsTheElevenSwitches) {
    for (const char* code :
         {"DOM", "MSCE", "MDEE", "MIEE", "MDLE", "DVLE", "DVME", "MAVE", "DEON", "NGON", "IEON"}) {
        EXPECT_TRUE(DeviceView::isContentProcessing(packNpeParameterId(code))) << code;
    }
    // GEON and BEON are read as switches too, so being a switch is not enough to belong to the
    // set.
    for (const char* code : {"CEON", "GEON", "BEON", "GEBS", "VOL"}) {
        EXPECT_FALSE(DeviceView::isContentProcessing(packNpeParameterId(code))) << code;
    }
}

TEST(DeviceViewTest, Snapshot_ViewOfADevice_MergesItsEntriesOverTheDefaultDevices) {
    std::vector<Snapshot::Device> devices;
    // GEON is 0 here and 1 on the default device, so a merge that let the default win would show
    // up as a 1.
    devices.push_back({0x2, cacheOf({{"DEA", {5}}, {"GEON", {0}}})});
    devices.push_back({DeviceView::kDefaultDevice,
                       cacheOf({{"GEON", {1}}, {"GEBS", {1, 100, 3}}, {"VCBF", {100}}})});
    // The snapshot takes over the caches, so it has to stay in scope while the views below are
    // read.
    const Snapshot snapshot(7, 2, std::move(devices));
    const DeviceView speaker = snapshot.view(0x2);
    // The device's own entry wins; the profile-level ones come from the default device.
    EXPECT_EQ(0, speaker.scalar(packNpeParameterId("GEON")).value);
    EXPECT_EQ(5, speaker.scalar(packNpeParameterId("DEA")).value);
    // The speaker has neither GEBS nor VCBF, so both halves of a valid band list have to come from
    // the default device.
    EXPECT_EQ(Shape::VALID, speaker.geq().shape);
    EXPECT_EQ(3, speaker.geq().level(0));
    // The default device applies its own entries only.
    const DeviceView profile = snapshot.view(DeviceView::kDefaultDevice);
    EXPECT_EQ(1, profile.scalar(packNpeParameterId("GEON")).value);
    EXPECT_FALSE(profile.values(packNpeParameterId("DEA")).present);
    // A device the snapshot does not hold applies the profile-level entries alone.
    const DeviceView headphone = snapshot.view(0x8);
    EXPECT_FALSE(headphone.empty());
    // The device has no cache of its own, yet its view is not empty, because the default device's
    // entries stand behind it. Only a view with no cache at all, as below, is empty.
    EXPECT_EQ(nullptr, snapshot.params(0x8));
    EXPECT_EQ(1, headphone.scalar(packNpeParameterId("GEON")).value);
    EXPECT_TRUE(DeviceView().empty());
}

}  // namespace
}  // namespace nms_client_test
